#ifndef PARAMETER_STORAGE_IO_H
#define PARAMETER_STORAGE_IO_H

// How the parameter storage (segments, parameter sets and recipes) reaches
// the board: files by board path through the file device (hardware 4;
// "./param/flash/..." is relative to the program directory), the board
// EEPROM (hardware 8) and the board clock (hardware 14), all through the
// adapter facade. Renaming and removing files, which the file device does
// not offer, act on the same board paths through the simulated board, so
// nothing here touches a host path outside the board root.

#include <cstdint>
#include <string>

struct CAdapter;

// An adapter descriptor; -1 when an open failed.
typedef int StorageHandle;
constexpr StorageHandle kNoStorageHandle = -1;

// The board's adapter facade (OHardware_getAdapter).
CAdapter* parameterStorageAdapter(void);

// Opens a board file with the file device's flags (ParameterStorageFormat.h:
// kFileOpenReadOnly, kFileOpenReadWrite, kFileOpenCreate with its mode).
StorageHandle parameterStorageOpenFile(CAdapter* adapter, const std::string& boardPath, int flags, int mode);
// Opens the board EEPROM (read-write, synchronous writes). The EEPROM has
// one descriptor: the caller holds the EEPROM lock until it closes it.
StorageHandle parameterStorageOpenEeprom(CAdapter* adapter);
// Bytes read or written (fewer only at the end of a file), -1 on failure.
int parameterStorageRead(CAdapter* adapter, StorageHandle handle, void* buffer, int size);
int parameterStorageWrite(CAdapter* adapter, StorageHandle handle, const void* data, int length);
// Moves to the absolute offset: 0, or -1.
int parameterStorageSeek(CAdapter* adapter, StorageHandle handle, int offset);
// Size of the open file in bytes, -1 on failure.
int parameterStorageSize(CAdapter* adapter, StorageHandle handle);
// Closes: 0, or -1.
int parameterStorageClose(CAdapter* adapter, StorageHandle handle);

// Serialises every use of the board EEPROM's one descriptor, from its open
// to its close.
void parameterStorageLockEeprom(void);
void parameterStorageUnlockEeprom(void);

// Replaces the board file `target` by the complete file `fresh` in one
// step, after committing fresh's data: after a crash at any moment either
// the old or the new file is there under the target's name. 0, or -1 (then
// `fresh` is left as it is).
int parameterStorageReplaceFile(const std::string& fresh, const std::string& target);
// True when the board file is certainly not there (never written or
// removed); false when it is there or cannot be looked at.
bool parameterStorageFileAbsent(const std::string& boardPath);
// Removes a board file: 0 when it is gone (also when it was not there), -1.
int parameterStorageRemoveFile(const std::string& boardPath);
// Removes every board file whose path starts with prefix followed by '.'
// (what "rm -f <prefix>.*" removes): 0, or -1 when one could not be removed.
int parameterStorageRemoveGenerations(const std::string& prefix);
// Commits every buffered write of the file systems to their media (sync(2)).
void parameterStorageSyncAll(void);

// Reads the board clock (16 bytes from hardware 14, of which the first 12
// are the TIME96 in host order) into time96: 0, or 1 when the clock cannot
// be read (time96 is then all zero).
int parameterStorageReadClock(CAdapter* adapter, std::uint8_t* time96);

#endif
