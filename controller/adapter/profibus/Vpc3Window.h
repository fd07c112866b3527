#ifndef VPC3_WINDOW_H
#define VPC3_WINDOW_H

// The register/RAM access layer of the VPC3 chip: one mapped window of a
// UIO device (the chip window, map 0, or the reset window, map 1).
//
// On the board a window is memory mapped from "/dev/uio<N>" and every access
// is a volatile byte access, since reading some chip registers has effects
// (buffer exchanges). On the simulated board the descriptor's file is a
// modelled device (SimMemoryMap.h) and every access goes to the model, which
// keeps those effects. Accesses outside the window read 0xFF and write
// nothing.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "sim/SimMemoryMap.h"

struct Vpc3Window {
    volatile std::uint8_t* base;  // mmap(2) result; null when modelled or unmapped
    SimWindow model;              // model's window (ops null when not modelled)
    std::size_t size;             // bytes; 0 when unmapped
};

// Maps `length` bytes at `offset` of the open UIO descriptor read-write and
// shared. 0 ok; -1 when the mapping failed (errno set).
int Vpc3Window_map(Vpc3Window* me, int osFd, std::size_t length, off_t offset);
// Unmaps the window (does nothing when unmapped). 0 ok, -1 when munmap failed.
int Vpc3Window_unmap(Vpc3Window* me);
// 1 while the window is mapped.
inline bool Vpc3Window_isMapped(const Vpc3Window* me) { return me != nullptr && me->size != 0; }

// Reads / writes one byte at a byte offset.
std::uint8_t Vpc3Window_read(const Vpc3Window* me, std::uint32_t offset);
void Vpc3Window_write(Vpc3Window* me, std::uint32_t offset, std::uint8_t value);
// Copies a block of chip RAM out of / into the window (plain memory: use only
// on buffers, never on command registers). Bytes outside the window read as
// 0xFF / are not written.
void Vpc3Window_readBlock(const Vpc3Window* me, std::uint32_t offset, std::uint8_t* data, std::size_t length);
void Vpc3Window_writeBlock(Vpc3Window* me, std::uint32_t offset, const std::uint8_t* data, std::size_t length);
// Fills a block of chip RAM with one value.
void Vpc3Window_fill(Vpc3Window* me, std::uint32_t offset, std::uint8_t value, std::size_t length);

#endif
