#ifndef C_BINARY_FILE_READER_H
#define C_BINARY_FILE_READER_H

// Reads a binary file in blocks straight into the caller's buffer through
// the adapter's file device (hardware 4, board paths). A file that returns
// no byte before its size is reached fails. A failure makes the reader
// unusable (size -1), so it is then at its end.

#include <cstdint>

#include "update/UpdateDefs.h"

struct CAdapter;

struct CBinaryFileReader {
    std::int32_t fd;              // -1 when unusable
    std::int32_t position;        // bytes read
    std::int32_t size;            // file size, -1 when unusable
    std::int16_t bufferPosition;  // not used
    std::int16_t bufferCount;     // bytes of the last read
    std::uint8_t buffer[kReaderBufferSize];  // not used: blocks go to the caller's buffer
    CAdapter* itsCAdapter;        // not owned
};

CBinaryFileReader* CBinaryFileReader_Create(const char* path);
void CBinaryFileReader_Destroy(CBinaryFileReader* me);
std::int32_t CBinaryFileReader_getSize(const CBinaryFileReader* me);
std::int32_t CBinaryFileReader_getPosition(const CBinaryFileReader* me);
bool CBinaryFileReader_isAtEnd(const CBinaryFileReader* me);
// From the start of the file: up to length bytes into buffer. The count, or -1.
int CBinaryFileReader_readFirstBlock(CBinaryFileReader* me, std::uint8_t* buffer, int length);
// The next up to length bytes. The count, or -1.
int CBinaryFileReader_readNextBlock(CBinaryFileReader* me, std::uint8_t* buffer, int length);

#endif
