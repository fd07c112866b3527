#ifndef PARAMETER_STORAGE_IO_H
#define PARAMETER_STORAGE_IO_H

// How the parameter storage (segments, parameter sets and recipes) reaches
// the board: files by board path ("./param/flash/..." is relative to the
// program directory), the board EEPROM and the board clock. Nothing here
// touches a host path outside the board.
//
// Every operation is safe to call from any thread; a handle belongs to the
// thread that opened it until it is closed.

#include <cstdint>
#include <string>

struct CAdapter;

// An open file or device; -1 when an open failed.
typedef int StorageHandle;
constexpr StorageHandle kNoStorageHandle = -1;

// The board's adapter facade that the storage uses (null while the storage
// reaches the board directly).
CAdapter* parameterStorageAdapter(void);

// Opens a board file with the file device's flags (ParameterStorageFormat.h:
// kFileOpenReadOnly, kFileOpenReadWrite, kFileOpenCreate with its mode).
StorageHandle parameterStorageOpenFile(CAdapter* adapter, const std::string& boardPath, int flags,
                                       int mode);
// Opens the board EEPROM (read-write, synchronous writes).
StorageHandle parameterStorageOpenEeprom(CAdapter* adapter);
// Bytes read or written (a short count at the end of a file), -1 on failure.
int parameterStorageRead(CAdapter* adapter, StorageHandle handle, void* buffer, int size);
int parameterStorageWrite(CAdapter* adapter, StorageHandle handle, const void* data, int length);
// Moves to the absolute offset: 0, or -1.
int parameterStorageSeek(CAdapter* adapter, StorageHandle handle, int offset);
// Size of the open file in bytes, -1 on failure.
int parameterStorageSize(CAdapter* adapter, StorageHandle handle);
// Closes: 0, or -1 (the data of a file opened for writing may not be stored).
int parameterStorageClose(CAdapter* adapter, StorageHandle handle);

// Replaces the board file `target` by the complete file `fresh` in one
// step: after a crash at any moment either the old or the new file is
// there under the target's name. 0, or -1 (then `fresh` is left as it is).
int parameterStorageReplaceFile(const std::string& fresh, const std::string& target);
// Removes a board file: 0 when it is gone (also when it was not there), -1.
int parameterStorageRemoveFile(const std::string& boardPath);
// Removes every board file whose path starts with prefix followed by '.'
// ("<prefix>.*" in the prefix's folder): 0, or -1 when one could not be
// removed.
int parameterStorageRemoveGenerations(const std::string& prefix);
// Commits every buffered write of the file systems to their media (sync(2)).
void parameterStorageSyncAll(void);

// Makes dir the folder that stands for the board's "/" (test aid); the
// program directory is "<dir>/opt/ZQ/prog".
void parameterStorageSetRoot(const std::string& dir);
// The host path of a board path.
std::string parameterStorageHostPath(const std::string& boardPath);

// Reads the board clock into a TIME96 value in host order (12 bytes): 0, or
// 1 when the clock cannot be read.
int parameterStorageReadClock(CAdapter* adapter, std::uint8_t* time96);

#endif
