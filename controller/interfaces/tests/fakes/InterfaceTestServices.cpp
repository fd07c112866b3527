/*
 * Builds controller parameters from a fixed table and collects reported errors, logged events and
 * parameter changes for tests to inspect. Static initialization registers a dictionary source;
 * when it is called with a manager, it builds each row, hands the parameter over and keeps the
 * pointer for later destruction. The singleton getters return one shared recorder under two handle
 * types, and the reporting functions cast the handle back, lock the recorder's mutex and append.
 */
#include "fakes/InterfaceTestServices.h"

#include <cstdio>
#include <cstring>

#include "model/CParameterDictionary.h"
#include "model/CParameterManager.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"

namespace {

// Holds only for handles from testErrorHandler or testLoggingManager, whose address really is that
// of a TestRecorder.
TestRecorder* recorderOf(void* handle) { return static_cast<TestRecorder*>(handle); }

// One parameter as plain data. Limits and default are texts that build parses according to type;
// minimum and maximum must be both null or both set, since build tests minimum alone.
struct Row {
    std::uint16_t index;
    const char* name;
    int type;
    int count;
    bool flash;
    int kind;
    AccessLevel readLevel;
    AccessLevel writeLevel;
    const char* minimum;  // null: no limits
    const char* maximum;
    const char* defaultValue;
    int alwaysNotify;
    int withoutControl;
};

// index, name, type, count, flash, kind, read, write, min, max, default, N, W
const Row kRows[] = {
    {400, "KM09_ACTIVE_INTERFACE", UINT8, 1, false, eCommand, 1, 3, "0", "255", "255", 1, 1},
    {401, "KM09_NUMBER_OF_INTERFACE", UINT8, 1, false, eResult, 1, 6, "0", "255", "0", 0, 0},
    {402, "KM09_INTERFACE_NAMES", VECTOR, 15, false, eResult, 1, 6, nullptr, nullptr, "No Interface", 0, 0},
    {403, "KM09_INTERFACE_ROLE", UINT8, 15, false, eResult, 1, 6, "0", "255", "0", 0, 0},
    {404, "KM09_INTERFACE_REFERENCE_CODE", UINT16, 15, false, eResult, 1, 6, "0", "65535", "0", 0, 0},
    {405, "KM09_INTERFACE_ACCESSCODE", UINT16, 15, false, eSetPoint, 1, 1, "0", "65535", "0", 1, 1},
    {406, "KM09_INTERFACE_USER_PASSWORD", UINT16, 1, true, eConfigurationParameter, 2, 1, "0", "65535", "0", 0, 0},
    {407, "KM09_INTERFACE_REQUESTED_ROLE", UINT8, 15, false, eSetPoint, 1, 1, "0", "255", "0", 1, 1},
    {408, "KM09_START_AS_OPERATOR", UINT8, 1, true, eConfigurationParameter, 1, 2, "0", "1", "0", 0, 0},
    {409, "KM09_ACTIVE_IFC_WATCHDOG_TIME", UINT16, 1, true, eConfigurationParameter, 1, 2, "0", "30000", "0", 0, 0},
    {410, "KM09_ROLE_OF_INTERFACE", UINT8, 1, false, eResult, 1, 6, "0", "255", "0", 0, 0},
    {411, "KM09_INTERFACEID_OF_INTERFACE", UINT8, 1, false, eResult, 1, 6, "0", "255", "0", 0, 0},
    {500, "KM09_ETH_IPADRESS", VECTOR, 1, true, eConfigurationParameter, 1, 2, nullptr, nullptr, "192.168.100.10", 0, 0},
    {501, "KM09_ETH_NETMASK", VECTOR, 1, true, eConfigurationParameter, 1, 2, nullptr, nullptr, "255.255.255.0", 0, 0},
    {502, "KM09_ETH_GATEWAY", VECTOR, 1, true, eConfigurationParameter, 1, 2, nullptr, nullptr, "192.168.100.1", 0, 0},
    {572, "KM09_LOG_EthernetIfc", UINT8, 1, true, eConfigurationParameter, 1, 2, "0", "1", "1", 0, 0},
    {573, "KM09_LOG_BusLogFilesize", UINT32, 1, true, eConfigurationParameter, 1, 2, "1000", "100000", "1000", 0, 0},
    {kTestApplicationParameter, "TEST_APPLICATION_VALUE", UINT16, 1, false, eSetPoint, 1, 1, "0", "60000", "7", 0, 0},
    {77, "KM09_RESET_ALL_ERRORS", SINT32, 1, false, eSetPoint, 1, 1, "0", "255", "0", 1, 0},
    {kTestTextParameter, "TEST_TEXT", VECTOR, 1, false, eSetPoint, 1, 1, nullptr, nullptr, "x", 0, 0},
    {kTestStampParameter, "TEST_STAMP", TIME96, 1, false, eSetPoint, 1, 1, nullptr, nullptr, "0", 0, 0},
    {kTestArrayParameter, "TEST_ARRAY", UINT8, 4, false, eSetPoint, 1, 1, "200", "10", "10", 0, 0},
    {kTestSignedParameter, "TEST_SIGNED", SINT16, 1, false, eSetPoint, 1, 1, "-500", "500", "0", 0, 0},
    {kTestSecretParameter, "TEST_LEVEL4_ONLY", UINT16, 1, false, eSetPoint, 4, 4, "0", "100", "0", 0, 0},
};

// Returns a complete parameter, which the caller then owns, or null.
CParameter* build(CParameterManager* manager, const Row& row) {
    CParameter* parameter = CParameter_Create(row.index, row.type, row.count);
    if (parameter == nullptr) {
        return nullptr;
    }
    if (row.flash) {
        CParameter_setSegment(parameter, CFileSegment_getStorageSegment(CParameterManager_getFlashSegment(manager)));
    }
    const int limits = row.minimum != nullptr ? 2 : 0;
    std::uint8_t literal[kVectorSize] = {};
    const std::uint16_t size = CParameter_getElementSize(parameter);
    // The attributes announce how many limits the addLimit calls below supply: 2 for a row with a
    // minimum, otherwise 0.
    bool good = CParameter_setAttributes(parameter, row.name, row.kind, row.readLevel, row.writeLevel, nullptr, 0,
                                         limits, 0, 0, row.withoutControl, row.alwaysNotify, 1) == 0;
    // The minimum text goes first whatever its value: the row with "200" and "10" adds 200, then
    // 10. One buffer serves both, so each limit is handed over before the next text is parsed into
    // it.
    if (good && limits == 2) {
        good = CDataType_parseLiteral(row.type, row.minimum, literal) == 0 &&
               CParameter_addLimit(parameter, literal, size) == 0 &&
               CDataType_parseLiteral(row.type, row.maximum, literal) == 0 &&
               CParameter_addLimit(parameter, literal, size) == 0;
    }
    // Zeroing keeps bytes of the maximum from remaining behind the default.
    std::memset(literal, 0, sizeof literal);
    // The chain stops at the first failure; completeness is asked last, once attributes, limits
    // and default are in place.
    good = good && CDataType_parseLiteral(row.type, row.defaultValue, literal) == 0 &&
           CParameter_setDefault(parameter, literal, size) == 0 && CParameter_isIncomplete(parameter) == 0;
    // A failed row is destroyed here because its pointer has not yet left this function; the
    // printed index identifies the row.
    if (!good) {
        std::printf("test dictionary: row %u incomplete\n", row.index);
        CParameter_Destroy(parameter);
        return nullptr;
    }
    return parameter;
}

}  // namespace

