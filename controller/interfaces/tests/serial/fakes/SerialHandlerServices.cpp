/*
 * Supplies the serial handler tests with a small parameter dictionary, recording parts and an
 * error handler that only collects reports. The dictionary source is installed during static
 * initialization and later builds its parameters from a row table. The handler reaches the parts
 * through a function table whose context is the test's SerialPartsRecorder, and these functions
 * store what they see under the recorder's mutex. Reports go to a separate global list with its
 * own mutex, so tests clear it before each run.
 */
#include "fakes/SerialHandlerServices.h"

#include <cstdio>
#include <cstring>

#include "base/CDataType.h"
#include "model/CFileSegment.h"
#include "model/CParameter.h"
#include "model/CParameterDictionary.h"
#include "model/CParameterManager.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"

namespace {

std::mutex g_errorsMutex;
std::vector<ReportedError> g_errors;
// The parameters that the manager accepted, kept for destroyTestDictionary. g_errorsMutex does not
// cover this list.
std::vector<CParameter*> g_parameters;

// Values are kept as text and parsed by the row's type in build, so one table can hold numbers and
// vectors.
struct Row {
    std::uint16_t index;
    const char* name;
    int type;
    const char* minimum;  // null: no limits
    const char* maximum;
    const char* defaultValue;
};

// The limits are only the outer range: 14400 lies within 9600 to 115200, so the tests that expect
// it to be refused rely on the handler's write checks.
const Row kRows[] = {
    {550, "KM09_SERVICE_IFC_SETTING", VECTOR, nullptr, nullptr, "RS232:flex"},
    {551, "KM09_SERVICE_IFC_FIXBAUDRATE", UINT32, "9600", "115200", "115200"},
    {552, "KM09_SERVICE_IFC_SLAVEADDRESS", UINT8, "2", "127", "2"},
    {553, "KM09_SERVICE_IFC_MAXSLAVEADDRESS", UINT8, "2", "127", "2"},
    {554, "KM09_CUSTOMER_IFC_SETTING", VECTOR, nullptr, nullptr, "RS232:flex"},
    {555, "KM09_CUSTOMER_IFC_FIXBAUDRATE", UINT32, "9600", "115200", "115200"},
    {556, "KM09_CUSTOMER_IFC_SLAVEADDRESS", UINT8, "2", "127", "2"},
    {557, "KM09_CUSTOMER_IFC_MAXSLAVEADDRESS", UINT8, "2", "127", "2"},
    {570, "KM09_LOG_SerialServiceIfc", UINT8, "0", "1", "1"},
    {571, "KM09_LOG_SerialCustomerIfc", UINT8, "0", "1", "1"},
    {573, "KM09_LOG_BusLogFilesize", UINT32, "1000", "100000", "1000"},
};

// Returns a complete parameter or null; a failure in any step destroys the half-built one. Each
// step runs only if the ones before it succeeded.
CParameter* build(const Row& row) {
    CParameter* parameter = CParameter_Create(row.index, row.type, 1);
    if (parameter == nullptr) {
        return nullptr;
    }
    // The number of limits announced to setAttributes must match the addLimit calls that follow,
    // minimum first and then maximum.
    const int limits = row.minimum != nullptr ? 2 : 0;
    std::uint8_t literal[kVectorSize] = {};
    const std::uint16_t size = CParameter_getElementSize(parameter);
    bool good = CParameter_setAttributes(parameter, row.name, eConfigurationParameter, 1, 1, nullptr, 0, limits, 0,
                                         0, 1, 0, 1) == 0;
    if (good && limits == 2) {
        good = CDataType_parseLiteral(row.type, row.minimum, literal) == 0 &&
               CParameter_addLimit(parameter, literal, size) == 0 &&
               CDataType_parseLiteral(row.type, row.maximum, literal) == 0 &&
               CParameter_addLimit(parameter, literal, size) == 0;
    }
    // The buffer still holds the maximum from the limit step, for example 127 for row 552, and
    // must not leak into the default.
    std::memset(literal, 0, sizeof literal);
    good = good && CDataType_parseLiteral(row.type, row.defaultValue, literal) == 0 &&
           CParameter_setDefault(parameter, literal, size) == 0 && CParameter_isIncomplete(parameter) == 0;
    if (!good) {
        std::printf("serial test dictionary: row %u incomplete\n", row.index);
        CParameter_Destroy(parameter);
        return nullptr;
    }
    return parameter;
}

SerialPartsRecorder* recorderOf(void* context) { return static_cast<SerialPartsRecorder*>(context); }

std::uint8_t registerInterface(void* context, const char* name, int) {
    SerialPartsRecorder* me = recorderOf(context);
    std::lock_guard<std::mutex> lock(me->mutex);
    me->registered.push_back(name);
    return me->nextId++;
}

// The recorder owns the interface, and the handler gets only its table. Interfaces are stored in
// order of creation, so tests that index them by port must start interface 0 first.
IServiceInterface* createServiceInterface(void* context, std::int32_t, const char*, std::uint8_t) {
    SerialPartsRecorder* me = recorderOf(context);
    std::lock_guard<std::mutex> lock(me->mutex);
    if (me->refuseServiceInterface) {
        return nullptr;
    }
    me->interfaces.push_back(std::make_unique<RecordingServiceInterface>());
    return me->interfaces.back()->table();
}

void* createBusLogger(void* context, const char* path) {
    SerialPartsRecorder* me = recorderOf(context);
    std::lock_guard<std::mutex> lock(me->mutex);
    if (me->refuseBusLogger) {
        return nullptr;
    }
    // Held by unique_ptr so that the raw pointer given to the handler stays valid when the vector
    // grows.
    me->loggers.push_back(std::make_unique<FakeBusLogger>());
    me->loggers.back()->path = path;
    return me->loggers.back().get();
}

// The call is counted even when it is refused. A logger already running keeps its limit and lines:
// a call with 5000 while it logs with 1000 changes nothing. Only a start from the stopped state
// takes the new limit and empties the lines.
int setLogging(void* context, void* logger, std::uint32_t sizeLimit) {
    SerialPartsRecorder* me = recorderOf(context);
    std::lock_guard<std::mutex> lock(me->mutex);
    auto* log = static_cast<FakeBusLogger*>(logger);
    ++log->setLoggingCalls;
    if (me->setLoggingResult != 0) {
        return me->setLoggingResult;
    }
    if (!log->logging) {
        log->logging = true;
        log->sizeLimit = sizeLimit;
        log->lines.clear();
    }
    return 0;
}

// The lines stay, so a test can still read them after the switch is off.
int stopLogging(void* context, void* logger) {
    std::lock_guard<std::mutex> lock(recorderOf(context)->mutex);
    static_cast<FakeBusLogger*>(logger)->logging = false;
    return 0;
}

int logData(void* context, void* logger, const std::uint8_t* bytes, std::uint16_t count, std::int32_t direction) {
    std::lock_guard<std::mutex> lock(recorderOf(context)->mutex);
    auto* log = static_cast<FakeBusLogger*>(logger);
    if (!log->logging) {
        return 0;
    }
    std::string line = direction == kBusLogIn ? "in :" : direction == kBusLogOut ? "out:" : "?:";
    // Room for a space, two hex digits and the terminator. A single outgoing byte 0x06 gives the
    // line "out: 06".
    char digits[4];
    for (std::uint16_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, " %02x", bytes[i]);
        line += digits;
    }
    log->lines.push_back(line);
    return 0;
}

}  // namespace

