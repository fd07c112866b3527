/*
 * Replaces the error handler, the logging manager and the parameter manager's getter at link time,
 * so that a test can inspect what the code under test reports. Both service getters hand out the
 * address of one shared recorder as an opaque handle, and the service functions cast it back and
 * append to its lists under its lock. The query methods return copies taken under the same lock,
 * so a test can read while other threads still record. The recorder lives as long as the program,
 * so entries stay until clear() is called.
 */
#include "testsupport/services/RecordingServices.h"

#include <atomic>

#include "model/CParameter.h"
#include "model/CParameterManager.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"

namespace {

// Atomic, so a test can set the manager while other threads call the getter.
std::atomic<CParameterManager*> gParameters{nullptr};

// Built on first use, so it is ready whatever the order of static initialisation. No lock guards
// it.
std::vector<CParameter*>& madeParameters() {
    static std::vector<CParameter*> made;
    return made;
}

// Valid only for handles that came from the two getters below, which are really the recorder's
// address.
ServiceRecorder* recorderOf(void* handle) { return static_cast<ServiceRecorder*>(handle); }

int record(void* handle, const RecordedError& error) {
    if (handle == nullptr) {
        return 1;
    }
    ServiceRecorder* recorder = recorderOf(handle);
    std::lock_guard<std::mutex> guard(recorder->lock);
    recorder->errors.push_back(error);
    return 0;
}

}  // namespace

void ServiceRecorder::clear() {
    std::lock_guard<std::mutex> guard(lock);
    errors.clear();
    events.clear();
}

std::vector<RecordedError> ServiceRecorder::errorLog() {
    std::lock_guard<std::mutex> guard(lock);
    return errors;
}

// Drops withdrawal entries but does not cancel the report they refer to: after reporting and then
// withdrawing error 7, the report of 7 is still returned.
std::vector<RecordedError> ServiceRecorder::reports() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<RecordedError> out;
    for (const RecordedError& error : errors) {
        if (!error.withdrawn) {
            out.push_back(error);
        }
    }
    return out;
}

std::vector<std::uint32_t> ServiceRecorder::reportNumbers() {
    std::vector<std::uint32_t> out;
    // reports() takes the lock itself; holding it here as well would deadlock, as the mutex is not
    // recursive.
    for (const RecordedError& error : reports()) {
        out.push_back(error.number);
    }
    return out;
}

std::vector<std::uint32_t> ServiceRecorder::eventCodes() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::uint32_t> codes;
    for (const RecordedEvent& event : events) {
        codes.push_back(event.code);
    }
    return codes;
}

std::vector<std::pair<std::uint32_t, std::int32_t>> ServiceRecorder::eventList() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::pair<std::uint32_t, std::int32_t>> out;
    for (const RecordedEvent& event : events) {
        out.emplace_back(event.code, event.value);
    }
    return out;
}

// The comparison includes the withdrawn flag, so a report does not match a search for its
// withdrawal.
bool ServiceRecorder::hasError(const RecordedError& error) {
    std::lock_guard<std::mutex> guard(lock);
    for (const RecordedError& e : errors) {
        if (e == error) {
            return true;
        }
    }
    return false;
}

ServiceRecorder& serviceRecorder() {
    static ServiceRecorder recorder;
    return recorder;
}

void recordingServicesSetParameterManager(CParameterManager* manager) { gParameters.store(manager); }

std::uint16_t recordingServicesBuildDictionary(CParameterManager* manager, const std::vector<TestDictionaryRow>& rows) {
    return testDictionaryBuild(manager, rows, &madeParameters());
}

// Clearing the list makes a second call harmless. Parameters already destroyed through
// testDestroyParameterManager must not be destroyed here too.
void recordingServicesDestroyParameters() {
    for (CParameter* parameter : madeParameters()) {
        CParameter_Destroy(parameter);
    }
    madeParameters().clear();
}

CParameterManager* CParameterManager_getInstance(void) { return gParameters.load(); }

// The pointer serves only as a handle: no CErrorHandler object lies behind it, so its members must
// not be accessed.
CErrorHandler* CErrorHandler_getInstance(void) { return reinterpret_cast<CErrorHandler*>(&serviceRecorder()); }

int CErrorHandler_reportError(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber,
                              std::uint32_t value, std::uint32_t source) {
    return record(me, RecordedError{errorClass, errorNumber, value, source, false});
}

int CErrorHandler_unreportError(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber,
                                std::uint32_t value, std::uint32_t source) {
    return record(me, RecordedError{errorClass, errorNumber, value, source, true});
}

CLoggingManager* CLoggingManager_getInstance(void) { return reinterpret_cast<CLoggingManager*>(&serviceRecorder()); }

// Only the second value is kept: code 5 with values 1 and 2 is recorded as code 5, value 2.
void CLoggingManager_logEvent(CLoggingManager* me, std::uint32_t code, std::int32_t /*value1*/, std::int32_t value2) {
    if (me == nullptr) {
        return;
    }
    ServiceRecorder* recorder = recorderOf(me);
    std::lock_guard<std::mutex> guard(recorder->lock);
    recorder->events.push_back(RecordedEvent{code, value2});
}

// Accepts parameter changes without recording them, so they appear in none of the recorder's
// lists.
void CLoggingManager_logParameterChange(CLoggingManager* /*me*/, std::int32_t /*interfaceId*/,
                                        std::int32_t /*accessLevel*/, std::uint16_t /*index*/,
                                        std::uint8_t /*subindex*/) {}
