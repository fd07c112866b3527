/*
 * Answers service interface calls from tables and queues filled by a test, and notes the arguments
 * of most calls for later checks. A call enters through the function table, self recovers the C++
 * object from the interface pointer, and the function then records the call and picks its answer.
 * Reads of values and limits share deliver, whereas block transfers consume queued answers in
 * order. The call list is guarded by a mutex and the link counters are atomic; the answer tables
 * have no lock, so they should be set up before calls can arrive.
 */
#include "RecordingServiceInterface.h"

#include <algorithm>
#include <cstring>

#include "base/CDataType.h"

// Compares every field, so an expected call must leave at their defaults the fields its operation
// does not fill. A recorded "read", for example, has typeCode 0 even when the answer carried
// another type.
bool ServiceCall::operator==(const ServiceCall& o) const {
    return operation == o.operation && index == o.index && subindex == o.subindex &&
           interfaceType == o.interfaceType && typeCode == o.typeCode && transferType == o.transferType &&
           handle == o.handle && blockFlag == o.blockFlag && which == o.which && size == o.size &&
           name == o.name && value == o.value;
}

// The entries are matched by position to the members of IServiceInterfaceVtbl, not by name.
// Swapping requestControl and releaseControl would still compile, as their signatures are equal.
const IServiceInterfaceVtbl RecordingServiceInterface::kVtbl = {
    connectionTimeout, getStatus,  readParameter,   writeParameter, requestControl,
    releaseControl,    dataTransfer, getNextBlockSize, readBlock,    writeBlock,
    notifyLinkState,   readLimit,  getReadSize,
};

// The record keeps a pointer to this object, which a copy would carry over unchanged and so lead
// back to the original; hence the deleted copy operations.
RecordingServiceInterface::RecordingServiceInterface() {
    record_.owner = this;
    IServiceInterface_Init(&record_.iface, &kVtbl);
}

// The cast works because iface is the first member of Record and so shares its address. It must
// stay first, and me must come from table().
RecordingServiceInterface* RecordingServiceInterface::self(IServiceInterface* me) {
    return reinterpret_cast<Record*>(me)->owner;
}

// Returns copies in order of arrival, so the result stays valid while further calls are being
// added.
std::vector<ServiceCall> RecordingServiceInterface::callsOf(const std::string& operation) const {
    std::vector<ServiceCall> found;
    std::lock_guard<std::mutex> lock(callsMutex);
    for (const ServiceCall& call : calls) {
        if (call.operation == operation) {
            found.push_back(call);
        }
    }
    return found;
}

void RecordingServiceInterface::recordCall(const ServiceCall& call) {
    std::lock_guard<std::mutex> lock(callsMutex);
    calls.push_back(call);
}

// Replaces an earlier answer for the same address and gives it result 0, so a failing read has to
// be put into values directly.
void RecordingServiceInterface::setValue(int index, int subindex, int typeCode, Bytes value) {
    values[{index, subindex}] = ReadAnswer{0, typeCode, std::move(value)};
}

// Type 95 carries its own length in the first byte: 03 'a' 'b' 'c' gives 1 + 3 = 4 bytes. Other
// types take their fixed size from CDataType_getSize.
Bytes RecordingServiceInterface::valueBytes(int typeCode, const std::uint8_t* value) {
    if (typeCode == 95) {
        return Bytes(value, value + 1 + value[0]);
    }
    return Bytes(value, value + CDataType_getSize(typeCode));
}

// On a missing or failing answer, the caller's type code and value stay untouched.
int RecordingServiceInterface::deliver(const ReadAnswer* answer, std::int32_t* typeCode, std::uint8_t* value) {
    if (answer == nullptr) {
        return 5;
    }
    if (answer->result == 0) {
        *typeCode = answer->typeCode;
        // The caller's buffer must hold kServiceValueBufferSize bytes; a longer answer is cut to
        // that size and still reports success.
        std::memcpy(value, answer->value.data(), std::min<std::size_t>(answer->value.size(), kServiceValueBufferSize));
    }
    return answer->result;
}

