// Item handlers of the service application layer: one item of a checked
// request each, by service and transfer type.
#include "interfaces/CFrameBuffer.h"
#include "interfaces/CServiceApplicationLayer.h"
#include "base/CDataType.h"

namespace {

// Takes one byte; a take past the end leaves fallback (the request was
// checked, so this only guards the handlers against misuse).
std::uint8_t takeU8(CFrameBuffer* request, std::uint8_t fallback = 0) {
    std::uint8_t value = fallback;
    CFrameBuffer_getU8(request, &value);
    return value;
}

std::uint16_t takeU16(CFrameBuffer* request) {
    std::uint16_t value = 0;
    CFrameBuffer_getU16(request, &value);
    return value;
}

// Appends and remembers a failed append as the handler's result 4.
struct Appender {
    CFrameBuffer* response;
    // No method sets this back to SERVICE_OK, so a handler can append its whole answer and look
    // once at the end; a short append that still fits after a failed one does not hide the
    // failure.
    int result = SERVICE_OK;

    void u8(std::uint8_t value) {
        if (CFrameBuffer_putU8(response, value) != 0) {
            result = SERVICE_ERROR_SIZE;
        }
    }
    void u16(std::uint16_t value) {
        if (CFrameBuffer_putU16(response, value) != 0) {
            result = SERVICE_ERROR_SIZE;
        }
    }
    void u32(std::uint32_t value) {
        if (CFrameBuffer_putU32(response, value) != 0) {
            result = SERVICE_ERROR_SIZE;
        }
    }
    void bytes(const std::uint8_t* data, int count) {
        if (CFrameBuffer_putBytes(response, data, count) != 0) {
            result = SERVICE_ERROR_SIZE;
        }
    }
};

// Converts a value in the value buffer between host and wire order when the
// host stores the high byte first. Single bytes and strings stay as they are.
void convert(CServiceApplicationLayer* me, std::int32_t typeCode) {
    // Swaps in place, so the buffer holds one order at a time, and a second call on the same value
    // would undo the first.
    if (me->byteOrderFlag != 0 && typeCode != kServiceStringType) {
        CDataType_swapValue(typeCode, me->valueBuffer);
    }
}

// Appends the type code and the value held in the value buffer (a string:
// its length byte and characters), converted to wire order.
void appendValue(CServiceApplicationLayer* me, Appender& out, std::int32_t typeCode) {
    out.u8(static_cast<std::uint8_t>(typeCode));
    convert(me, typeCode);
    if (typeCode == kServiceStringType) {
        // The length byte counts only the characters, hence 1 + count: for AB the buffer 02 41 42
        // goes out as three bytes after the type code.
        const int count = me->valueBuffer[0];
        out.bytes(me->valueBuffer, 1 + count);
    } else {
        out.bytes(me->valueBuffer, CDataType_getSize(typeCode));
    }
}

// Takes a value of the type code into the value buffer (a string: length
// byte first) and converts it to host order.
void takeValue(CServiceApplicationLayer* me, CFrameBuffer* request, std::int32_t typeCode) {
    if (typeCode == kServiceStringType) {
        const std::uint8_t count = takeU8(request);
        // Keeps the length byte in front of the characters, the same layout that appendValue
        // expects for a string read from the interface.
        me->valueBuffer[0] = count;
        CFrameBuffer_getBytes(request, &me->valueBuffer[1], count);
    } else {
        CFrameBuffer_getBytes(request, me->valueBuffer, CDataType_getSize(typeCode));
    }
    convert(me, typeCode);
}

std::uint8_t interfaceTypeU8(const CServiceApplicationLayer* me) {
    return static_cast<std::uint8_t>(me->interfaceType);
}

// Takes the zero header of a select (index high byte, subindex, flag) and
// the name (type 95) into the value buffer, ended by a zero byte. 0, or 2
// when the header or the type code is not as required.
int takeSelectHeader(CServiceApplicationLayer* me, CFrameBuffer* request, Appender& out) {
    // The 0xFF fallbacks make a missing byte fail the test below instead of passing as a valid
    // zero.
    const std::uint8_t high = takeU8(request, 0xFF);
    const std::uint8_t subindex = takeU8(request, 0xFF);
    const std::uint8_t flag = takeU8(request, 0xFF);
    if (high != 0 || subindex != 0 || flag != kServiceFlagValue) {
        return SERVICE_ERROR_FORMAT;
    }
    // Only the high byte is echoed. The answer has the handle in the place of the subindex, and
    // the caller appends it after asking the interface.
    out.u8(high);
    if (takeU8(request) != kServiceStringType) {
        return SERVICE_ERROR_FORMAT;
    }
    // Unlike takeValue this drops the length byte, because the name is passed on as a C string: 03
    // 61 62 63 becomes 61 62 63 00 in the buffer.
    const std::uint8_t count = takeU8(request);
    CFrameBuffer_getBytes(request, me->valueBuffer, count);
    me->valueBuffer[count] = 0;
    return SERVICE_OK;
}

}  // namespace

