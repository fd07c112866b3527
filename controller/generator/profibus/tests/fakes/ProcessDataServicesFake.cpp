/*
 * Answers the parameter, error and logging calls of the code under test from memory, so that tests
 * can preset inputs and look at what was done. Values live in a map by index, and writes, reports
 * and events are appended to lists; all of them are static and shared by every test in the
 * process. A test therefore resets first, then presets values or failures, runs the code and
 * checks the records. Service calls and snapshots take one common lock, while the plain accessors,
 * the setters and the reset do not, so those belong where no other thread is running.
 */
#include "ProcessDataServicesFake.h"

#include <cstring>
#include <mutex>

#include "adapter/OHardware.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"

namespace {

// Gives each service a distinct address that is not null. The functions here ignore the handle
// they are passed or hand it on, so nothing is ever read through it.
int handles[3];

// One lock guards the map and all three lists. It is not recursive, so a function that holds it
// must not call another one that takes it.
std::mutex& parameterLock() {
    static std::mutex lock;
    return lock;
}

// Checks in a fixed order: unknown index (12), then the preset failure, then a size that does not
// match (3). Reading two bytes from a value set with fakeSetU8 gives 3. The buffer is left
// untouched unless the result is 0.
int read(std::uint16_t index, void* buffer, std::uint16_t length) {
    std::lock_guard<std::mutex> lock(parameterLock());
    auto it = fakeParameters().find(index);
    if (it == fakeParameters().end()) {
        return 12;  // unknown index
    }
    if (it->second.result != 0) {
        return it->second.result;
    }
    if (length != it->second.bytes.size()) {
        return 3;
    }
    std::memcpy(buffer, it->second.bytes.data(), length);
    return 0;
}

}  // namespace

std::vector<FakeReport>& fakeReports() {
    static std::vector<FakeReport> reports;
    return reports;
}

std::vector<FakeEvent>& fakeEvents() {
    static std::vector<FakeEvent> events;
    return events;
}

std::map<std::uint16_t, FakeParameter>& fakeParameters() {
    static std::map<std::uint16_t, FakeParameter> parameters;
    return parameters;
}

std::vector<FakeReport> fakeReportsSnapshot() {
    std::lock_guard<std::mutex> lock(parameterLock());
    return fakeReports();
}

std::vector<FakeEvent> fakeEventsSnapshot() {
    std::lock_guard<std::mutex> lock(parameterLock());
    return fakeEvents();
}

// Leaves the parameters as they are, so a test can drop the records of its setup and count only
// what follows.
void fakeClearRecords() {
    std::lock_guard<std::mutex> lock(parameterLock());
    fakeWrites().clear();
    fakeReports().clear();
    fakeEvents().clear();
}

// Replaces the whole entry, which also ends a failure set earlier for the index.
void fakeSetU8(std::uint16_t index, std::uint8_t value) { fakeParameters()[index] = FakeParameter{0, {value}}; }

void fakeSetU16(std::uint16_t index, std::uint16_t value) {
    FakeParameter parameter{0, std::vector<std::uint8_t>(sizeof value)};
    std::memcpy(parameter.bytes.data(), &value, sizeof value);
    fakeParameters()[index] = parameter;
}

// Keeps the stored bytes and creates an entry if there is none. The result applies to reads and to
// the normal write until it is set to 0 or the entry is replaced.
void fakeFail(std::uint16_t index, int result) { fakeParameters()[index].result = result; }

// Also removes presets and failures, so it must come before them. Whether writes are recorded is
// not reset.
void fakeServicesReset(int moduleCount) {
    fakeWrites().clear();
    fakeReports().clear();
    fakeEvents().clear();
    fakeParameters().clear();
    fakeSetU8(5112, static_cast<std::uint8_t>(moduleCount));
    fakeSetU16(5103, 0);
    fakeSetU16(5104, 0);
}

void OHardware_init(void) {}

CErrorHandler* CErrorHandler_getInstance(void) { return reinterpret_cast<CErrorHandler*>(&handles[0]); }

int CErrorHandler_reportError(CErrorHandler*, ErrorClass errorClass, std::uint32_t errorNumber, std::uint32_t value,
                              std::uint32_t source) {
    std::lock_guard<std::mutex> lock(parameterLock());
    fakeReports().push_back(FakeReport{errorClass, errorNumber, value, source});
    return 0;
}

