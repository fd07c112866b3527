#include "fakes/NetworkTestServices.h"

#include <atomic>

#include "model/CParameter.h"
#include "model/CParameterDictionary.h"
#include "model/CParameterManager.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"
#include "testsupport/dictionary/TestDictionary.h"

namespace {

using TS = TestSegment;

std::atomic<CParameterManager*> gParameters{nullptr};

std::vector<CParameter*>& madeParameters() {
    static std::vector<CParameter*> made;
    return made;
}

std::vector<TestDictionaryRow> networkDictionary() {
    // index, name, type, count, segment, kind, read, write, min, max, default
    return {
        {1, "DEVICETYPEZQ", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {2, "PRODUCTCODE", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "4711"},
        {3, "SERIALNUMBER", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "123456"},
        {5, "BUILDNUMBER_APPL", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "77"},
        {7, "DEVICETYPE", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0x00030191"},
        {8, "DEVICENAME", VECTOR, 1, TS::None, eResult, 1, 6, nullptr, nullptr, "KM09 test master"},
        {9, "VENDORID", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0x0000029A"},
        {10, "REVISIONNUMBER", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "3"},
        {11, "HARDWAREVERSION", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "2"},
        {396, "SOFTWAREVERSION", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0x01020304"},
        {40, "SYSCAN_NUMBER_OF_MEMBERS", UINT8, 1, TS::None, eResult, 1, 6, "0", "255", "0"},
        {41, "SYSCAN_NODEID", UINT8, 127, TS::None, eResult, 1, 6, "0", "255", "0"},
        {42, "SYSCAN_DEVICETYPE", UINT32, 127, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {43, "SYSCAN_DEVICETYPEZQ", UINT32, 127, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {44, "SYSCAN_PRODUCTCODE", UINT32, 127, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {45, "SYSCAN_REVISIONNUMBER", UINT32, 127, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {46, "SYSCAN_SERIALNUMBER", UINT32, 127, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {47, "SYSCAN_VENDORID", UINT32, 127, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {48, "SYSCAN_SOFTWAREVERSION", UINT32, 127, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {49, "SYSCAN_BUILDNUMBER", UINT32, 127, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {50, "SYSCAN_HARDWAREVERSION", UINT32, 127, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {51, "SYSCAN_NODESTATE", UINT8, 127, TS::None, eResult, 1, 6, "0", "255", "0"},
        {52, "SYSCAN_TASKSTATE", UINT8, 1, TS::None, eResult, 1, 6, "0", "255", "0"},
        {53, "SYSCAN_REAL_NODESTATE", UINT8, 127, TS::None, eResult, 1, 6, "0", "255", "0"},
        // the software update's parameters
        {15, "INTEGRATIONLEVEL", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {26, "KM09_TOTAL_AMOUNT_FOR_DOWNLOAD", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {27, "KM09_CURRENT_AMOUNT_FOR_DOWNLOAD", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {30, "KM09_COMPONENT_COUNT", UINT8, 1, TS::None, eResult, 1, 6, "0", "255", "0"},
        {31, "KM09_COMPONENT_DEVICETYPEZQ", UINT32, 200, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {32, "KM09_COMPONENT_PRODUCTCODE", UINT32, 200, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {33, "KM09_COMPONENT_ACT_SWVERSION", UINT32, 200, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {34, "KM09_COMPONENT_NEW_SWVERSION", UINT32, 200, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {35, "KM09_COMPONENT_UPDATEINDICATION", UINT8, 200, TS::None, eSetPoint, 1, 3, "0", "1", "0"},
        {36, "KM09_COMPONENT_ACT_BUILDNUMBER", UINT32, 200, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {37, "KM09_COMPONENT_HWVERSION", UINT32, 200, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {38, "KM09_COMPONENT_BOOTLOADER_ACTIVE", UINT8, 200, TS::None, eResult, 1, 6, "0", "1", "0"},
    };
}

NetworkRecorder* recorderOf(void* handle) { return static_cast<NetworkRecorder*>(handle); }

}  // namespace

void NetworkRecorder::clear() {
    std::lock_guard<std::mutex> guard(lock);
    errors.clear();
    events.clear();
}

std::vector<RecordedError> NetworkRecorder::errorLog() {
    std::lock_guard<std::mutex> guard(lock);
    return errors;
}

std::vector<std::uint32_t> NetworkRecorder::eventCodes() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::uint32_t> codes;
    for (const RecordedEvent& event : events) {
        codes.push_back(event.code);
    }
    return codes;
}

bool NetworkRecorder::hasError(const RecordedError& error) {
    std::lock_guard<std::mutex> guard(lock);
    for (const RecordedError& e : errors) {
        if (e == error) {
            return true;
        }
    }
    return false;
}

NetworkRecorder& networkRecorder() {
    static NetworkRecorder recorder;
    return recorder;
}

void networkTestSetParameterManager(CParameterManager* manager) { gParameters.store(manager); }

void networkTestDestroyParameters() {
    for (CParameter* parameter : madeParameters()) {
        CParameter_Destroy(parameter);
    }
    madeParameters().clear();
}

static std::uint16_t createTestParameters(CParameterManager* manager) {
    return testDictionaryBuild(manager, networkDictionary(), &madeParameters());
}

// The dictionary of this program, installed when it starts.
static const ParameterDictionarySource kTestDictionary = {createTestParameters};
[[maybe_unused]] static const bool kTestDictionaryInstalled =
    (CParameterDictionary_setSource(&kTestDictionary), true);

CParameterManager* CParameterManager_getInstance(void) { return gParameters.load(); }

CErrorHandler* CErrorHandler_getInstance(void) { return reinterpret_cast<CErrorHandler*>(&networkRecorder()); }

int CErrorHandler_reportError(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber,
                              std::uint32_t value, std::uint32_t source) {
    if (me == nullptr) {
        return 1;
    }
    NetworkRecorder* recorder = recorderOf(me);
    std::lock_guard<std::mutex> guard(recorder->lock);
    recorder->errors.push_back(RecordedError{errorClass, errorNumber, value, source, false});
    return 0;
}

int CErrorHandler_unreportError(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber,
                                std::uint32_t value, std::uint32_t source) {
    if (me == nullptr) {
        return 1;
    }
    NetworkRecorder* recorder = recorderOf(me);
    std::lock_guard<std::mutex> guard(recorder->lock);
    recorder->errors.push_back(RecordedError{errorClass, errorNumber, value, source, true});
    return 0;
}

CLoggingManager* CLoggingManager_getInstance(void) { return reinterpret_cast<CLoggingManager*>(&networkRecorder()); }

void CLoggingManager_logEvent(CLoggingManager* me, std::uint32_t code, std::int32_t /*value1*/, std::int32_t value2) {
    if (me == nullptr) {
        return;
    }
    NetworkRecorder* recorder = recorderOf(me);
    std::lock_guard<std::mutex> guard(recorder->lock);
    recorder->events.push_back(RecordedEvent{code, value2});
}

void CLoggingManager_logParameterChange(CLoggingManager* /*me*/, std::int32_t /*interfaceId*/,
                                        std::int32_t /*accessLevel*/, std::uint16_t /*index*/,
                                        std::uint8_t /*subindex*/) {}
