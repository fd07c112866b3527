/*
 * Replaces the error handler, the logging manager and the parameter manager's getter at link time,
 * so the update manager runs against recorded services. Both service getters hand out the same
 * recorder under different types, and the calls cast it back and append to one list under its
 * lock, which keeps errors and events in their true order. The parameter manager is the test's
 * own, published through an atomic pointer. Its parameters come from a dictionary installed during
 * static initialisation, before a test creates a manager, and are destroyed here after that
 * manager.
 */
#include "fakes/PlatformUpdaterServices.h"

#include <atomic>

#include "model/CParameter.h"
#include "model/CParameterDictionary.h"
#include "model/CParameterManager.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"
#include "testsupport/dictionary/TestDictionary.h"

namespace {

using TS = TestSegment;

// Atomic because the test's thread sets it while the manager's task may read it. It is null until
// SetUp and again from TearDown on.
std::atomic<CParameterManager*> gPlatformUpdaterParameters{nullptr};

// Keeps the pointers to the parameters built for the current manager until
// platformUpdaterDestroyParameters frees them. As a local static it exists from the first call,
// whatever the order of static initialisation.
std::vector<CParameter*>& platformMadeParameters() {
    static std::vector<CParameter*> made;
    return made;
}

// Several defaults must agree with the tests: rows 1 and 2 hold the 0x96 and 4711 of the
// definition's header, and rows 23 and 24 name the archive that tests use without setting a name.
// Row 21 alone sets the always notify column.
std::uint16_t createPlatformUpdaterParameters(CParameterManager* manager) {
    // index, name, type, count, segment, kind, read, write, min, max, default[, always notify]
    const std::vector<TestDictionaryRow> rows = {
        {1, "DEVICETYPEZQ", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0x96"},
        {2, "PRODUCTCODE", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "4711"},
        {15, "KM09_INTEGRATION_LEVEL", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "1"},
        {21, "KM09_SWUPDATE_CMD", UINT8, 1, TS::None, eCommand, 1, 1, "0", "255", "0", 1},
        {22, "KM09_SWUPDATE_STATE", UINT8, 1, TS::None, eResult, 1, 6, "0", "255", "0"},
        {23, "KM09_SWUPDATE_USBFILE", VECTOR, 1, TS::None, eSetPoint, 1, 2, nullptr, nullptr, "System.tar.bz2"},
        {24, "KM09_SWUPDATE_TFTPFILE", VECTOR, 1, TS::None, eSetPoint, 1, 2, nullptr, nullptr, "System.tar.bz2"},
        {25, "KM09_SWUPDATE_TFTPSERVERIP", VECTOR, 1, TS::None, eSetPoint, 1, 2, nullptr, nullptr, "192.168.100.2"},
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
        {5, "BUILDNUMBER_APPL", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "77"},
        {11, "HARDWAREVERSION", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "2"},
        {396, "SOFTWAREVERSION", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "7"},
    };
    return testDictionaryBuild(manager, rows, &platformMadeParameters());
}

const ParameterDictionarySource kPlatformUpdaterDictionary = {createPlatformUpdaterParameters};
// The comma expression calls the setter and yields true, which makes the installation a side
// effect of initialising this constant. It therefore runs without any call from a test.
[[maybe_unused]] const bool kPlatformUpdaterDictionaryInstalled =
    (CParameterDictionary_setSource(&kPlatformUpdaterDictionary), true);

// Valid only for handles from the two service getters below, since those are really the recorder's
// address.
PlatformUpdaterRecorder* platformRecorderOf(void* handle) { return static_cast<PlatformUpdaterRecorder*>(handle); }

// The lock is needed because the manager's task records while the test's thread may list or clear.
void platformRecord(void* handle, const PlatformUpdaterRecord& record) {
    PlatformUpdaterRecorder* recorder = platformRecorderOf(handle);
    std::lock_guard<std::mutex> guard(recorder->lock);
    recorder->records.push_back(record);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const PlatformUpdaterRecord& record) {
    // The base set by std::hex stays on the stream, so std::dec has to follow the number.
    // Otherwise a value of 16 would be printed as 10.
    return out << record.kind << "(" << std::hex << "0x" << record.number << std::dec << " class "
               << record.errorClass << ", " << record.value << ", " << record.source << ")";
}

PlatformUpdaterRecord platformAlarm(std::uint32_t number, std::int64_t value, std::int64_t source) {
    // Builds the record that CErrorHandler_reportError would store for an alarm. The class is
    // fixed, so an expected report of another class has to be written out in full.
    return PlatformUpdaterRecord{'E', number, kErrorClassAlarm, value, source};
}

PlatformUpdaterRecord platformLog(std::uint32_t code, std::int64_t value2) {
    // The first value is fixed at 0 and value2 takes the last field, as in
    // CLoggingManager_logEvent. An expected stick source thus equals an event logged with 0 and
    // eArchiveSourceUsbStick.
    return PlatformUpdaterRecord{'L', code, 0, 0, value2};
}

void PlatformUpdaterRecorder::clear() {
    std::lock_guard<std::mutex> guard(lock);
    records.clear();
}

// Returns a copy, so the caller can compare it without holding the lock. A list followed by a
// clear takes the lock twice, and a record added in between would be lost; the task should be idle
// by then.
std::vector<PlatformUpdaterRecord> PlatformUpdaterRecorder::list() {
    std::lock_guard<std::mutex> guard(lock);
    return records;
}

PlatformUpdaterRecorder& platformUpdaterRecorder() {
    static PlatformUpdaterRecorder recorder;
    return recorder;
}

// Only the pointer is stored and the test keeps ownership. It has to be set to null before the
// manager is destroyed, or the getter would return a dangling pointer.
void platformUpdaterSetParameters(CParameterManager* manager) { gPlatformUpdaterParameters.store(manager); }

// Call it after CParameterManager_Destroy, as the fixture does, so that the manager never holds
// freed parameters.
void platformUpdaterDestroyParameters() {
    for (CParameter* parameter : platformMadeParameters()) {
        CParameter_Destroy(parameter);
    }
    // Without this the next test's teardown would destroy the same parameters a second time.
    platformMadeParameters().clear();
}

CParameterManager* CParameterManager_getInstance(void) { return gPlatformUpdaterParameters.load(); }

CErrorHandler* CErrorHandler_getInstance(void) { return reinterpret_cast<CErrorHandler*>(&platformUpdaterRecorder()); }

int CErrorHandler_reportError(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber,
                              std::uint32_t value, std::uint32_t source) {
    // A null handler gives 1 and records nothing; every recorded report gives 0.
    if (me == nullptr) {
        return 1;
    }
    platformRecord(me, PlatformUpdaterRecord{'E', errorNumber, errorClass, value, source});
    return 0;
}

int CErrorHandler_unreportError(CErrorHandler* /*me*/, ErrorClass /*errorClass*/, std::uint32_t /*errorNumber*/,
                                std::uint32_t /*value*/, std::uint32_t /*source*/) {
    // Withdrawing an error leaves no trace, so an alarm stays in the list even after it has been
    // withdrawn.
    return 0;
}

CLoggingManager* CLoggingManager_getInstance(void) {
    return reinterpret_cast<CLoggingManager*>(&platformUpdaterRecorder());
}

void CLoggingManager_logEvent(CLoggingManager* me, std::uint32_t code, std::int32_t value1, std::int32_t value2) {
    if (me != nullptr) {
        // The error class is set to 0, as events have none, and matches what platformLog builds.
        platformRecord(me, PlatformUpdaterRecord{'L', code, 0, value1, value2});
    }
}

// Left empty so that parameter changes logged here add nothing to the lists that the tests compare
// whole.
void CLoggingManager_logParameterChange(CLoggingManager* /*me*/, std::int32_t /*interfaceId*/,
                                        std::int32_t /*accessLevel*/, std::uint16_t /*index*/,
                                        std::uint8_t /*subindex*/) {}
