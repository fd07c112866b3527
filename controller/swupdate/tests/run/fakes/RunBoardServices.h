#ifndef RUN_BOARD_SERVICES_H
#define RUN_BOARD_SERVICES_H

// Stand-ins of the error handler and the logging manager for the updater's
// runs (they record every report and event), the parameter manager that the
// singleton getter hands out, and a dictionary with the identity parameters
// and the software update's parameters (15, 21-27, 30-38).

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "model/ModelServices.h"

struct CParameterManager;

struct RunReport {
    ErrorClass errorClass;
    std::uint32_t number;
    std::uint32_t value;
    std::uint32_t source;
    bool operator==(const RunReport& o) const {
        return errorClass == o.errorClass && number == o.number && value == o.value && source == o.source;
    }
};

struct RunRecorder {
    std::mutex lock;
    std::vector<RunReport> reports;
    std::vector<std::pair<std::uint32_t, std::int32_t>> events;  // code, second value
    void clear();
    std::vector<RunReport> reportList();
    std::vector<std::uint32_t> numbers();
    std::vector<std::pair<std::uint32_t, std::int32_t>> eventList();
    bool has(const RunReport& report);
};

RunRecorder& runRecorder();

// The parameter manager CParameterManager_getInstance answers (set by the test).
void runBoardSetParameterManager(CParameterManager* manager);
// Destroys the parameters the dictionary made.
void runBoardDestroyParameters();

#endif
