/*
 * Hands out a file's text line by line from a block buffer, and checks on its own whether a text
 * is a well-formed Intel-HEX record. Lines are built in readNextLine, which takes bytes through
 * nextByte and peekByte; both call refill once the buffer is used up. The position counts the
 * bytes taken out of the buffer, not those fetched from the adapter. A read of a line that fails
 * goes through fail, after which later reads fail too and the reader counts as at its end.
 */
#include "update/CIntelHexFileReader.h"

#include <unistd.h>

#include <new>

#include "adapter/CAdapter.h"
#include "adapter/OHardware.h"
#include "framework/FrameworkMemory.h"
#include "update/UpdateFileAccess.h"

namespace {

constexpr int kIntelHexFileReaderFailed = -1;

// Shortest record: colon, byte count, address, type and checksum.
constexpr int kRecordMinLength = 11;
constexpr int kRecordHighestType = 5;

int fail(CIntelHexFileReader* me) {
    // The descriptor is kept, so Destroy can still close the file; the size alone blocks further
    // reads.
    me->size = -1;
    return kIntelHexFileReaderFailed;
}

// Fills the buffer with the next block. 1 bytes there, 0 end of the file, -1 failure.
int refill(CIntelHexFileReader* me) {
    const int count = CAdapter_read(me->itsCAdapter, me->fd, me->buffer, kReaderBufferSize);
    if (count < 0) {
        return kIntelHexFileReaderFailed;
    }
    me->bufferPosition = 0;
    me->bufferCount = static_cast<std::int16_t>(count);
    if (count == 0) {
        // no byte before the size is reached: the file shrank under the reader
        return me->position < me->size ? kIntelHexFileReaderFailed : 0;
    }
    return 1;
}

// The next byte, consumed: 1 with *byte, 0 end of the file, -1 failure.
int nextByte(CIntelHexFileReader* me, std::uint8_t* byte) {
    if (me->bufferPosition >= me->bufferCount) {
        const int filled = refill(me);
        if (filled <= 0) {
            return filled;
        }
    }
    *byte = me->buffer[me->bufferPosition++];
    ++me->position;
    return 1;
}

// The next byte without consuming it: as nextByte.
int peekByte(CIntelHexFileReader* me, std::uint8_t* byte) {
    // A refill here loses nothing, because the buffered bytes have all been consumed. So a CR at
    // the end of one block still finds its LF at the start of the next.
    if (me->bufferPosition >= me->bufferCount) {
        const int filled = refill(me);
        if (filled <= 0) {
            return filled;
        }
    }
    *byte = me->buffer[me->bufferPosition];
    return 1;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

int intelHexRecordIsValid(const char* text, int length) {
    // The even number of digits also keeps text[i + 1] below inside the given length.
    if (text == nullptr || length < kRecordMinLength || text[0] != ':' || (length - 1) % 2 != 0) {
        return 0;
    }
    unsigned sum = 0;
    int bytes = 0;
    int count = 0;
    int type = 0;
    // For ":00000001FF" the bytes are 00, 00, 00, 01 and FF: count 0, type 1, five bytes as 0 + 5
    // asks, and a sum of 0x100 whose low byte is 0, so the record is valid.
    for (int i = 1; i < length; i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) {
            return 0;
        }
        const int value = high * 16 + low;
        if (bytes == 0) {
            count = value;
        } else if (bytes == 3) {
            type = value;
        }
        sum += static_cast<unsigned>(value);
        ++bytes;
    }
    // count, two address bytes, type, data, checksum
    return bytes == count + 5 && type <= kRecordHighestType && (sum & 0xFFu) == 0 ? 1 : 0;
}

CIntelHexFileReader* CIntelHexFileReader_Create(const char* path) {
    void* memory = frameworkAlloc(sizeof(CIntelHexFileReader));
    if (memory == nullptr) {
        return nullptr;
    }
    // The parentheses zero the buffer fields, so the first read starts with a refill.
    auto* me = new (memory) CIntelHexFileReader();
    me->fd = -1;
    me->size = -1;
    me->position = 0;
    me->itsCAdapter = OHardware_getAdapter();
    std::int32_t fd = -1;
    std::int32_t size = -1;
    if (updateOpenFile(me->itsCAdapter, path, &fd, &size)) {
        me->fd = fd;
        me->size = size;
    }
    return me;
}

void CIntelHexFileReader_Destroy(CIntelHexFileReader* me) {
    if (me == nullptr) {
        return;
    }
    if (me->fd >= 0) {
        CAdapter_close(me->itsCAdapter, me->fd);
    }
    frameworkFree(me);
}

std::int32_t CIntelHexFileReader_getSize(const CIntelHexFileReader* me) { return me->size; }
std::int32_t CIntelHexFileReader_getPosition(const CIntelHexFileReader* me) { return me->position; }

bool CIntelHexFileReader_isAtEnd(const CIntelHexFileReader* me) {
    // An empty file is at its end at once, as position and size are both 0.
    return me->fd < 0 || me->size < 0 || me->position >= me->size;
}

int CIntelHexFileReader_readFirstLine(CIntelHexFileReader* me, char* line, int room) {
    if (me->fd < 0 || me->size < 0 || line == nullptr || room < 1) {
        return fail(me);
    }
    if (me->position > 0) {
        if (CAdapter_lseek(me->itsCAdapter, me->fd, 0, SEEK_SET) != 0) {
            return fail(me);
        }
        me->position = 0;
    }
    // Bytes buffered before the rewind belong to another place in the file and must be dropped.
    me->bufferPosition = 0;
    me->bufferCount = 0;
    return CIntelHexFileReader_readNextLine(me, line, room);
}

// A call at the end of the file returns 0 just like a blank line, so callers tell the two apart
// with isAtEnd.
int CIntelHexFileReader_readNextLine(CIntelHexFileReader* me, char* line, int room) {
    if (me->fd < 0 || me->size < 0 || line == nullptr || room < 1) {
        return fail(me);
    }
    int length = 0;
    for (;;) {
        std::uint8_t byte = 0;
        const int got = nextByte(me, &byte);
        if (got < 0) {
            return fail(me);
        }
        if (got == 0 || byte == '\n') {
            break;  // end of the file ends the last line
        }
        if (byte == '\r') {
            std::uint8_t following = 0;
            const int next = peekByte(me, &following);
            if (next <= 0 || following != '\n') {
                return fail(me);  // a bare CR, or CR as the last byte
            }
            // The peek has already put this byte into the buffer, so the call cannot fail; it only
            // consumes the LF and counts it.
            nextByte(me, &following);
            break;
        }
        // One place stays free for the terminating zero: with room 12, an 11-character record fits
        // and a twelfth character fails.
        if (length >= room - 1) {
            return fail(me);  // longer than the room: never sent cut short
        }
        line[length++] = static_cast<char>(byte);
    }
    line[length] = '\0';
    return length;
}
