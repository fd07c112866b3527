#ifndef SOFT_OSZI_DATASET_FILE_H
#define SOFT_OSZI_DATASET_FILE_H

// The dataset files on the adapter's file device (device 4), as the two soft
// oscilloscopes write them and the log control copies them: opened and
// created with the flags of SoftOsziDataset.h (no symbolic link followed,
// a new file created exclusively), the header and the record count written
// in the dataset layout. A descriptor is -1 when no file is open.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "generator/SoftOsziDataset.h"

struct CAdapter;

constexpr int kSoftOsziNoFd = -1;

// The existing file at the path, opened read-write: its descriptor, or -1
// (none there, or a link or something else that is not opened).
int softOsziOpenExisting(CAdapter* adapter, const char* path);
// Closes *fd when one is open and sets it to -1: true when it was open and
// closed cleanly.
bool softOsziClose(CAdapter* adapter, int* fd);
// A new empty file at the path: its descriptor, or -1. A file that opens
// there is removed first; with removeAnyEntry whatever lies at the path is
// removed (a link itself, not what it points to), else something that does
// not open keeps the new file from being made.
int softOsziCreate(CAdapter* adapter, const char* path, bool removeAnyEntry);
// Closes *fd and removes the file at the path: true when one was there.
bool softOsziRemove(CAdapter* adapter, const char* path, int* fd);
// Writes all the bytes: false when fewer were written.
bool softOsziWriteAll(CAdapter* adapter, int fd, const void* data, std::size_t length);
// Writes the header and channel table (record count 0) at the position.
bool softOsziWriteHeader(CAdapter* adapter, int fd, const std::vector<SoftOsziChannel>& channels);
// Writes the record count into the header.
bool softOsziWriteRecordCount(CAdapter* adapter, int fd, std::uint32_t records);
// Writes the sample period (nanoseconds between two records; 0 unknown)
// into the header.
bool softOsziWriteSamplePeriod(CAdapter* adapter, int fd, std::uint32_t nanoseconds);

#endif
