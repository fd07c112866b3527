#ifndef CDATE_H
#define CDATE_H

// Hardware 14: the board's date and time. A read gives the time stamp of the
// board's clock; a write sets the board's clock and then the real-time
// clock. The board's clock is the simulated board's virtual clock
// (SimClock.h): setting it never changes the host's clock.
//
// The data of read and write is the 12-byte TIME96 record: bytes 0-7 signed
// 64-bit seconds since 1970 UTC, bytes 8-11 32-bit microseconds, both in the
// host's byte order. Buffers must hold at least 12 bytes.

#include "adapter/core/AdapterTypes.h"
#include "adapter/files/CRtc.h"
#include "adapter/core/Cfd.h"
#include "framework/RiCOS.h"

constexpr int kDateRecordSize = 12;

struct CDate {
    AdapterFd fd;   // taken at the first open, kept until destruction
    CRtc* itsCRtc;
    Cfd* itsCfd;
    RiCOSMutex writeMutex;  // serialises clock writes (one real-time clock descriptor)
    RiCOSMutex openMutex;   // guards fd and its file-operation record against concurrent opens
};

// Allocates and initialises (creates its CRtc); null on failure.
CDate* CDate_Create(Cfd* table);
// Destroys the CRtc, releases the descriptor, frees; null does nothing.
void CDate_Destroy(CDate* me);
CRtc* CDate_getItsCRtc(const CDate* me);

// The device's descriptor (the same at every open) or -1.
AdapterFd CDate_open(CDate* me, const char* address, int callbackFlag);
// Fills the first 12 bytes with the current time; returns length, or -1
// ("size of buf to small") for a shorter buffer.
int CDate_read(void* instance, AdapterFd fd, void* buffer, int length);
// Sets the board's clock, then the real-time clock, from the record;
// returns length, or -1 (a short buffer changes nothing; a failure on the
// way to the real-time clock leaves the board's clock set).
int CDate_write(void* instance, AdapterFd fd, const void* data, int length);
// 0 (the descriptor stays with the device), or -1 without a record.
int CDate_close(void* instance, AdapterFd fd);

#endif
