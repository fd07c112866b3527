#ifndef PLATFORM_UPDATER_SERVICES_H
#define PLATFORM_UPDATER_SERVICES_H

// Stand-ins of the error handler and the logging manager for the update
// manager's tests: both write into one recorder, in the order they were
// called, so that a test sees error reports and event-history entries as
// one sequence. And the test program's dictionary: the identity (1: 0x96,
// 2: 4711; 396 version 7, 5 build 77, 11 hardware 2), the integration level
// and the update parameters 21 to 38.

#include <cstdint>
#include <mutex>
#include <ostream>
#include <vector>

struct CParameterManager;

// One report ('E': error number, class, value, source) or event-history
// entry ('L': code, the two values; class 0).
struct PlatformUpdaterRecord {
    char kind;
    std::uint32_t number;
    std::int32_t errorClass;
    std::int64_t value;
    std::int64_t source;
    bool operator==(const PlatformUpdaterRecord& o) const {
        return kind == o.kind && number == o.number && errorClass == o.errorClass && value == o.value &&
               source == o.source;
    }
};
std::ostream& operator<<(std::ostream& out, const PlatformUpdaterRecord& record);

// An alarm report with value and source 0, as most of the manager's.
PlatformUpdaterRecord platformAlarm(std::uint32_t number, std::int64_t value = 0, std::int64_t source = 0);
// An event-history entry with its values.
PlatformUpdaterRecord platformLog(std::uint32_t code, std::int64_t value2 = 0);

struct PlatformUpdaterRecorder {
    std::mutex lock;
    std::vector<PlatformUpdaterRecord> records;
    void clear();
    std::vector<PlatformUpdaterRecord> list();
};
PlatformUpdaterRecorder& platformUpdaterRecorder();

// The parameter manager the getter answers (null: none).
void platformUpdaterSetParameters(CParameterManager* manager);
// Destroys the parameters the dictionary made.
void platformUpdaterDestroyParameters();

#endif
