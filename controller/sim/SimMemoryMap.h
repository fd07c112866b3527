#ifndef SIM_MEMORY_MAP_H
#define SIM_MEMORY_MAP_H

// The seam between device drivers and the board's devices for memory that a
// driver maps from a device file (a UIO device's register windows). A device
// model registers itself for a board path ("/dev/uio0"); simMapWindow then
// hands out the model's window for any file descriptor that refers to that
// path's file under the board root. Other descriptors are left to mmap(2),
// as on the board.
//
// A window is reached byte by byte (and in blocks) through its operations,
// so that a model can give reads and writes the side effects of the chip's
// registers.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

struct SimWindowOps {
    std::uint8_t (*read8)(void* model, std::uint32_t offset);
    void (*write8)(void* model, std::uint32_t offset, std::uint8_t value);
    // Plain memory copies (no register side effects), one lock for the block.
    void (*readBlock)(void* model, std::uint32_t offset, std::uint8_t* data, std::size_t length);
    void (*writeBlock)(void* model, std::uint32_t offset, const std::uint8_t* data, std::size_t length);
};

// A mapped window of a model: its operations, the model, and its size.
struct SimWindow {
    const SimWindowOps* ops;
    void* model;
    std::size_t size;
};

// Gives the window of `length` bytes at `offset` of the model's file: 0 and
// *window filled, or -1 with errno set (as mmap(2) would refuse).
typedef int (*SimMapHandler)(void* model, std::size_t length, off_t offset, SimWindow* window);

// Registers (or replaces) the model of a board path.
void simMapRegister(const std::string& boardPath, SimMapHandler handler, void* model);

// Removes the model of a board path.
void simMapUnregister(const std::string& boardPath);

// Maps `length` bytes at `offset` of an open descriptor: 1 when the
// descriptor's file is a modelled board path and the model gave its window,
// 0 when the file is not modelled (map it with mmap(2)), -1 when the model
// refused (errno set).
int simMapWindow(int osFd, std::size_t length, off_t offset, SimWindow* window);

#endif
