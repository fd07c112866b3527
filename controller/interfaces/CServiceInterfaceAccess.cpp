// The service interface object's parameter and control access: the status
// byte, reads and writes at the interface's level (with the index aliases
// the PC program uses and integer writes of another size), limits, control
// access and the link state; and the operation table.

#include <cstring>

#include "base/CDataType.h"
#include "base/ErrorNumbers.h"
#include "interfaces/CAccessCodeCalculator.h"
#include "interfaces/CInterfaceManager.h"
#include "interfaces/CServiceInterface.h"
#include "interfaces/ServiceProtocol.h"
#include "model/CParameter.h"
#include "model/CParameterManager.h"
#include "system/errors/CErrorHandler.h"

namespace {

// Index aliases asked only when the dictionary has no such index.
constexpr std::uint16_t kAliasSystemTime = 106;
constexpr std::uint16_t kAliasInterfaceNumber = 380;
// Read-only: the role follows from the interface's access level, and a change of role is asked
// through kAliasRequestedRole instead.
constexpr std::uint16_t kAliasRole = 381;
constexpr std::uint16_t kAliasRequestedRole = 385;
// Reads and writes go to different parameters: a read takes kParamReferenceCode, a write goes to
// kParamAccessCode, so a value written here is not what a later read hands out.
constexpr std::uint16_t kAliasCode = 332;

// Without an interface manager the level is 1, the lowest that roleOfLevel and levelOfRole know.
int levelOf(CServiceInterface* me) {
    return me->itsCInterfaceManager != nullptr
               ? CInterfaceManager_getAccessLevel(me->itsCInterfaceManager, me->interfaceId)
               : 1;
}

// Access level -> PC role, and back.
int roleOfLevel(int level) {
    // Slot 0 is a filler so that the level indexes the table directly: level 1 gives role 3, level
    // 5 gives role 4. A level outside 1..5 gives role 0, the same answer as level 2.
    static const int kRole[] = {0, 3, 0, 1, 2, 4};
    return level >= 1 && level <= 5 ? kRole[level] : 0;
}
int levelOfRole(std::int64_t role) {
    // The inverse of kRole for levels 1..5, so both tables must change together: role 3 gives
    // level 1, and kRole[1] is 3 again. A role outside 0..4 gives 0, which is no level of a valid
    // role.
    static const int kLevel[] = {2, 3, 4, 1, 5};
    return role >= 0 && role <= 4 ? kLevel[role] : 0;
}

// A plain range check, which holds only while the integer type codes lie together from IND to
// UINT32.
bool isIntegerCode(int code) { return code >= IND && code <= UINT32; }

// The integer of an integer code's value in host order (signed for 2..4).
std::int64_t integerOf(int code, const std::uint8_t* value) {
    // The bytes are copied with memcpy because the value may start at any address. Widening keeps
    // the sign: the bytes of 65534 give 65534 as UINT16 but -2 as SINT16.
    switch (code) {
    case SINT8: { std::int8_t v; std::memcpy(&v, value, 1); return v; }
    case SINT16: { std::int16_t v; std::memcpy(&v, value, 2); return v; }
    case SINT32: { std::int32_t v; std::memcpy(&v, value, 4); return v; }
    case UINT16: { std::uint16_t v; std::memcpy(&v, value, 2); return v; }
    case UINT32: { std::uint32_t v; std::memcpy(&v, value, 4); return v; }
    // Every code not listed above is taken as one unsigned byte, so callers check isIntegerCode
    // first.
    default: return value[0];  // IND, UINT8
    }
}

// Puts the integer in the code's size: false when it does not fit its range.
bool putInteger(int code, std::int64_t v, std::uint8_t* out) {
    // The range is checked before the cast, so a value that does not fit is refused instead of
    // cut, and out stays untouched: 300 fails for UINT8, and 200 fits UINT8 but not SINT8.
    switch (code) {
    case IND: if (v < 0 || v > 1) return false; out[0] = static_cast<std::uint8_t>(v); return true;
    case UINT8: if (v < 0 || v > 255) return false; out[0] = static_cast<std::uint8_t>(v); return true;
    case SINT8: { if (v < -128 || v > 127) return false; auto x = static_cast<std::int8_t>(v); std::memcpy(out, &x, 1); return true; }
    case SINT16: { if (v < -32768 || v > 32767) return false; auto x = static_cast<std::int16_t>(v); std::memcpy(out, &x, 2); return true; }
    case UINT16: { if (v < 0 || v > 65535) return false; auto x = static_cast<std::uint16_t>(v); std::memcpy(out, &x, 2); return true; }
    case SINT32: { if (v < INT32_MIN || v > INT32_MAX) return false; auto x = static_cast<std::int32_t>(v); std::memcpy(out, &x, 4); return true; }
    case UINT32: { if (v < 0 || v > 0xFFFFFFFFll) return false; auto x = static_cast<std::uint32_t>(v); std::memcpy(out, &x, 4); return true; }
    default: return false;
    }
}

// Index zero and an unknown index both mean that there is no such parameter; every result other
// than these and eParamDone becomes kItemAccessFailed.
int readResult(int result) {
    if (result == eParamDone) return kItemRead;
    if (result == eParamIndexZero || result == eParamUnknownIndex) return kItemNoSuchParameter;
    return kItemAccessFailed;
}

// Unlike a read, eParamChanged also counts as success here, and missing control gets a code of its
// own, kItemRefused.
int writeResult(int result) {
    if (result == eParamDone || result == eParamChanged) return kItemDone;
    if (result == eParamIndexZero || result == eParamUnknownIndex) return kItemNoSuchParameter;
    if (result == eParamNotInControl) return kItemRefused;
    return kItemAccessFailed;
}

int writeFromInterface(CServiceInterface* me, std::uint16_t index, std::uint8_t subindex, const void* buffer,
                       std::uint16_t length) {
    return CParameterManager_writeFromInterface(me->itsCParameterManager, index, subindex, me->interfaceId, buffer,
                                                length)
        .result;
}

// The gate before aliasRead and aliasWrite: an index missing here never reaches their switches.
// kAliasRequestedRole passes it for writing only; aliasRead has no case for it and answers
// kItemNoSuchParameter.
bool isAlias(std::uint16_t index) {
    return index == kAliasSystemTime || index == kAliasInterfaceNumber || index == kAliasRole ||
           index == kAliasRequestedRole || index == kAliasCode;
}

// Sets typeCode and value only together with kItemRead, and fills as many bytes as that type has.
// getReadSize announces these sizes in a switch of its own, so a change of type here must be made
// there too.
int aliasRead(CServiceInterface* me, std::uint16_t index, std::uint8_t subindex, std::int32_t* typeCode,
              std::uint8_t* value) {
    switch (index) {
    case kAliasSystemTime:
        if (subindex != 1) return kItemAccessFailed;
        *typeCode = UINT32;
        std::memset(value, 0, 4);
        return kItemRead;
    case kAliasRole:
        if (subindex != 1) return kItemAccessFailed;
        *typeCode = UINT8;
        // The role is worked out at each read and not stored: level 3 is delivered as role 1.
        value[0] = static_cast<std::uint8_t>(roleOfLevel(levelOf(me)));
        return kItemRead;
    case kAliasInterfaceNumber:
        if (subindex != 1) return kItemAccessFailed;
        *typeCode = UINT8;
        value[0] = me->interfaceId;
        return kItemRead;
    case kAliasCode: {
        // For this alias the subindex is an interface id, and an interface reaches only its own
        // entry.
        if (subindex != me->interfaceId) return kItemAccessFailed;
        std::uint16_t code = 0;
        const ParameterAccess read = CParameterManager_readFromInterface(
            me->itsCParameterManager, kParamReferenceCode, subindex, me->interfaceId, &code, sizeof code);
        // Another size would mean that the parameter is not the two-byte value announced as UINT16
        // below, so it is refused instead of delivered.
        if (read.result != eParamDone || read.size != sizeof code) return kItemAccessFailed;
        *typeCode = UINT16;
        std::memcpy(value, &code, 2);
        return kItemRead;
    }
    default:
        return kItemNoSuchParameter;
    }
}

int aliasWrite(CServiceInterface* me, std::uint16_t index, std::uint8_t subindex, std::int32_t typeCode,
               const std::uint8_t* value) {
    // Aliases that can only be read answer kItemAccessFailed, while an index that is no alias
    // answers kItemNoSuchParameter.
    if (index != kAliasRequestedRole && index != kAliasCode) {
        return index == kAliasSystemTime || index == kAliasRole || index == kAliasInterfaceNumber
                   ? kItemAccessFailed
                   : kItemNoSuchParameter;
    }
    // Both writable aliases hold one entry per interface, and only the caller's own may be
    // written. Other than integer codes are refused because integerOf would take just their first
    // byte.
    if (subindex != me->interfaceId || !isIntegerCode(typeCode)) {
        return kItemAccessFailed;
    }
    const std::int64_t written = integerOf(typeCode, value);
    if (index == kAliasRequestedRole) {
        // The parameter holds a level, not a role: role 1 is written as level 3. A role outside
        // 0..4 is passed on as level 0, and the result of that write is the answer.
        std::uint8_t level = static_cast<std::uint8_t>(levelOfRole(written));
        return writeResult(writeFromInterface(me, kParamRequestedRole, subindex, &level, 1));
    }
    // The client may send the code in any integer type; the low 16 bits are kept, so a SINT16 of
    // -1 is written as 65535.
    std::uint16_t code = static_cast<std::uint16_t>(written & 0xFFFF);
    return writeResult(writeFromInterface(me, kParamAccessCode, subindex, &code, 2));
}

// Bytes a read of the parameter's value hands out (a string: its length
// byte and current characters), read without observers.
int valueSize(CServiceInterface* me, CParameter* parameter, std::uint16_t index, std::uint8_t subindex) {
    const int type = CParameter_getDataType(parameter);
    if (type == VECTOR) {
        std::uint8_t text[kVectorSize] = {};
        // A text's size depends on its present content, so the text itself has to be fetched. If
        // that fails or the length byte is out of range, only the length byte is counted.
        if (CParameterManager_getValueInternal(me->itsCParameterManager, index, subindex, text, kVectorSize) != 0 ||
            text[kVectorLengthByte] > kVectorMaxLength) {
            return 1;
        }
        // A text of 5 characters takes 6 bytes.
        return 1 + text[kVectorLengthByte];
    }
    return CDataType_getSize(type);
}

}  // namespace