// Returns a copy made under the lock, so a test can walk through it while other threads go on
// reporting.
std::vector<RecordedError> TestRecorder::errorLog() {
    std::lock_guard<std::mutex> lock(mutex);
    return errors;
}

std::vector<RecordedEvent> TestRecorder::eventLog() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
}

void TestRecorder::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    errors.clear();
    events.clear();
    changes.clear();
}

// A function-local static is created on first use, so the recorder exists even if a getter is
// called during static initialization, and its address stays the same for all handles.
TestRecorder& testRecorder() {
    static TestRecorder recorder;
    return recorder;
}

// The result is an address to pass around, not a real CErrorHandler: reading fields through it
// would interpret the recorder's memory.
CErrorHandler* testErrorHandler() { return reinterpret_cast<CErrorHandler*>(&testRecorder()); }
CLoggingManager* testLoggingManager() { return reinterpret_cast<CLoggingManager*>(&testRecorder()); }

std::vector<CParameter*>& testDictionaryParameters() {
    static std::vector<CParameter*> parameters;
    return parameters;
}

// Clearing the list keeps a second call from destroying the same parameters again. Whoever still
// holds these pointers, such as the manager they were added to, must not use them afterwards.
void testDictionaryDestroyParameters() {
    for (CParameter* parameter : testDictionaryParameters()) {
        CParameter_Destroy(parameter);
    }
    testDictionaryParameters().clear();
}

