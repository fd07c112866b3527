/*
 * Builds the constant error table by expanding the catalogue's rows and hands out a pointer to it
 * with its length.
 */
#include "base/ErrorNumbers.h"

namespace {

// The row macro pastes k in front of the unreport column, so these names must match the words used
// there.
constexpr bool kUnreport = true;
constexpr bool kKeep = false;

const ErrorCatalogRow kRows[] = {
#define KM_ERROR(number, name, errorClass, unreport) {number, #name, eErrorCatalog##errorClass, k##unreport},
#include "base/ErrorCatalog.def"
#undef KM_ERROR
};

static_assert(sizeof(kRows) / sizeof(kRows[0]) == kErrorCatalogRows, "row count");

}  // namespace

const ErrorCatalogRow* errorCatalog(std::size_t* count) {
    if (count != nullptr) {
        *count = kErrorCatalogRows;
    }
    return kRows;
}
