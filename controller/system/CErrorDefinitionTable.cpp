/*
 * Expands a compact list of error number ranges into the handler's two parallel arrays, one row
 * per number. Each row gets the number and a flag telling whether the error needs an unreport.
 */
#include "system/CErrorDefinitionTable.h"

#include "system/CErrorHandler.h"

namespace {

// Ranges of known error numbers, ascending, first to last inclusive.
struct ErrorNumberRange {
    std::uint32_t first;
    std::uint32_t last;
};

constexpr ErrorNumberRange kKnownErrors[] = {
    {60000, 60001}, {60003, 60007}, {60009, 60009}, {60011, 60054}, {60402, 60403},
    {60405, 60405}, {60412, 60412}, {60414, 60414}, {60416, 60416}, {60501, 60506},
    {60508, 60510}, {60601, 60607}, {60609, 60618}, {60620, 60632}, {60700, 60703},
    {60705, 60708}, {60710, 60713}, {60715, 60717}, {60802, 60802}, {61100, 61113},
    {61300, 61302}, {61308, 61322}, {61400, 61400}, {61500, 61504},
};

// Errors listed here get kErrorNeedsUnreport; flagOf gives the others kErrorNeedsNoUnreport.
constexpr std::uint32_t kNeedsUnreport[] = {
    kErrorConnectionLost, kErrorCanAssignmentNotLoaded, kErrorCanLineSetupFailed,
    kErrorCanConfigurationFailed, kErrorCanNotOperational,
};

std::uint32_t flagOf(std::uint32_t number) {
    for (std::uint32_t flagged : kNeedsUnreport) {
        if (flagged == number) {
            return kErrorNeedsUnreport;
        }
    }
    return kErrorNeedsNoUnreport;
}

}  // namespace

// Returns the number of rows written, 0 for a null handler. Rows beyond that count keep their
// previous content.
int CErrorDefinitionTable_fill(CErrorHandler* handler) {
    if (handler == nullptr) {
        return 0;
    }
    int row = 0;
    for (const ErrorNumberRange& range : kKnownErrors) {
        // The row index runs on across ranges, so gaps take no rows: 60000 and 60001 fill rows 0
        // and 1, and 60003 lands in row 2. The kErrorDefinitionCount bound stops writing once the
        // table is full, dropping the highest numbers first.
        for (std::uint32_t number = range.first; number <= range.last && row < kErrorDefinitionCount;
             ++number, ++row) {
            handler->errorDefinitionIds[row] = number;
            handler->errorDefinitionFlags[row] = flagOf(number);
        }
    }
    return row;
}