void RecordingServiceInterface::connectionTimeout(IServiceInterface* me) { ++self(me)->connectionTimeouts; }

std::uint8_t RecordingServiceInterface::getStatus(IServiceInterface* me, std::int32_t) { return self(me)->status; }

int RecordingServiceInterface::readParameter(IServiceInterface* me, std::uint16_t index, std::uint8_t subindex,
                                             std::uint8_t interfaceType, std::int32_t* typeCode,
                                             std::uint8_t* value) {
    RecordingServiceInterface* fake = self(me);
    // Without recording, the ServiceCall with its string and vector is never built.
    if (fake->record) {
        ServiceCall call;
        call.operation = "read";
        call.index = index;
        call.subindex = subindex;
        call.interfaceType = interfaceType;
        fake->recordCall(call);
    }
    // Using find leaves the table unchanged; operator[] would insert a default entry and turn
    // result 5 into a success with type 0.
    auto found = fake->values.find({index, subindex});
    return deliver(found == fake->values.end() ? nullptr : &found->second, typeCode, value);
}

int RecordingServiceInterface::readLimit(IServiceInterface* me, std::uint16_t index, std::uint8_t subindex,
                                         std::int32_t which, std::uint8_t interfaceType, std::int32_t* typeCode,
                                         std::uint8_t* value) {
    RecordingServiceInterface* fake = self(me);
    if (fake->record) {
        ServiceCall call;
        call.operation = "limit";
        call.index = index;
        call.subindex = subindex;
        call.which = which;
        call.interfaceType = interfaceType;
        fake->recordCall(call);
    }
    auto found = fake->limits.find({index, subindex, which});
    return deliver(found == fake->limits.end() ? nullptr : &found->second, typeCode, value);
}

// Queries are counted but not recorded. The size is that of the stored bytes, so the text "abc"
// with its length byte gives 4; a missing or failing answer gives 0.
int RecordingServiceInterface::getReadSize(IServiceInterface* me, std::uint16_t index, std::uint8_t subindex,
                                           std::int32_t kind, std::uint8_t) {
    RecordingServiceInterface* fake = self(me);
    ++fake->readSizeQueries;
    const ReadAnswer* answer = nullptr;
    if (kind == READ_VALUE) {
        auto found = fake->values.find({index, subindex});
        answer = found == fake->values.end() ? nullptr : &found->second;
    } else {
        // Any kind other than READ_VALUE serves as the which part of the limit key, matching the
        // lookup in readLimit.
        auto found = fake->limits.find({index, subindex, kind});
        answer = found == fake->limits.end() ? nullptr : &found->second;
    }
    if (answer == nullptr || answer->result != 0) {
        return 0;
    }
    return static_cast<int>(answer->value.size());
}

// The value is noted but not stored in values, so a later read still gives the answer the test
// set.
int RecordingServiceInterface::writeParameter(IServiceInterface* me, std::uint16_t index, std::uint8_t subindex,
                                              std::uint8_t interfaceType, std::int32_t typeCode,
                                              const std::uint8_t* value) {
    RecordingServiceInterface* fake = self(me);
    if (fake->record) {
        ServiceCall call;
        call.operation = "write";
        call.index = index;
        call.subindex = subindex;
        call.interfaceType = interfaceType;
        call.typeCode = typeCode;
        call.value = valueBytes(typeCode, value);
        fake->recordCall(call);
    }
    return fake->writeResult;
}

// Control requests are recorded even when record is false.
int RecordingServiceInterface::requestControl(IServiceInterface* me, std::int32_t interfaceType) {
    RecordingServiceInterface* fake = self(me);
    ServiceCall call;
    call.operation = "requestControl";
    call.interfaceType = interfaceType;
    fake->recordCall(call);
    return fake->requestControlResult;
}

int RecordingServiceInterface::releaseControl(IServiceInterface* me, std::int32_t interfaceType) {
    RecordingServiceInterface* fake = self(me);
    ServiceCall call;
    call.operation = "releaseControl";
    call.interfaceType = interfaceType;
    fake->recordCall(call);
    return fake->releaseControlResult;
}

