#ifndef ERROR_HANDLER_TEST_SUPPORT_H
#define ERROR_HANDLER_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "system/errors/CErrorEntry.h"
#include "system/errors/CErrorHandler.h"
#include "fakes/FakeServices.h"

// A copy of one entry of the active list.
struct EntryView {
    ErrorClass errorClass;
    std::uint32_t errorNumber;
    std::uint32_t value;
    std::uint32_t source;
    ErrorEntryState state;
    std::uint8_t present;
    std::uint8_t needsUnreport;
    std::int32_t resetSeconds;
};

// One call of a report callback or a state callback.
struct CallRecord {
    int tag;  // which callback
    ErrorClass errorClass;
    std::uint32_t errorNumber;
    std::uint32_t value;
    std::uint32_t source;
    std::size_t historyAtCall;  // error-history entries when the callback ran
};

// A started error handler on the framework's test clock, in a temporary board
// root, with a fake parameter manager and network manager linked and the
// fake logging manager as its history.
class ErrorHandlerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Waits until the handler has taken every queued event.
    void settle();
    void report(ErrorClass errorClass, std::uint32_t number, std::uint32_t value = 0, std::uint32_t source = 0);
    void unreport(std::uint32_t number, std::uint32_t value = 0, std::uint32_t source = 0);
    void reset();
    // Moves the test clock on; the reset window's timer fires on the way.
    void advance(long ms);

    std::vector<EntryView> entries();
    const EntryView* find(const std::vector<EntryView>& list, std::uint32_t number, std::uint32_t value = 0,
                          std::uint32_t source = 0);
    // The writes of one parameter since the last clear.
    std::vector<std::uint16_t> writesOf(std::uint16_t index);
    // Registers a report callback that records its calls with the tag.
    void recordReports(int tag);
    void recordStates(int tag);

    std::string boardRoot;
    CErrorHandler* handler = nullptr;
    FakeParameterManager parameters;
    FakeNetworkManager network;
    std::vector<CallRecord> reportCalls;   // written by the handler thread, read after settle()
    std::vector<CallRecord> stateCalls;    // errorClass = old state, errorNumber = new state
};

#endif
