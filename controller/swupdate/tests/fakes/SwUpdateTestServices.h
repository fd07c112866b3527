#ifndef SW_UPDATE_TEST_SERVICES_H
#define SW_UPDATE_TEST_SERVICES_H

// Stand-in of the error handler for the program update's tests (it records
// every report), and the test program's dictionary.

#include <cstdint>
#include <mutex>
#include <vector>

#include "model/ModelServices.h"

struct ReportedError {
    ErrorClass errorClass;
    std::uint32_t number;
    std::uint32_t value;
    std::uint32_t source;
    bool operator==(const ReportedError& o) const {
        return errorClass == o.errorClass && number == o.number && value == o.value && source == o.source;
    }
};

struct ErrorRecorder {
    std::mutex lock;
    std::vector<ReportedError> errors;
    void clear() {
        std::lock_guard<std::mutex> guard(lock);
        errors.clear();
    }
    std::vector<ReportedError> list() {
        std::lock_guard<std::mutex> guard(lock);
        return errors;
    }
};

ErrorRecorder& errorRecorder();

// The dictionary of the test program holds the identity parameters 1 and 2
// (0x96, 4711) and the update source parameters 23 to 25; this destroys the parameters it made.
void swUpdateTestDestroyParameters();

#endif