// The table carries this object's address as context, so the recorder must stay in place for as
// long as the handler uses the table.
SerialPartsRecorder::SerialPartsRecorder()
    : table_{this, registerInterface, createServiceInterface, createBusLogger, setLogging, stopLogging, logData, nullptr, nullptr} {}

FakeBusLogger* SerialPartsRecorder::logger(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& log : loggers) {
        if (log->path == path) {
            return log.get();
        }
    }
    return nullptr;
}

std::vector<std::string> SerialPartsRecorder::linesOf(const std::string& path) {
    // logger() takes the same non-recursive mutex, so it has to return before the lock below is
    // taken; the other order would deadlock.
    FakeBusLogger* log = logger(path);
    std::lock_guard<std::mutex> lock(mutex);
    return log == nullptr ? std::vector<std::string>{} : log->lines;
}

// Returns a copy, so a test can go through it while other threads go on reporting.
std::vector<ReportedError> reportedErrors() {
    std::lock_guard<std::mutex> lock(g_errorsMutex);
    return g_errors;
}

std::vector<std::uint32_t> reportedNumbers() {
    std::vector<std::uint32_t> numbers;
    for (const ReportedError& error : reportedErrors()) {
        numbers.push_back(error.number);
    }
    return numbers;
}

void clearReportedErrors() {
    std::lock_guard<std::mutex> lock(g_errorsMutex);
    g_errors.clear();
}

// Called after the manager is destroyed, since the manager's parameters are the ones freed here.
// Emptying the list keeps the next test from destroying them again.
void destroyTestDictionary() {
    for (CParameter* parameter : g_parameters) {
        CParameter_Destroy(parameter);
    }
    g_parameters.clear();
}

static std::uint16_t createTestParameters(CParameterManager* manager) {
    std::uint16_t count = 0;
    for (const Row& row : kRows) {
        CParameter* parameter = build(row);
        // Only accepted parameters are listed and counted, so the returned count can be smaller
        // than the table.
        if (parameter != nullptr && CParameterManager_addParameter(manager, row.index, parameter) == 0) {
            g_parameters.push_back(parameter);
            ++count;
        }
    }
    return count;
}

// The dictionary of this program, installed when it starts.
static const ParameterDictionarySource kTestDictionary = {createTestParameters};
[[maybe_unused]] static const bool kTestDictionaryInstalled =
    (CParameterDictionary_setSource(&kTestDictionary), true);

// --- the error handler and logging manager as the handler and the parameter manager see them ---

CErrorHandler* CErrorHandler_getInstance(void) { return reinterpret_cast<CErrorHandler*>(&g_errors); }

// Keeps every report in order, repeated ones included, so tests can compare the exact sequence of
// numbers.
int CErrorHandler_reportError(CErrorHandler*, ErrorClass errorClass, std::uint32_t errorNumber, std::uint32_t value,
                              std::uint32_t source) {
    std::lock_guard<std::mutex> lock(g_errorsMutex);
    g_errors.push_back({errorClass, errorNumber, value, source});
    return 0;
}

// Leaves the list as it is: a withdrawn error still shows in reportedErrors.
int CErrorHandler_unreportError(CErrorHandler*, ErrorClass, std::uint32_t, std::uint32_t, std::uint32_t) {
    return 0;
}

// What the customer protocol (linked with the interface manager's start) asks of it.
ErrorCounters CErrorHandler_getErrorCounters(CErrorHandler*) { return ErrorCounters{0, 0, 0, NoActiveReport}; }

int CErrorHandler_resetErrors(CErrorHandler*) { return 0; }
