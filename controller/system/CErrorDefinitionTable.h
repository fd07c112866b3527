#ifndef C_ERROR_DEFINITION_TABLE_H
#define C_ERROR_DEFINITION_TABLE_H

// The error numbers the controller knows, each with its needs-unreport flag.
// An error with the flag stays active until its reporter withdraws it and an
// error reset follows; one without it is cleared by a reset alone. Only
// errors with the flag belong in the error image.

#include <cstdint>

struct CErrorHandler;

// Rows of the table.
constexpr int kErrorDefinitionCount = 151;

// Flag values of a row.
constexpr std::uint32_t kErrorNeedsNoUnreport = 0;
constexpr std::uint32_t kErrorNeedsUnreport = 1;

// Errors with the needs-unreport flag.
constexpr std::uint32_t kErrorConnectionLost = 60610;            // SPI or Profibus connection lost
constexpr std::uint32_t kErrorCanAssignmentNotLoaded = 60710;    // slave assignment list not loaded
constexpr std::uint32_t kErrorCanLineSetupFailed = 60711;        // CAN line or its nodes not set up
constexpr std::uint32_t kErrorCanConfigurationFailed = 60712;    // nodes not configured
constexpr std::uint32_t kErrorCanNotOperational = 60713;         // network not operational

// Fills the handler's table (numbers ascending, flags beside them); answers
// the number of rows. A null handler fills nothing and answers 0.
int CErrorDefinitionTable_fill(CErrorHandler* handler);

#endif