// Answers index, subindex and result, then type code and value only for kItemRead: 9 bytes for a
// four-byte value, 4 without one. Another result is an answer, not an error of the request, so the
// handler still returns SERVICE_OK if everything fitted, and the following items run.
int CServiceApplicationLayer_readItem(CServiceApplicationLayer* me, CFrameBuffer* request, CFrameBuffer* response) {
    Appender out{response};
    const std::uint16_t index = takeU16(request);
    out.u16(index);
    const std::uint8_t subindex = takeU8(request);
    out.u8(subindex);
    takeU8(request);  // flag
    std::int32_t typeCode = 0;
    const int result = IServiceInterface_readParameter(me->itsIServiceInterface, index, subindex,
                                                       interfaceTypeU8(me), &typeCode, me->valueBuffer);
    out.u8(static_cast<std::uint8_t>(result));
    if (result == kItemRead) {
        appendValue(me, out, typeCode);
    }
    return out.result;
}

// Works as readItem does. The item itself does not tell lower from upper, so handleRequest derives
// which from the service number.
int CServiceApplicationLayer_limitItem(CServiceApplicationLayer* me, CFrameBuffer* request, CFrameBuffer* response,
                                       std::int32_t which) {
    Appender out{response};
    const std::uint16_t index = takeU16(request);
    out.u16(index);
    const std::uint8_t subindex = takeU8(request);
    out.u8(subindex);
    takeU8(request);  // flag
    std::int32_t typeCode = 0;
    const int result = IServiceInterface_readLimit(me->itsIServiceInterface, index, subindex, which,
                                                   interfaceTypeU8(me), &typeCode, me->valueBuffer);
    out.u8(static_cast<std::uint8_t>(result));
    if (result == kItemRead) {
        appendValue(me, out, typeCode);
    }
    return out.result;
}

// An item takes at least 6 bytes of the request and answers 4, so the response to a write stays
// shorter than the request: ten one-byte values come in as 62 bytes and are answered in 42.
int CServiceApplicationLayer_writeItem(CServiceApplicationLayer* me, CFrameBuffer* request, CFrameBuffer* response) {
    Appender out{response};
    const std::uint16_t index = takeU16(request);
    out.u16(index);
    const std::uint8_t subindex = takeU8(request);
    out.u8(subindex);
    takeU8(request);  // flag
    const std::int32_t typeCode = takeU8(request);
    takeValue(me, request, typeCode);
    const int result = IServiceInterface_writeParameter(me->itsIServiceInterface, index, subindex,
                                                        interfaceTypeU8(me), typeCode, me->valueBuffer);
    out.u8(static_cast<std::uint8_t>(result));
    return out.result;
}

