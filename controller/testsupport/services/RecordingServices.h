#ifndef RECORDING_SERVICES_H
#define RECORDING_SERVICES_H

// Stand-ins of the error handler and the logging manager that record every
// report, withdrawal and event, the parameter manager that the singleton
// getter hands out, and the dictionary of the test program's own rows (made
// through the table-driven test dictionary). A program that links them
// installs its rows with recordingServicesDictionary.

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "model/ModelServices.h"
#include "testsupport/dictionary/TestDictionary.h"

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
    std::int32_t value;  // the second value
};

struct ServiceRecorder {
    std::mutex lock;
    std::vector<RecordedError> errors;  // reports and withdrawals in their order
    std::vector<RecordedEvent> events;
    void clear();
    std::vector<RecordedError> errorLog();
    std::vector<RecordedError> reports();         // without the withdrawals
    std::vector<std::uint32_t> reportNumbers();  // the numbers of reports()
    std::vector<std::uint32_t> eventCodes();
    std::vector<std::pair<std::uint32_t, std::int32_t>> eventList();  // code, second value
    bool hasError(const RecordedError& error);
};

ServiceRecorder& serviceRecorder();

// The parameter manager CParameterManager_getInstance answers (set by the test).
void recordingServicesSetParameterManager(CParameterManager* manager);
// Makes and registers the parameters of the rows (the dictionary source's
// operation of a test program).
std::uint16_t recordingServicesBuildDictionary(CParameterManager* manager, const std::vector<TestDictionaryRow>& rows);
// Destroys the parameters the dictionary made.
void recordingServicesDestroyParameters();

#endif
