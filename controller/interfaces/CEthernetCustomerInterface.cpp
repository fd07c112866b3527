/*
 * Works through a customer request payload and builds the answer payload for it. The decode loop
 * takes one command byte, hands over to the handler for it, and that handler takes its operands
 * from the same request buffer, so each handler must leave the read position at the next command.
 * Reads and writes go to the parameter manager under the interface id obtained at creation; error
 * status and reset go to the error handler. Creation leaves the error handler and the parameter
 * manager unset, so the two setters have to run before requests are decoded.
 */
#include "interfaces/CEthernetCustomerInterface.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "base/ByteOrder.h"
#include "base/CDataType.h"
#include "framework/FrameworkMemory.h"
#include "interfaces/CInterfaceManager.h"
#include "model/CParameter.h"
#include "model/CParameterManager.h"
#include "system/errors/CErrorHandler.h"

namespace {

// Largest count that fits the single byte an error counter gets in the status answer.
constexpr int kCountLimit = 255;

// Appends all bytes or none.
void answer(CFrameBuffer* response, const std::vector<std::uint8_t>& bytes) {
    CFrameBuffer_putBytes(response, bytes.data(), static_cast<int>(bytes.size()));
}

// Shifts instead of copying memory, so the order does not depend on the host: 0x1234 goes out as
// 34 12.
void putU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Saturates instead of wrapping: 300 is sent as 255, where a plain cast would give 44.
std::uint8_t capped(unsigned value) { return static_cast<std::uint8_t>(value > kCountLimit ? kCountLimit : value); }

// Moves the states 1 to 4 down to 0 to 3 for the wire; a state outside that range becomes 0xFF, so
// 3 gives 2 and 0 gives 0xFF.
std::uint8_t stateByte(ErrorState state) {
    const int value = static_cast<int>(state);
    return value >= 1 && value <= 4 ? static_cast<std::uint8_t>(value - 1) : 0xFF;
}

}  // namespace

CEthernetCustomerInterface* CEthernetCustomerInterface_Create(void) {
    return CEthernetCustomerInterface_CreateWith(CInterfaceManager_getInstance());
}

CEthernetCustomerInterface* CEthernetCustomerInterface_CreateWith(CInterfaceManager* interfaceManager) {
    void* memory = frameworkAlloc(sizeof(CEthernetCustomerInterface));
    if (memory == nullptr) {
        return nullptr;
    }
    // The braces zero the members, so both handler pointers stay null until their setters are
    // called.
    auto* me = new (memory) CEthernetCustomerInterface{};
    me->itsInterfaceManager = interfaceManager;
    // Without a manager there is nothing to register with, and the object carries kNoInterface as
    // its id.
    me->interfaceId = interfaceManager != nullptr
                          ? CInterfaceManager_registerInterface(interfaceManager, kCustomerInterfaceName, 0)
                          : kNoInterface;
    return me;
}

void CEthernetCustomerInterface_Destroy(CEthernetCustomerInterface* me) {
    if (me == nullptr) {
        return;
    }
    // The three objects are only referred to, not owned: the pointers are dropped and nothing
    // behind them is freed.
    me->itsErrorHandler = nullptr;
    me->itsInterfaceManager = nullptr;
    me->itsParameterManager = nullptr;
    frameworkFree(me);
}

void CEthernetCustomerInterface_setItsErrorHandler(CEthernetCustomerInterface* me, CErrorHandler* errorHandler) {
    if (me != nullptr) {
        me->itsErrorHandler = errorHandler;
    }
}

void CEthernetCustomerInterface_setItsParameterManager(CEthernetCustomerInterface* me,
                                                       CParameterManager* parameterManager) {
    if (me != nullptr) {
        me->itsParameterManager = parameterManager;
    }
}

void CEthernetCustomerInterface_decodeRequest(CEthernetCustomerInterface* me, CFrameBuffer* request,
                                              CFrameBuffer* response) {
    // The answer starts empty and the request is read from its first byte, wherever the caller
    // left the two positions.
    CFrameBuffer_clear(response);
    CFrameBuffer_rewind(request);
    while (CFrameBuffer_getRemaining(request) > 0) {
        std::uint8_t command = 0;
        CFrameBuffer_getU8(request, &command);
        // Only a known command keeps the session alive. The range test relies on the command
        // values being contiguous from kCustomerRead to kCustomerErrorReset; a new command outside
        // that range needs a change here as well as in the switch.
        if (command >= kCustomerRead && command <= kCustomerErrorReset) {
            CInterfaceManager_retriggerSession(me->itsInterfaceManager, me->interfaceId);
        }
        switch (command) {
        case kCustomerRead:
            CEthernetCustomerInterface_readParameter(me, request, response);
            break;
        case kCustomerWrite:
            CEthernetCustomerInterface_writeParameter(me, request, response);
            break;
        case kCustomerErrorStatus:
            CEthernetCustomerInterface_getErrorStatus(me, request, response);
            break;
        case kCustomerErrorReset:
            CEthernetCustomerInterface_resetErrors(me, request, response);
            break;
        default:
            // An unknown command has no known length, so only its own byte is consumed and the
            // next byte is taken as a command: 07 03 gives FE 07, followed by an error status
            // answer.
            answer(response, {kCustomerUnknownCommand, command});
            break;
        }
    }
}