std::uint8_t CServiceInterface_getStatus(CServiceInterface* me, std::int32_t /*interfaceType*/) {
    std::uint8_t status = 0;
    if (me->itsCInterfaceManager != nullptr) {
        // Asking for the status is not a pure read: it also retriggers this interface's session,
        // and does so before the control bit is taken.
        CInterfaceManager_retriggerSession(me->itsCInterfaceManager, me->interfaceId);
        // The manager answers in the negative, so 0 means that this interface has control and the
        // bit is set.
        if (CInterfaceManager_isNotInControl(me->itsCInterfaceManager, me->interfaceId) == 0) {
            status |= 0x08;
        }
    }
    if (me->itsCAccessCodeCalculator != nullptr) {
        // These three bits are inverted: each is set when the calculator returns 0. Without a
        // calculator they all stay clear.
        if (CAccessCodeCalculator_getStatusBit1(me->itsCAccessCodeCalculator) == 0) status |= 0x02;
        if (CAccessCodeCalculator_getStatusBit2(me->itsCAccessCodeCalculator) == 0) status |= 0x04;
        if (CAccessCodeCalculator_getStatusBit4(me->itsCAccessCodeCalculator) == 0) status |= 0x10;
    }
    if (me->itsCErrorHandler != nullptr) {
        ErrorCounters counters = CErrorHandler_getErrorCounters(me->itsCErrorHandler);
        // An alarm sets both error bits, 0xC0 together, while a warning or information alone sets
        // only 0x40.
        if (counters.alarmCount + counters.warningCount + counters.informationCount > 0) status |= 0x40;
        if (counters.alarmCount > 0) status |= 0x80;
    }
    return status;
}