// A row that cannot be built is skipped and not counted, while the rows after it are still
// created.
static std::uint16_t createTestParameters(CParameterManager* manager) {
    std::uint16_t count = 0;
    for (const Row& row : kRows) {
        CParameter* parameter = build(manager, row);
        if (parameter != nullptr) {
            CParameterManager_addParameter(manager, row.index, parameter);
            testDictionaryParameters().push_back(parameter);
            ++count;
        }
    }
    return count;
}

// The dictionary of this program, installed when it starts.
static const ParameterDictionarySource kTestDictionary = {createTestParameters};
// The comma expression calls the setter for its side effect and yields true, so initializing this
// constant performs the installation. The source has static storage, so the registered pointer
// stays valid.
[[maybe_unused]] static const bool kTestDictionaryInstalled =
    (CParameterDictionary_setSource(&kTestDictionary), true);

CErrorHandler* CErrorHandler_getInstance(void) { return testErrorHandler(); }

int CErrorHandler_reportError(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber,
                              std::uint32_t value, std::uint32_t source) {
    if (me == nullptr) {
        return 1;
    }
    TestRecorder* recorder = recorderOf(me);
    std::lock_guard<std::mutex> lock(recorder->mutex);
    recorder->errors.push_back(RecordedError{errorClass, errorNumber, value, source, false});
    return 0;
}

// A withdrawal is appended and does not remove the earlier report: reporting and then withdrawing
// one error leaves two entries, with withdrawn false and then true.
int CErrorHandler_unreportError(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber,
                                std::uint32_t value, std::uint32_t source) {
    if (me == nullptr) {
        return 1;
    }
    TestRecorder* recorder = recorderOf(me);
    std::lock_guard<std::mutex> lock(recorder->mutex);
    recorder->errors.push_back(RecordedError{errorClass, errorNumber, value, source, true});
    return 0;
}

CLoggingManager* CLoggingManager_getInstance(void) { return testLoggingManager(); }

void CLoggingManager_logEvent(CLoggingManager* me, std::uint32_t code, std::int32_t value1, std::int32_t value2) {
    if (me == nullptr) {
        return;
    }
    TestRecorder* recorder = recorderOf(me);
    std::lock_guard<std::mutex> lock(recorder->mutex);
    recorder->events.push_back(RecordedEvent{code, value1, value2});
}

// The recorder has no copying getter for changes, so a reader must hold the mutex itself while
// other threads may log.
void CLoggingManager_logParameterChange(CLoggingManager* me, std::int32_t interfaceId, std::int32_t accessLevel,
                                        std::uint16_t index, std::uint8_t subindex) {
    if (me == nullptr) {
        return;
    }
    TestRecorder* recorder = recorderOf(me);
    std::lock_guard<std::mutex> lock(recorder->mutex);
    recorder->changes.push_back(RecordedChange{interfaceId, accessLevel, index, subindex});
}