void CEthernetCustomerInterface_readParameter(CEthernetCustomerInterface* me, CFrameBuffer* request,
                                              CFrameBuffer* response) {
    std::uint16_t index = 0;
    std::uint8_t subindex = 0;
    CFrameBuffer_getU16(request, &index);
    const bool complete = CFrameBuffer_getU8(request, &subindex) == 0;
    // The answer is prepared as a failure and out[0] is switched to done only once the value is in
    // hand, so each early return below needs to add just its error code.
    std::vector<std::uint8_t> out = {kCustomerFailed, kCustomerRead};
    putU16(out, index);
    // one element of any type; one that does not fit the answer is not read
    std::vector<std::uint8_t> value(kVectorSize);
    // Five bytes go out ahead of the value: status, command, two of index and the type. With 20
    // bytes free, 15 remain for the value. The result can be negative, hence the clamp before it
    // becomes an unsigned capacity.
    const int room = CFrameBuffer_getFreeSpace(response) - 5;
    const auto capacity = static_cast<std::uint16_t>(std::clamp(room, 0, kVectorSize));
    // A request cut short, or a missing parameter manager, takes the same path as an unknown index
    // and touches no parameter.
    const ParameterAccess read =
        complete && me->itsParameterManager != nullptr
            ? CParameterManager_readFromInterface(me->itsParameterManager, index, subindex, me->interfaceId,
                                                  value.data(), capacity)
            : ParameterAccess{eParamUnknownIndex, 0, 0};
    // Tested before the type is looked at, because the substitute result above carries a data type
    // of 0 that describes no real parameter.
    if (read.result == eParamIndexZero || read.result == eParamUnknownIndex) {
        putU16(out, kCustomerErrorUnknownIndex);
        answer(response, out);
        return;
    }
    const int type = read.dataType;
    const int size = CDataType_getSize(type);
    // Also catches a type without a size. The test uses the type's size, not the size read, so a
    // 4-byte value with 3 bytes of room is answered with the no-room error whatever the read
    // returned.
    if (size <= 0 || size > room) {
        putU16(out, kCustomerErrorNoRoom);
        answer(response, out);
        return;
    }
    // the count of subindex 0 goes out in the type's size; an element of
    // another size than the type's (a time stamp) is not answered
    const int result = subindex != 0 && read.size != size && read.result == eParamDone ? eParamBadReadRequest
                                                                                      : read.result;
    if (result != eParamDone) {
        putU16(out, result == eParamLevelTooLow ? kCustomerErrorReadLevel : kCustomerErrorOther);
        answer(response, out);
        return;
    }
    // The buffer was kVectorSize long; cutting it to the type's size makes the fallback copy
    // further down send exactly size bytes.
    value.resize(static_cast<std::size_t>(size));
    out[0] = kCustomerDone;
    out.push_back(static_cast<std::uint8_t>(type));
    if (size == 1) {
        out.push_back(value[0]);
    } else if (size == 2) {
        std::uint16_t number = 0;
        // The manager delivered the number in host order; it is copied into a real integer and
        // split by shifts, which also avoids an unaligned access.
        std::memcpy(&number, value.data(), 2);
        putU16(out, number);
    } else if (size == 4) {
        std::uint32_t number = 0;
        std::memcpy(&number, value.data(), 4);
        // Low half first, each half low byte first: 0x11223344 goes out as 44 33 22 11.
        putU16(out, static_cast<std::uint16_t>(number & 0xFFFF));
        putU16(out, static_cast<std::uint16_t>(number >> 16));
    } else {
        // the controller's (big-endian) bytes, whatever the host's order
        std::vector<std::uint8_t> stored(static_cast<std::size_t>(size));
        // A nonzero result means no conversion was made for this type, and the bytes go out as
        // they were read.
        if (valueToBigEndian(type, value.data(), stored.data()) != 0) {
            stored = value;
        }
        out.insert(out.end(), stored.begin(), stored.end());
    }
    answer(response, out);
}