// Asks the dictionary first and tries the aliases only when the index is unknown there, so a real
// parameter with an alias's number takes precedence. Values leave in the form of the operation
// table, which for texts differs from the stored one.
int CServiceInterface_readParameter(CServiceInterface* me, std::uint16_t index, std::uint8_t subindex,
                                    std::uint8_t /*interfaceType*/, std::int32_t* typeCode, std::uint8_t* value) {
    if (me->itsCParameterManager == nullptr) {
        return kItemAccessFailed;
    }
    // one element of any type, a text's included
    std::uint8_t element[kVectorSize] = {};
    const ParameterAccess read = CParameterManager_readFromInterface(me->itsCParameterManager, index, subindex,
                                                                     me->interfaceId, element, sizeof element);
    if (read.result == eParamIndexZero || read.result == eParamUnknownIndex) {
        return isAlias(index) ? aliasRead(me, index, subindex, typeCode, value) : kItemNoSuchParameter;
    }
    // Subindex 0 is delivered as a single UINT8 whatever type the parameter's elements have, so it
    // must be handled before the type is looked at.
    if (subindex == 0) {
        if (read.result != eParamDone) {
            return readResult(read.result);
        }
        *typeCode = UINT8;
        value[0] = element[0];
        return kItemRead;
    }
    *typeCode = read.dataType;
    // The type code is already set at this point, so a failed read of an element still tells the
    // parameter's type.
    if (read.result != eParamDone) {
        return readResult(read.result);
    }
    if (read.dataType == VECTOR) {
        const std::uint8_t length = element[kVectorLengthByte];
        // The length bounds the copy below, so it is checked before any character is moved.
        if (length > kVectorMaxLength) {
            return kItemAccessFailed;
        }
        // The stored element has its characters first and the length at kVectorLengthByte; the
        // table wants the length first. A text of 3 characters gives value[0] = 3 and the
        // characters in value[1] to value[3].
        value[0] = length;
        std::memcpy(value + 1, element, length);
        return kItemRead;
    }
    if (read.dataType == TIME96) {
        std::memcpy(value, element, kTime96Size);
        return kItemRead;
    }
    std::memcpy(value, element, read.size);
    return kItemRead;
}