// The index field carries the command here. A refused item returns before the interface is called;
// the bytes already appended do not matter, because buildErrorReply empties the response.
int CServiceApplicationLayer_controlAccessItem(CServiceApplicationLayer* me, CFrameBuffer* request,
                                               CFrameBuffer* response) {
    Appender out{response};
    const std::uint16_t command = takeU16(request);
    out.u16(command);
    int check = SERVICE_OK;
    if (command != kControlAccessRequest && command != kControlAccessRelease) {
        check = SERVICE_ERROR_FORMAT;
    }
    const std::uint8_t subindex = takeU8(request, 0xFF);
    if (check == SERVICE_OK && subindex != 0) {
        check = SERVICE_ERROR_FORMAT;
    }
    if (check != SERVICE_OK) {
        return check;
    }
    out.u8(subindex);
    takeU8(request);  // flag
    const int result = command == kControlAccessRequest
                           ? IServiceInterface_requestControl(me->itsIServiceInterface, me->interfaceType)
                           : IServiceInterface_releaseControl(me->itsIServiceInterface, me->interfaceType);
    out.u8(static_cast<std::uint8_t>(result));
    return out.result;
}

// The three bytes that checkRequest counts as index and subindex mean something else here: the
// first is the transfer type, and the step chosen by it takes the other two itself.
int CServiceApplicationLayer_dataTransferItem(CServiceApplicationLayer* me, CFrameBuffer* request,
                                              CFrameBuffer* response) {
    const std::uint8_t transferType = takeU8(request);
    if (CFrameBuffer_putU8(response, transferType) != 0) {
        return SERVICE_ERROR_SIZE;
    }
    switch (transferType) {
    case TRANSFER_SELECT_READ:
        return CServiceApplicationLayer_selectRead(me, request, response);
    case TRANSFER_SELECT_WRITE:
        return CServiceApplicationLayer_selectWrite(me, request, response);
    case TRANSFER_FIRST_BLOCK:
    case TRANSFER_NEXT_BLOCK:
    case TRANSFER_REPEAT_BLOCK:
        return CServiceApplicationLayer_blockTransfer(me, request, response, transferType,
                                                      kDataTransferHandleFirst, kDataTransferHandleLast);
    case TRANSFER_CLOSE:
        return CServiceApplicationLayer_closeTransfer(me, request, response);
    default:
        return SERVICE_ERROR_FORMAT;
    }
}

// Accepts only the three block steps, with a handle range of its own. The check lets no flag 0x00
// through for this service, so blockTransfer goes on to readBlocks and not to writeBlocks.
int CServiceApplicationLayer_downloadItem(CServiceApplicationLayer* me, CFrameBuffer* request,
                                          CFrameBuffer* response) {
    const std::uint8_t transferType = takeU8(request);
    if (CFrameBuffer_putU8(response, transferType) != 0) {
        return SERVICE_ERROR_SIZE;
    }
    switch (transferType) {
    case TRANSFER_FIRST_BLOCK:
    case TRANSFER_NEXT_BLOCK:
    case TRANSFER_REPEAT_BLOCK:
        return CServiceApplicationLayer_blockTransfer(me, request, response, transferType, kDownloadHandleFirst,
                                                      kDownloadHandleLast);
    default:
        return SERVICE_ERROR_FORMAT;
    }
}

// The name stays in valueBuffer only until the buffer is next filled, so an interface that needs
// it later has to copy it. The size is answered only with kItemRead; otherwise the answer ends
// with the result.
int CServiceApplicationLayer_selectRead(CServiceApplicationLayer* me, CFrameBuffer* request, CFrameBuffer* response) {
    Appender out{response};
    const int check = takeSelectHeader(me, request, out);
    if (check != SERVICE_OK) {
        return check;
    }
    std::uint8_t handle = 0;
    std::uint32_t size = 0;
    const int result = IServiceInterface_dataTransfer(me->itsIServiceInterface, me->interfaceType,
                                                      TRANSFER_SELECT_READ,
                                                      reinterpret_cast<const char*>(me->valueBuffer), &handle, &size);
    out.u8(handle);
    out.u8(static_cast<std::uint8_t>(result));
    if (result == kItemRead) {
        out.u8(kServiceSizeType);
        out.u32(size);
    }
    return out.result;
}