void CEthernetCustomerInterface_writeParameter(CEthernetCustomerInterface* me, CFrameBuffer* request,
                                               CFrameBuffer* response) {
    std::uint16_t index = 0;
    std::uint8_t subindex = 0;
    std::uint8_t type = 0;
    CFrameBuffer_getU16(request, &index);
    bool complete = CFrameBuffer_getU8(request, &subindex) == 0 && CFrameBuffer_getU8(request, &type) == 0;
    // The size comes from the type byte in the request, not from the parameter, and decides how
    // many value bytes are taken. Zero or less leaves the value empty and leads to the refusal
    // below.
    const int size = complete ? CDataType_getSize(type) : 0;
    std::vector<std::uint8_t> value(static_cast<std::size_t>(size > 0 ? size : 0));
    if (size <= 0) {
        complete = false;
    } else if (size == 2) {
        std::uint16_t number = 0;
        complete = CFrameBuffer_getU16(request, &number) == 0;
        // The number was assembled from wire order; copying the integer puts it into value in host
        // order, the form the parameter manager is given.
        std::memcpy(value.data(), &number, 2);
    } else if (size == 4) {
        std::uint32_t number = 0;
        complete = CFrameBuffer_getU32(request, &number) == 0;
        std::memcpy(value.data(), &number, 4);
    } else if (size == 1) {
        complete = CFrameBuffer_getU8(request, value.data()) == 0;
    } else {
        std::vector<std::uint8_t> stored(static_cast<std::size_t>(size));
        complete = CFrameBuffer_getBytes(request, stored.data(), size) == 0;
        // The counterpart of the read path: if the type has no conversion, the received bytes are
        // passed on unchanged.
        if (complete && valueFromBigEndian(type, stored.data(), value.data()) != 0) {
            value = stored;
        }
    }
    std::vector<std::uint8_t> out = {kCustomerFailed, kCustomerWrite};
    putU16(out, index);
    if (!complete) {
        // what did not arrive is never written: the rest of the payload is
        // taken (it belonged to this value) and the write refused
        while (CFrameBuffer_getRemaining(request) > 0) {
            // Emptying the request also ends the loop in decodeRequest. Otherwise leftover value
            // bytes would run as commands; a stray 04, for instance, would be taken as an error
            // reset.
            std::uint8_t dropped = 0;
            CFrameBuffer_getU8(request, &dropped);
        }
        // Write errors are one byte, read errors two: a refused write to index 0x1234 is answered
        // FF 02 34 12 24.
        out.push_back(kCustomerErrorOther);
        answer(response, out);
        return;
    }
    const int result = me->itsParameterManager == nullptr
                           ? eParamFailure
                           : CParameterManager_writeFromInterface(me->itsParameterManager, index, subindex,
                                                                  me->interfaceId, value.data(),
                                                                  static_cast<std::uint16_t>(size))
                                 .result;
    // Both results count as success, so the client cannot tell a write that reported eParamChanged
    // from one that reported eParamDone.
    if (result == eParamDone || result == eParamChanged) {
        out[0] = kCustomerDone;
    } else {
        out.push_back(result == eParamLevelTooLow ? kCustomerErrorWriteLevel : kCustomerErrorOther);
    }
    answer(response, out);
}

void CEthernetCustomerInterface_getErrorStatus(CEthernetCustomerInterface* me, CFrameBuffer* /*request*/,
                                               CFrameBuffer* response) {
    // One call fetches all the counters, and the answer is built from that copy. State 3 with 300
    // alarms, 2 warnings and no informations gives 00 03 02 FF 02 00.
    const ErrorCounters counters = CErrorHandler_getErrorCounters(me->itsErrorHandler);
    answer(response, {kCustomerDone, kCustomerErrorStatus, stateByte(counters.errorState),
                      capped(counters.alarmCount), capped(counters.warningCount),
                      capped(counters.informationCount)});
}

void CEthernetCustomerInterface_resetErrors(CEthernetCustomerInterface* me, CFrameBuffer* /*request*/,
                                            CFrameBuffer* response) {
    // a reset acts on the whole device: only the interface in control may
    if (CInterfaceManager_isNotInControl(me->itsInterfaceManager, me->interfaceId) != 0) {
        // Refused before the error handler is called, so the errors stay as they are and the
        // client gets FF 04 24.
        answer(response, {kCustomerFailed, kCustomerErrorReset, kCustomerErrorOther});
        return;
    }
    CErrorHandler_resetErrors(me->itsErrorHandler);
    answer(response, {kCustomerDone, kCustomerErrorReset});
}