// Brings the value into the stored form, picked by the type code sent and the parameter's own
// type, and then writes it with the interface's id. The kErrorResetValue check at the end runs
// only after an accepted write.
int CServiceInterface_writeParameter(CServiceInterface* me, std::uint16_t index, std::uint8_t subindex,
                                     std::uint8_t /*interfaceType*/, std::int32_t typeCode, const std::uint8_t* value) {
    // Checked before everything else, so subindex 0 gets its own result even for an unknown index.
    if (subindex == 0) {
        return kItemSubindexZero;
    }
    if (me->itsCParameterManager == nullptr) {
        return kItemAccessFailed;
    }
    CParameter* parameter = CParameterManager_findParameter(me->itsCParameterManager, index);
    if (parameter == nullptr) {
        return isAlias(index) ? aliasWrite(me, index, subindex, typeCode, value) : kItemNoSuchParameter;
    }
    const int type = CParameter_getDataType(parameter);
    // Starts zeroed, so the bytes behind a short text or a time value are defined when the whole
    // element is written.
    std::uint8_t form[kVectorSize] = {};
    std::uint16_t length = 0;
    if (typeCode == VECTOR) {
        if (value[0] > kVectorMaxLength) {
            return kItemAccessFailed;
        }
        // The reverse of the reordering in readParameter: the characters move to the front and the
        // length to kVectorLengthByte.
        std::memcpy(form, value + 1, value[0]);
        form[kVectorLengthByte] = value[0];
        // The whole element is passed, not just the characters in use, because the length byte
        // belongs to it.
        length = kVectorSize;
    } else if (typeCode == TIME96) {
        std::memcpy(form, value, kTime96Size);
        length = kTime96ElementSize;
    } else if (isIntegerCode(typeCode) && isIntegerCode(type) && CDataType_getSize(typeCode) != CDataType_getSize(type)) {
        // Integers of different size are converted by value: a UINT8 of 5 becomes a two-byte 5 for
        // a UINT16 parameter, while a UINT16 of 300 is refused for a UINT8 one. Integers of equal
        // size take the last branch and keep their bytes.
        if (!putInteger(type, integerOf(typeCode, value), form)) {
            return kItemAccessFailed;
        }
        length = static_cast<std::uint16_t>(CDataType_getSize(type));
    } else {
        length = static_cast<std::uint16_t>(CDataType_getSize(typeCode));
        // The size limits the copy into form, so a type code without a size or with one larger
        // than the buffer stops here.
        if (length == 0 || length > sizeof form) {
            return kItemAccessFailed;
        }
        std::memcpy(form, value, length);
    }
    int result = writeResult(CParameterManager_writeParameterFromInterface(me->itsCParameterManager, parameter,
                                                                           subindex, me->interfaceId, form, length)
                                 .result);
    // writeResult maps eParamChanged to kItemDone as well, so both successful results get here.
    // The length must be 4 because four bytes of form are compared.
    if (result == kItemDone && index == kParamErrorReset && length == 4) {
        std::int32_t written = 0;
        std::memcpy(&written, form, 4);
        if (written == static_cast<std::int32_t>(kErrorResetValue) && me->itsCErrorHandler != nullptr) {
            CErrorHandler_resetErrors(me->itsCErrorHandler);
        }
    }
    return result;
}