int CUtil_reportParameterAccessError(int result, CErrorHandler* errorHandler) {
    // Takes no lock here, because the call does so itself. The failed result ends up as the
    // source: 12 is recorded as a warning with value 1 and source 12.
    return CErrorHandler_reportError(errorHandler, kErrorClassWarning, kErrorSoftwareFault, 1,
                                     static_cast<std::uint32_t>(result));
}

CLoggingManager* CLoggingManager_getInstance(void) { return reinterpret_cast<CLoggingManager*>(&handles[1]); }

void CLoggingManager_logEvent(CLoggingManager*, std::uint32_t code, std::int32_t value1, std::int32_t value2) {
    std::lock_guard<std::mutex> lock(parameterLock());
    fakeEvents().push_back(FakeEvent{code, value1, value2});
}

CParameterManager* CParameterManager_getInstance(void) { return reinterpret_cast<CParameterManager*>(&handles[2]); }

int CParameterManager_getValue(CParameterManager*, std::uint16_t index, std::uint8_t, void* buffer,
                               std::uint16_t length) {
    // The element number is ignored: each index holds a single value.
    return read(index, buffer, length);
}

int CParameterManager_getValueInternal(CParameterManager*, std::uint16_t index, std::uint8_t, void* buffer,
                                       std::uint16_t length) {
    return read(index, buffer, length);
}

bool& fakeWritesRecorded() {
    static bool recorded = true;
    return recorded;
}

std::vector<FakeWrite>& fakeWrites() {
    static std::vector<FakeWrite> writes;
    return writes;
}

std::vector<FakeWrite> fakeWritesSnapshot() {
    std::lock_guard<std::mutex> lock(parameterLock());
    return fakeWrites();
}

// An index without an entry gives result 12, as a read would, and creates nothing.
FakeParameter fakeParameterSnapshot(std::uint16_t index) {
    std::lock_guard<std::mutex> lock(parameterLock());
    auto it = fakeParameters().find(index);
    return it == fakeParameters().end() ? FakeParameter{12, {}} : it->second;
}

// A write is recorded; it fails with the result a test set for the index,
// else the value is kept for later reads. No parameter has observers.
int CParameterManager_setValue(CParameterManager*, std::uint16_t index, std::uint8_t, const void* data,
                               std::uint16_t length) {
    std::lock_guard<std::mutex> lock(parameterLock());
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (fakeWritesRecorded()) {
        // Recorded before the failure check, so a refused write still counts as an attempt.
        fakeWrites().push_back(FakeWrite{index, std::vector<std::uint8_t>(bytes, bytes + length), false});
    }
    FakeParameter& parameter = fakeParameters()[index];
    if (parameter.result != 0) {
        return parameter.result;
    }
    // The length written becomes the size that later reads must ask for.
    parameter.bytes.assign(bytes, bytes + length);
    return 0;
}

int CParameterManager_setValueInternal(CParameterManager*, std::uint16_t index, std::uint8_t, const void* data,
                                       std::uint16_t length) {
    std::lock_guard<std::mutex> lock(parameterLock());
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (fakeWritesRecorded()) {
        fakeWrites().push_back(FakeWrite{index, std::vector<std::uint8_t>(bytes, bytes + length), true});
    }
    // Stores the value even when a failure is set for the index, but leaves that failure in place,
    // so later reads still return it.
    fakeParameters()[index].bytes.assign(bytes, bytes + length);
    return 0;
}

int CParameterManager_getDataType(CParameterManager*, std::uint16_t) { return 0; }

int CParameterManager_addPostWriteObserver(CParameterManager*, std::uint16_t, void*, ParamObserverCallback) {
    // Accepts the observer without keeping it. No write calls back, so tests that need the
    // reaction to a parameter call the callback themselves.
    return 0;
}

int CParameterManager_removePostWriteObserver(CParameterManager*, std::uint16_t, void*, ParamObserverCallback) {
    return 1;
}

// Withdrawals are recorded as reports of class -1.
int CErrorHandler_unreportError(CErrorHandler*, ErrorClass, std::uint32_t errorNumber, std::uint32_t value,
                                std::uint32_t source) {
    std::lock_guard<std::mutex> lock(parameterLock());
    fakeReports().push_back(FakeReport{-1, errorNumber, value, source});
    return 0;
}