int RecordingServiceInterface::dataTransfer(IServiceInterface* me, std::int32_t interfaceType,
                                            std::int32_t transferType, const char* objectName, std::uint8_t* handle,
                                            std::uint32_t* size) {
    RecordingServiceInterface* fake = self(me);
    ServiceCall call;
    call.operation = "dataTransfer";
    call.interfaceType = interfaceType;
    call.transferType = transferType;
    // Null arguments get markers that real ones cannot be confused with in the handle's case: -1
    // lies outside 0 to 255. Handle and size are noted here, before the answers below overwrite
    // them.
    call.name = objectName == nullptr ? "<none>" : objectName;
    call.handle = handle == nullptr ? -1 : *handle;
    call.size = size == nullptr ? 0xFFFFFFFFu : *size;
    fake->recordCall(call);
    // The handle is set even when the select fails, but the size only for transfer type 1 with
    // selectResult 0.
    if (transferType == 1 || transferType == 2) {
        if (handle != nullptr) {
            *handle = fake->selectHandle;
        }
        if (transferType == 1 && size != nullptr && fake->selectResult == 0) {
            *size = fake->selectSize;
        }
        return fake->selectResult;
    }
    return fake->dataTransferResult;
}

// Looks at the front block without removing it, so repeated queries agree with the next readBlock.
// A nextBlockSize of 0 or more overrides this and may differ from the block's real size.
int RecordingServiceInterface::getNextBlockSize(IServiceInterface* me, std::int32_t, std::uint8_t) {
    RecordingServiceInterface* fake = self(me);
    if (fake->nextBlockSize >= 0) {
        return fake->nextBlockSize;
    }
    if (fake->blocks.empty() || fake->blocks.front().result != 0) {
        return 0;
    }
    return static_cast<int>(fake->blocks.front().value.size());
}

int RecordingServiceInterface::readBlock(IServiceInterface* me, std::int32_t interfaceType, std::int32_t* typeCode,
                                         std::uint8_t* value, std::uint8_t handle, std::int32_t* blockFlag) {
    RecordingServiceInterface* fake = self(me);
    ServiceCall call;
    call.operation = "readBlock";
    call.interfaceType = interfaceType;
    call.handle = handle;
    // Notes the flag as the caller passed it, since a successful answer replaces it below.
    call.blockFlag = *blockFlag;
    fake->recordCall(call);
    if (fake->blocks.empty()) {
        return 22;
    }
    // The answer is copied before its queue entry goes away. Failing answers are consumed too, so
    // a queued error occurs once and the next call moves on.
    BlockAnswer answer = fake->blocks.front();
    fake->blocks.pop_front();
    if (answer.result == 0) {
        *typeCode = answer.typeCode;
        std::memcpy(value, answer.value.data(), std::min<std::size_t>(answer.value.size(), kServiceValueBufferSize));
        *blockFlag = answer.blockFlag;
    }
    return answer.result;
}

int RecordingServiceInterface::writeBlock(IServiceInterface* me, std::int32_t interfaceType, std::int32_t* typeCode,
                                          const std::uint8_t* value, std::uint8_t handle, std::int32_t* blockFlag) {
    RecordingServiceInterface* fake = self(me);
    ServiceCall call;
    call.operation = "writeBlock";
    call.interfaceType = interfaceType;
    call.typeCode = *typeCode;
    call.handle = handle;
    call.blockFlag = *blockFlag;
    call.value = valueBytes(*typeCode, value);
    fake->recordCall(call);
    // Each call uses up one queued result; with results 7 and 0 queued, the third write and later
    // ones give 255.
    if (fake->writeBlockResults.empty()) {
        return 255;
    }
    int result = fake->writeBlockResults.front();
    fake->writeBlockResults.pop_front();
    return result;
}

void RecordingServiceInterface::notifyLinkState(IServiceInterface* me, std::int32_t linkState) {
    RecordingServiceInterface* fake = self(me);
    // The state is stored before the counter rises, so a thread that sees the new count also sees
    // this state or a later one.
    fake->lastLinkState = linkState;
    ++fake->linkStates;
}