// Limits exist only for parameters in the dictionary; the aliases are not tried.
int CServiceInterface_readLimit(CServiceInterface* me, std::uint16_t index, std::uint8_t subindex, std::int32_t which,
                                std::uint8_t /*interfaceType*/, std::int32_t* typeCode, std::uint8_t* value) {
    if (me->itsCParameterManager == nullptr || (which != READ_LOWER_LIMIT && which != READ_UPPER_LIMIT)) {
        return kItemAccessFailed;
    }
    CParameter* parameter = CParameterManager_findParameter(me->itsCParameterManager, index);
    if (parameter == nullptr) {
        return kItemNoSuchParameter;
    }
    // The limit is taken from the parameter directly and not through readFromInterface, so the
    // subindex range 1..element count and the read level have to be checked here.
    if (subindex == 0 || subindex > CParameter_getElementCount(parameter) ||
        levelOf(me) < static_cast<int>(CParameter_getReadLevel(parameter))) {
        return kItemAccessFailed;
    }
    const int type = CParameter_getDataType(parameter);
    *typeCode = type;
    // A text has no limits and delivers an empty string, which is just a length byte of 0.
    if (type == VECTOR) {
        value[0] = 0;
        return kItemRead;
    }
    std::uint8_t limit[kVectorSize] = {};
    CParameter_getLimit(parameter, which, limit);
    std::memcpy(value, limit, static_cast<std::size_t>(CDataType_getSize(type)));
    return kItemRead;
}

// Must agree with what readParameter and readLimit put into value, since the caller adds up these
// figures before any read runs.
int CServiceInterface_getReadSize(CServiceInterface* me, std::uint16_t index, std::uint8_t subindex,
                                  std::int32_t kind, std::uint8_t /*interfaceType*/) {
    if (me->itsCParameterManager == nullptr) {
        return 0;
    }
    CParameter* parameter = CParameterManager_findParameter(me->itsCParameterManager, index);
    if (parameter == nullptr) {
        // readLimit refuses aliases, so their limits take no bytes.
        if (kind != READ_VALUE) return 0;
        switch (index) {
        case kAliasSystemTime: return 4;
        case kAliasRole:
        case kAliasInterfaceNumber: return 1;
        case kAliasCode: return 2;
        default: return 0;
        }
    }
    const int type = CParameter_getDataType(parameter);
    if (kind != READ_VALUE) {
        // The limit of a text is the single zero length byte that readLimit delivers.
        return type == VECTOR ? 1 : CDataType_getSize(type);
    }
    if (subindex == 0) {
        return 1;
    }
    return valueSize(me, parameter, index, subindex);
}

int CServiceInterface_requestControl(CServiceInterface* me, std::int32_t /*interfaceType*/) {
    if (me->itsCInterfaceManager == nullptr) {
        return kItemControlHeldElsewhere;
    }
    // An interface that already has control is refused, so a repeated request does not answer
    // kItemDone.
    if (CInterfaceManager_isNotInControl(me->itsCInterfaceManager, me->interfaceId) == 0) {
        return kItemRefused;
    }
    return CInterfaceManager_requestControl(me->itsCInterfaceManager, me->interfaceId) == 0 ? kItemDone
                                                                                           : kItemControlHeldElsewhere;
}

// Only the interface in control can give it back; for others the manager's release is not called.
int CServiceInterface_releaseControl(CServiceInterface* me, std::int32_t /*interfaceType*/) {
    if (me->itsCInterfaceManager == nullptr ||
        CInterfaceManager_isNotInControl(me->itsCInterfaceManager, me->interfaceId) != 0) {
        return kItemRefused;
    }
    return CInterfaceManager_releaseControl(me->itsCInterfaceManager, me->interfaceId) == 0 ? kItemDone : kItemRefused;
}

