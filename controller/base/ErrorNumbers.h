#ifndef ERROR_NUMBERS_H
#define ERROR_NUMBERS_H

// The controller's error numbers, one name each, from the rows of
// ErrorCatalog.def, and the catalogue itself for the error handler's
// definition table and for checks. The numbers that only ctrl_platform knows
// get their names here too, and so do the numbers only test aids report;
// neither are rows of the catalogue.

#include <cstddef>
#include <cstdint>

#define KM_ERROR(number, name, errorClass, unreport) constexpr std::uint32_t name = number;
#define KM_PLATFORM_ERROR KM_ERROR
#define KM_TEST_ERROR KM_ERROR
#include "base/ErrorCatalog.def"
#undef KM_TEST_ERROR
#undef KM_PLATFORM_ERROR
#undef KM_ERROR

// Class column of a row.
enum ErrorCatalogClass {
    eErrorCatalogAlarm,
    eErrorCatalogWarning,
    eErrorCatalogInformation,
    eErrorCatalogVaries,  // reported with more than one class
    eErrorCatalogNone     // not reported by this tree yet
};

// One row of the catalogue.
struct ErrorCatalogRow {
    std::uint32_t number;
    const char* name;
    ErrorCatalogClass errorClass;
    bool needsUnreport;  // stays active until withdrawn and reset
};

// Rows of the catalogue.
constexpr std::size_t kErrorCatalogRows = 0
#define KM_ERROR(number, name, errorClass, unreport) +1
#include "base/ErrorCatalog.def"
#undef KM_ERROR
    ;

// The rows in catalogue order (ascending numbers).
const ErrorCatalogRow* errorCatalog(std::size_t* count);

#endif
