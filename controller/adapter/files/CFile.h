#ifndef CFILE_H
#define CFILE_H

// Hardware 4: ordinary files, opened by the address "path:flags:mode"
// (flags and mode decimal; each part at most 255 characters; flags and mode
// 0 when absent). Every open gets a descriptor and a per-open object of its
// own: a CFileFdsNa (plain, synchronous) without a receive callback, a
// CFileFds (an active object that reads the file once a second and streams
// it to the callback) with one. Paths are board paths (SimBoard.h).

#include "adapter/core/AdapterTypes.h"
#include "adapter/core/Cfd.h"
#include "adapter/core/DescriptorRegistry.h"
#include "framework/FrameworkMap.h"
#include "framework/RiCOS.h"

constexpr int kFileAddressPartMax = 255;

struct CFile {
    DescriptorRegistry fileFds;     // descriptor -> CFileFds; counts the objects of both kinds
    RiCMap fileFdsNa;               // descriptor -> CFileFdsNa, guarded by fileFds' map mutex
    Cfd* itsCfd;
};

// Allocates and initialises; null on failure.
CFile* CFile_Create(Cfd* table);
// Closes every open file, waits until every reader has ended, frees.
void CFile_Destroy(CFile* me);

// Opens a file; returns its descriptor or -1 (messages "CFile_open: ...",
// or of the per-open object's open). A failed open leaves nothing behind.
AdapterFd CFile_open(CFile* me, const char* address, int callbackFlag);

// Counting of the per-open objects (called by their Create and Cleanup).
void CFile_incFileFdsCount(CFile* me);
void CFile_decFileFdsCount(CFile* me);

// Map relations of the per-open objects (under the map mutex of `fileFds`).
void CFile_addFileFds(CFile* me, AdapterFd fd, void* fileFds);
void CFile_removeFileFds(CFile* me, void* fileFds);
void CFile_addFileFdsNa(CFile* me, AdapterFd fd, void* fileFdsNa);
void CFile_removeFileFdsNa(CFile* me, void* fileFdsNa);

// Under the map mutex of `fileFds`: sets *closing to 1 and answers 1 when it was 0,
// else answers 0 (the object is already being closed).
int CFile_takeForClose(CFile* me, int* closing);

// Splits and converts an address. 0 ok; -1 after the parsing message
// (with `who` for %s). path receives at most 255 characters.
int CFile_parseAddress(const char* who, const char* address, char* path, int* flags, int* mode);

#endif
