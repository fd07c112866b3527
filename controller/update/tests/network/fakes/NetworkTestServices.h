#ifndef NETWORK_TEST_SERVICES_H
#define NETWORK_TEST_SERVICES_H

// Stand-ins of the error handler and the logging manager for the network
// manager's tests (they record every report, withdrawal and event), the
// parameter manager the singleton getter hands out, and a dictionary with the
// identity parameters, the member table (40-53) and the software update's
// parameters (15, 26, 27, 30-38).

#include <cstdint>
#include <mutex>
#include <vector>

#include "model/ModelServices.h"

struct CParameterManager;

struct RecordedError {
    ErrorClass errorClass;
    std::uint32_t number;
    std::uint32_t value;
    std::uint32_t source;
    bool withdrawn;
    bool operator==(const RecordedError& o) const {
        return errorClass == o.errorClass && number == o.number && value == o.value && source == o.source &&
               withdrawn == o.withdrawn;
    }
};

struct RecordedEvent {
    std::uint32_t code;
    std::int32_t value;
};

struct NetworkRecorder {
    std::mutex lock;
    std::vector<RecordedError> errors;
    std::vector<RecordedEvent> events;
    void clear();
    std::vector<RecordedError> errorLog();
    std::vector<std::uint32_t> eventCodes();
    bool hasError(const RecordedError& error);
};

NetworkRecorder& networkRecorder();

// The parameter manager CParameterManager_getInstance answers (set by the test).
void networkTestSetParameterManager(CParameterManager* manager);
// Destroys the parameters the dictionary made.
void networkTestDestroyParameters();

#endif
