#ifndef SERVICE_PROTOCOL_H
#define SERVICE_PROTOCOL_H

// Numbers of the service protocol's payload: service numbers, item flags,
// error codes of the error reply, transfer types and handle ranges, and the
// item results that the application layer itself produces. Every other
// place uses these names.
//
// Payload (every multi-byte field low byte first):
//   request      0x00, service number, one or more items
//   response     status byte, service number, one response item per item
//   error reply  status byte, 0xFE, error code, 0x00, 0x00, 0xFF
// Item: index u16, subindex u8, flag (0x00 a value follows, 0xFF none),
// then type code, length byte (type 95 only) and the value's bytes. In a
// response the flag's place holds the item's result.

#include <cstdint>

// Byte 1 of a request.
enum ServiceNumber : std::uint8_t {
    SERVICE_READ_PARAMETERS = 1,
    SERVICE_WRITE_PARAMETERS = 2,
    SERVICE_DATA_TRANSFER = 3,
    SERVICE_DOWNLOAD = 4,
    SERVICE_CONTROL_ACCESS = 5,
    SERVICE_READ_LOWER_LIMITS = 26,
    SERVICE_READ_UPPER_LIMITS = 27
};

// Flag byte of an item.
constexpr std::uint8_t kServiceFlagValue = 0x00;    // type code and value follow
constexpr std::uint8_t kServiceFlagNoValue = 0xFF;  // nothing follows

// Byte 0 of every request.
constexpr std::uint8_t kServiceRequestStart = 0x00;
// Byte 1 of an error reply, in place of the service number.
constexpr std::uint8_t kServiceErrorReplyMarker = 0xFE;
// Size of the error reply.
constexpr int kServiceErrorReplySize = 6;

// Error code of the error reply; 0 means no error.
enum ServiceError : std::uint8_t {
    SERVICE_OK = 0,
    SERVICE_ERROR_UNKNOWN_SERVICE = 1,  // service number not served
    SERVICE_ERROR_FORMAT = 2,           // flag, type code, byte count or item count wrong
    SERVICE_ERROR_START_BYTE = 3,       // byte 0 is not 0x00
    SERVICE_ERROR_SIZE = 4              // too short, cut off, or the answer passes 255 bytes
};

// A request of this many bytes or fewer is too short.
constexpr int kServiceMinimumRequestSize = 5;

// Type code of a string value: a length byte and that many characters.
constexpr std::uint8_t kServiceStringType = 95;
// Most characters of a string value that an interface hands out.
constexpr int kServiceStringMaxLength = 247;
// Type code of the size field of a data-transfer select.
constexpr std::uint8_t kServiceSizeType = 64;

// Transfer type, the index low byte of a data-transfer or download item.
enum ServiceTransferType : std::uint8_t {
    TRANSFER_SELECT_READ = 1,
    TRANSFER_SELECT_WRITE = 2,
    TRANSFER_FIRST_BLOCK = 3,
    TRANSFER_NEXT_BLOCK = 4,
    TRANSFER_REPEAT_BLOCK = 5,
    TRANSFER_CLOSE = 6
};

// Block flag, the index high byte of a block item: 2 more values follow,
// 1 the last value (delivered, or completing a write).
constexpr std::uint8_t kBlockFlagHighest = 2;
constexpr std::uint8_t kBlockFlagLast = 1;
constexpr std::uint8_t kBlockFlagMore = 2;

// Handles of the block items, by service.
constexpr std::uint8_t kDataTransferHandleFirst = 11;   // service 3: 11..255
constexpr std::uint8_t kDataTransferHandleLast = 255;
constexpr std::uint8_t kDownloadHandleFirst = 1;        // service 4: 1..10
constexpr std::uint8_t kDownloadHandleLast = 10;

// Control-access command, the index of a control-access item.
constexpr std::uint16_t kControlAccessRequest = 1;
constexpr std::uint16_t kControlAccessRelease = 2;

// Result of one service item: what the response item carries, put there by
// the application layer itself or answered by the service interface's
// operations (IServiceInterface).
enum ItemResult : std::uint8_t {
    kItemRead = 0,                   // read done, a value follows; select read: transfer opened
    kItemNoSuchParameter = 5,        // no parameter with the index
    kItemRefused = 22,               // no control access, object not accepted, no further data
    kItemAccessFailed = 37,          // the parameter access failed
    kItemTransferOpen = 52,          // a transfer is already open, or no handle to answer in
    kItemHandleNotOpen = 53,         // no transfer open under the handle
    kItemObjectUnknown = 54,         // object unknown or not available
    kItemObjectNotAccessible = 55,   // object not readable or not writable, or size out of range
    kItemSubindexZero = 56,          // subindex 0 is not writable
    kItemControlHeldElsewhere = 64,  // another interface holds control access
    kItemWriteIncomplete = 65,       // the written object is incomplete at close
    kItemBusy = 66,                  // busy with an earlier object, or the copy failed
    kItemDone = 255                  // write, control or transfer step done; also "no value read yet"
};

// Position of the block flag in a block-read response.
constexpr int kBlockFlagResponsePosition = 3;

// Interface type of an application layer and its service interface.
enum InterfaceType : std::int32_t {
    ServiceIFC = 2,   // serial service interface
    CustomerIFC = 3,  // serial customer interface
    EthernetIFC = 4   // one TCP connection of the Ethernet service interface
};

#endif
