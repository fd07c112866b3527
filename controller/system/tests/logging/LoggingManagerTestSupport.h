#ifndef LOGGING_MANAGER_TEST_SUPPORT_H
#define LOGGING_MANAGER_TEST_SUPPORT_H

// A logging manager on a fresh board root and the test clock, with the six
// logging settings parameters (560 to 565: kind 2, read and write level 1,
// 20 elements except 562) and parameters to sample in the stand-in
// parameter store; and the read-outs the tests compare.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "system/logging/CLoggingManager.h"
#include "base/HistoryEntries.h"
#include "HistoryTestSupport.h"
#include "model/ParameterTypes.h"
#include "fakes/FakeParameterReadBack.h"

namespace logging_test {

// Parameters to sample: unsigned 32-bit, one element, holding index * 10.
constexpr std::uint16_t kOpen1 = 1000;       // read level 1
constexpr std::uint16_t kOpen2 = 1001;       // read level 1
constexpr std::uint16_t kOpen3 = 1002;       // read level 1
constexpr std::uint16_t kService = 1003;     // read level 5
constexpr std::uint16_t kUserPassword = 406; // a text, read level 6
constexpr std::uint16_t kAccessCodes = 405;  // read level 1, but secret
// Indexes that name no parameter.
constexpr std::uint16_t kNoParameter = 4321;

// One read-out item of the cyclic or parameter history.
struct ParameterSample {
    std::uint32_t index;
    std::uint32_t subindex;
    std::uint32_t interfaceId;
    std::uint32_t accessLevel;
    std::uint32_t value;  // up to 4 bytes of the value item, host order
};

// Destroy the items and the list (null: none).
std::vector<ParameterSample> parameterSamples(RiCList* list);
std::vector<EventHistoryRecord> eventRecords(RiCList* list);
std::vector<ErrorHistoryRecord> errorRecords(RiCList* list);
// Samples per index.
std::map<std::uint32_t, int> countByIndex(const std::vector<ParameterSample>& samples);

}  // namespace logging_test

class LoggingManagerTest : public HistoryFileTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static FakeParameterStore& store() { return fakeParameterStore(); }
    // Writes element n of a logging settings parameter at the level, as an
    // interface session (or the application) would: the write's result.
    static int set(AccessLevel level, std::uint16_t index, std::uint8_t n, std::uint32_t value);
    static std::uint32_t get(std::uint16_t index, std::uint8_t n) { return store().number(index, n); }
    // Level-9 reads the store answered so far.
    static int reads();
    // Moves the test clock on and lets every thread take what it fired.
    void advance(long ms);
    std::vector<logging_test::ParameterSample> cyclic(int selector);

    CLoggingManager* manager = nullptr;
};

#endif