int CServiceApplicationLayer_selectWrite(CServiceApplicationLayer* me, CFrameBuffer* request,
                                         CFrameBuffer* response) {
    Appender out{response};
    const int check = takeSelectHeader(me, request, out);
    if (check != SERVICE_OK) {
        return check;
    }
    // The size follows as a second field, with flag and type code but no header. The flag is taken
    // first, as the operands run from left to right; a request that ends after the name yields
    // 0xFF and is refused.
    if (takeU8(request, 0xFF) != kServiceFlagValue || takeU8(request, 0xFF) != kServiceSizeType) {
        return SERVICE_ERROR_FORMAT;
    }
    std::uint32_t size = 0;
    // Read straight into size and not through takeValue, which would overwrite the name still held
    // in valueBuffer.
    if (CFrameBuffer_getU32(request, &size) != 0) {
        return SERVICE_ERROR_FORMAT;
    }
    std::uint8_t handle = 0;
    const int result = IServiceInterface_dataTransfer(me->itsIServiceInterface, me->interfaceType,
                                                      TRANSFER_SELECT_WRITE,
                                                      reinterpret_cast<const char*>(me->valueBuffer), &handle, &size);
    out.u8(handle);
    out.u8(static_cast<std::uint8_t>(result));
    return out.result;
}

int CServiceApplicationLayer_closeTransfer(CServiceApplicationLayer* me, CFrameBuffer* request,
                                           CFrameBuffer* response) {
    Appender out{response};
    // Each of the three fallbacks is a value that the test below refuses, so an item cut short
    // closes no transfer.
    const std::uint8_t high = takeU8(request, 0xFF);
    std::uint8_t handle = takeU8(request, 0);
    const std::uint8_t flag = takeU8(request, 0);
    if (high != 0 || handle == 0 || flag != kServiceFlagNoValue) {
        return SERVICE_ERROR_FORMAT;
    }
    out.u8(high);
    out.u8(handle);
    const int result = IServiceInterface_dataTransfer(me->itsIServiceInterface, me->interfaceType, TRANSFER_CLOSE,
                                                      nullptr, &handle, nullptr);
    out.u8(static_cast<std::uint8_t>(result));
    return out.result;
}

// Lets the interface position the transfer first, then reads or writes blocks. The item's flag
// selects the direction: with 0xFF the blocks go out in the response, with 0x00 the request brings
// them.
int CServiceApplicationLayer_blockTransfer(CServiceApplicationLayer* me, CFrameBuffer* request, CFrameBuffer* response,
                                           std::int32_t transferType, std::uint8_t firstHandle,
                                           std::uint8_t lastHandle) {
    Appender out{response};
    const std::uint8_t blockFlag = takeU8(request, 0xFF);
    std::uint8_t handle = takeU8(request, 0);
    const std::uint8_t flag = takeU8(request, 0);
    if (blockFlag > kBlockFlagHighest) {
        return SERVICE_ERROR_FORMAT;
    }
    // Holds the place of the block flag at offset 3, after status, service and transfer type.
    // readBlocks overwrites it through kBlockFlagResponsePosition, so no byte may be inserted
    // before it; in the other answers it stays 0.
    out.u8(0x00);
    out.u8(handle);
    if (handle == 0 || handle < firstHandle || handle > lastHandle) {
        return SERVICE_ERROR_FORMAT;
    }
    const int position = IServiceInterface_dataTransfer(me->itsIServiceInterface, me->interfaceType, transferType,
                                                        nullptr, &handle, nullptr);
    // With any other result no block is touched: it is answered as the single byte after the
    // handle, and the request itself counts as served.
    if (position != kItemRead && position != kItemDone) {
        out.u8(static_cast<std::uint8_t>(position));
        return out.result;
    }
    if (out.result != SERVICE_OK) {
        return out.result;
    }
    if (flag == kServiceFlagNoValue) {
        return CServiceApplicationLayer_readBlocks(me, response, handle, blockFlag);
    }
    return CServiceApplicationLayer_writeBlocks(me, request, response, handle, blockFlag);
}

