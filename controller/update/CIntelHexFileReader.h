#ifndef C_INTEL_HEX_FILE_READER_H
#define C_INTEL_HEX_FILE_READER_H

// Reads an Intel-HEX file line by line through the adapter's file device
// (hardware 4, board paths) and a buffer of 1024 bytes; the file is never
// held in memory. Lines end with LF or CR LF (also across a buffer
// boundary); a bare CR, a line longer than the caller's room allows, or a
// file that ends before its size fails. A failure makes the reader unusable
// (size -1), so it is then at its end.

#include <cstdint>

#include "adapter/core/AdapterTypes.h"
#include "update/UpdateDefs.h"

struct CAdapter;

struct CIntelHexFileReader {
    std::int32_t fd;              // -1 when unusable
    std::int32_t position;        // bytes consumed, line ends included
    std::int32_t size;            // file size, -1 when unusable
    std::int16_t bufferPosition;  // next byte of buffer to consume
    std::int16_t bufferCount;     // bytes in buffer
    std::uint8_t buffer[kReaderBufferSize];
    CAdapter* itsCAdapter;        // not owned
};

// Opens path (a board path) and takes its size; an open or size failure
// leaves the reader unusable (fd -1, size -1). Null only when out of memory.
CIntelHexFileReader* CIntelHexFileReader_Create(const char* path);
// Closes the file if it is open and frees the reader. Null does nothing.
void CIntelHexFileReader_Destroy(CIntelHexFileReader* me);

std::int32_t CIntelHexFileReader_getSize(const CIntelHexFileReader* me);
std::int32_t CIntelHexFileReader_getPosition(const CIntelHexFileReader* me);
// True when unusable or every byte has been consumed.
bool CIntelHexFileReader_isAtEnd(const CIntelHexFileReader* me);

// From the start of the file: the first line into line (room bytes with the
// terminating zero), without its line end. Its length, or -1.
int CIntelHexFileReader_readFirstLine(CIntelHexFileReader* me, char* line, int room);
// The next line, as above. Its length, or -1.
int CIntelHexFileReader_readNextLine(CIntelHexFileReader* me, char* line, int room);

// 1 when text (length characters) is one Intel-HEX record: a colon, an even
// number of hex digits, a byte count that matches, a record type 0..5 and a
// checksum that brings the sum of its bytes to 0.
int intelHexRecordIsValid(const char* text, int length);

#endif
