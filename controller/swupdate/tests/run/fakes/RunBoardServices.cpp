#include "fakes/RunBoardServices.h"

#include <atomic>

#include "model/CParameter.h"
#include "model/CParameterDictionary.h"
#include "model/CParameterManager.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"
#include "testsupport/dictionary/TestDictionary.h"

namespace {

using TS = TestSegment;

std::atomic<CParameterManager*> gRunParameters{nullptr};

std::vector<CParameter*>& runMadeParameters() {
    static std::vector<CParameter*> made;
    return made;
}

std::uint16_t createRunParameters(CParameterManager* manager) {
    // index, name, type, count, segment, kind, read, write, min, max, default[, always notify]
    const std::vector<TestDictionaryRow> rows = {
        {1, "DEVICETYPEZQ", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {2, "PRODUCTCODE", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "4711"},
        {5, "BUILDNUMBER_APPL", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "77"},
        {11, "HARDWAREVERSION", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "2"},
        {396, "SOFTWAREVERSION", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0x01020304"},
        {15, "KM09_INTEGRATION_LEVEL", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {21, "KM09_SWUPDATE_CMD", UINT8, 1, TS::None, eSetPoint, 1, 1, "0", "255", "0", 1},
        {22, "KM09_SWUPDATE_STATE", UINT8, 1, TS::None, eResult, 1, 6, "0", "255", "0"},
        {23, "KM09_SWUPDATE_USBFILE", VECTOR, 1, TS::None, eResult, 1, 2, nullptr, nullptr, "System.tar.bz2"},
        {24, "KM09_SWUPDATE_TFTPFILE", VECTOR, 1, TS::None, eResult, 1, 2, nullptr, nullptr, "System.tar.bz2"},
        {25, "KM09_SWUPDATE_TFTPSERVERIP", VECTOR, 1, TS::None, eResult, 1, 2, nullptr, nullptr, "192.168.100.2"},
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
    return testDictionaryBuild(manager, rows, &runMadeParameters());
}

const ParameterDictionarySource kRunDictionary = {createRunParameters};
[[maybe_unused]] const bool kRunDictionaryInstalled = (CParameterDictionary_setSource(&kRunDictionary), true);

RunRecorder* recorderOf(void* handle) { return static_cast<RunRecorder*>(handle); }

}  // namespace

void RunRecorder::clear() {
    std::lock_guard<std::mutex> guard(lock);
    reports.clear();
    events.clear();
}

std::vector<RunReport> RunRecorder::reportList() {
    std::lock_guard<std::mutex> guard(lock);
    return reports;
}

std::vector<std::uint32_t> RunRecorder::numbers() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::uint32_t> out;
    for (const RunReport& report : reports) {
        out.push_back(report.number);
    }
    return out;
}

std::vector<std::pair<std::uint32_t, std::int32_t>> RunRecorder::eventList() {
    std::lock_guard<std::mutex> guard(lock);
    return events;
}

bool RunRecorder::has(const RunReport& report) {
    std::lock_guard<std::mutex> guard(lock);
    for (const RunReport& r : reports) {
        if (r == report) {
            return true;
        }
    }
    return false;
}

RunRecorder& runRecorder() {
    static RunRecorder recorder;
    return recorder;
}

void runBoardSetParameterManager(CParameterManager* manager) { gRunParameters.store(manager); }

void runBoardDestroyParameters() {
    for (CParameter* parameter : runMadeParameters()) {
        CParameter_Destroy(parameter);
    }
    runMadeParameters().clear();
}

CParameterManager* CParameterManager_getInstance(void) { return gRunParameters.load(); }

CErrorHandler* CErrorHandler_getInstance(void) { return reinterpret_cast<CErrorHandler*>(&runRecorder()); }

int CErrorHandler_reportError(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber,
                              std::uint32_t value, std::uint32_t source) {
    if (me == nullptr) {
        return 1;
    }
    RunRecorder* recorder = recorderOf(me);
    std::lock_guard<std::mutex> guard(recorder->lock);
    recorder->reports.push_back(RunReport{errorClass, errorNumber, value, source});
    return 0;
}

int CErrorHandler_unreportError(CErrorHandler* /*me*/, ErrorClass /*errorClass*/, std::uint32_t /*errorNumber*/,
                                std::uint32_t /*value*/, std::uint32_t /*source*/) {
    return 0;
}

CLoggingManager* CLoggingManager_getInstance(void) { return reinterpret_cast<CLoggingManager*>(&runRecorder()); }

void CLoggingManager_logEvent(CLoggingManager* me, std::uint32_t code, std::int32_t /*value1*/, std::int32_t value2) {
    if (me == nullptr) {
        return;
    }
    RunRecorder* recorder = recorderOf(me);
    std::lock_guard<std::mutex> guard(recorder->lock);
    recorder->events.emplace_back(code, value2);
}

void CLoggingManager_logParameterChange(CLoggingManager* /*me*/, std::int32_t /*interfaceId*/,
                                        std::int32_t /*accessLevel*/, std::uint16_t /*index*/,
                                        std::uint8_t /*subindex*/) {}