// Packs as many blocks into the response as fit, each as result, type code and value. With 250
// bytes free and blocks of 50, each needs 52: four take 208, and the remaining 42 end the loop.
// The flag answered is then kBlockFlagMore, since the loop goes round only with that value.
int CServiceApplicationLayer_readBlocks(CServiceApplicationLayer* me, CFrameBuffer* response, std::uint8_t handle,
                                        std::int32_t requestBlockFlag) {
    Appender out{response};
    std::int32_t blockFlag = requestBlockFlag;
    // Stands only if not even the first block fits. Once a block has been tried, running out of
    // room just ends the answer.
    int handlerResult = SERVICE_ERROR_SIZE;
    int readResult = kItemDone;
    bool delivered = false;
    for (;;) {
        // The size is asked before the read, so a block that does not fit is not read at all. The
        // 2 are its result byte and type code.
        const int needed =
            IServiceInterface_getNextBlockSize(me->itsIServiceInterface, me->interfaceType, handle) + 2;
        if (CFrameBuffer_getFreeSpace(response) < needed) {
            break;
        }
        handlerResult = SERVICE_OK;
        std::int32_t typeCode = 0;
        readResult = IServiceInterface_readBlock(me->itsIServiceInterface, me->interfaceType, &typeCode,
                                                 me->valueBuffer, handle, &blockFlag);
        if (readResult != kItemRead) {
            break;
        }
        delivered = true;
        out.u8(kItemRead);
        appendValue(me, out, typeCode);
        if (blockFlag != kBlockFlagMore || out.result != SERVICE_OK) {
            break;
        }
    }
    // Without a block, the result of the read is all that follows the handle. After at least one
    // block a later failure adds no result byte; the blocks so far go out with the flag as the
    // interface last left it.
    if (!delivered) {
        out.u8(static_cast<std::uint8_t>(readResult));
    } else {
        CFrameBuffer_setU8At(response, static_cast<std::uint8_t>(blockFlag), kBlockFlagResponsePosition);
    }
    return out.result != SERVICE_OK ? out.result : handlerResult;
}

// The flag of the first block was taken by blockTransfer, so each round starts at a type code and
// takes the flag of the next block before writing its own.
int CServiceApplicationLayer_writeBlocks(CServiceApplicationLayer* me, CFrameBuffer* request, CFrameBuffer* response,
                                         std::uint8_t handle, std::int32_t requestBlockFlag) {
    Appender out{response};
    int writeResult = kItemDone;
    while (CFrameBuffer_getRemaining(request) > 0) {
        std::int32_t typeCode = takeU8(request);
        takeValue(me, request, typeCode);
        // A block with more bytes behind it is passed as kBlockFlagMore, and the one that ends the
        // request gets the request's own flag: three blocks arrive with more, more and then that
        // flag.
        std::int32_t blockFlag = kBlockFlagMore;
        std::uint8_t nextFlag = kServiceFlagValue;
        if (CFrameBuffer_getRemaining(request) == 0) {
            blockFlag = requestBlockFlag;
        } else {
            nextFlag = takeU8(request, kServiceFlagNoValue);
        }
        writeResult = IServiceInterface_writeBlock(me->itsIServiceInterface, me->interfaceType, &typeCode,
                                                   me->valueBuffer, handle, &blockFlag);
        // The first failed write leaves the remaining blocks unwritten, and so does a following
        // field that is flagged as having no value.
        if (writeResult != kItemDone || nextFlag != kServiceFlagValue) {
            break;
        }
    }
    // One result stands for all blocks: kItemDone if every write gave it, otherwise the result of
    // the write that stopped the loop.
    out.u8(static_cast<std::uint8_t>(writeResult));
    return out.result;
}