void CServiceInterface_notifyLinkState(CServiceInterface* me, std::int32_t state) {
    // Only state 0, a device that could not be opened, is reported; there is no report when the
    // link comes up.
    if (state != 0 || me->itsCErrorHandler == nullptr) {
        return;
    }
    // The interface type picks the error number; types other than 2 and 3 report nothing.
    if (me->interfaceType == 2) {
        CErrorHandler_reportError(me->itsCErrorHandler, 0, kErrorServiceLinkDown, 0, 0);
    } else if (me->interfaceType == 3) {
        CErrorHandler_reportError(me->itsCErrorHandler, 0, kErrorCustomerLinkDown, 0, 0);
    }
}

// --- operation table ------------------------------------------------------------------

namespace {
// The cast is valid only while the IServiceInterface is the first thing in CServiceInterface, so
// that both share one address.
CServiceInterface* self(IServiceInterface* iface) { return reinterpret_cast<CServiceInterface*>(iface); }

// The table's slots take an IServiceInterface pointer, so each operation needs a small function of
// the exact slot type; calling through a cast function pointer would be undefined.
void opTimeout(IServiceInterface* i) { CServiceInterface_connectionTimeout(self(i)); }
std::uint8_t opStatus(IServiceInterface* i, std::int32_t t) { return CServiceInterface_getStatus(self(i), t); }
int opRead(IServiceInterface* i, std::uint16_t x, std::uint8_t s, std::uint8_t t, std::int32_t* c, std::uint8_t* v) {
    return CServiceInterface_readParameter(self(i), x, s, t, c, v);
}
int opWrite(IServiceInterface* i, std::uint16_t x, std::uint8_t s, std::uint8_t t, std::int32_t c,
            const std::uint8_t* v) {
    return CServiceInterface_writeParameter(self(i), x, s, t, c, v);
}
int opRequest(IServiceInterface* i, std::int32_t t) { return CServiceInterface_requestControl(self(i), t); }
int opRelease(IServiceInterface* i, std::int32_t t) { return CServiceInterface_releaseControl(self(i), t); }
int opTransfer(IServiceInterface* i, std::int32_t t, std::int32_t k, const char* n, std::uint8_t* h,
               std::uint32_t* s) {
    return CServiceInterface_dataTransfer(self(i), t, k, n, h, s);
}
int opNextSize(IServiceInterface* i, std::int32_t t, std::uint8_t h) {
    return CServiceInterface_getNextBlockSize(self(i), t, h);
}
int opReadBlock(IServiceInterface* i, std::int32_t t, std::int32_t* c, std::uint8_t* v, std::uint8_t h,
                std::int32_t* f) {
    return CServiceInterface_readBlock(self(i), t, c, v, h, f);
}
int opWriteBlock(IServiceInterface* i, std::int32_t t, std::int32_t* c, const std::uint8_t* v, std::uint8_t h,
                 std::int32_t* f) {
    return CServiceInterface_writeBlock(self(i), t, c, v, h, f);
}
void opLink(IServiceInterface* i, std::int32_t s) { CServiceInterface_notifyLinkState(self(i), s); }
int opLimit(IServiceInterface* i, std::uint16_t x, std::uint8_t s, std::int32_t w, std::uint8_t t, std::int32_t* c,
            std::uint8_t* v) {
    return CServiceInterface_readLimit(self(i), x, s, w, t, c, v);
}
int opReadSize(IServiceInterface* i, std::uint16_t x, std::uint8_t s, std::int32_t k, std::uint8_t t) {
    return CServiceInterface_getReadSize(self(i), x, s, k, t);
}
}  // namespace

// A const at namespace scope is local to its file in C++; this declaration gives the table
// external linkage.
extern const IServiceInterfaceVtbl kServiceInterfaceVtbl;
// The entries are matched by position and must keep the slot order of IServiceInterfaceVtbl.
// Swapping two of the same signature, such as opRequest and opRelease, would still compile.
const IServiceInterfaceVtbl kServiceInterfaceVtbl = {
    opTimeout, opStatus, opRead, opWrite, opRequest, opRelease, opTransfer,
    opNextSize, opReadBlock, opWriteBlock, opLink, opLimit, opReadSize,
};
