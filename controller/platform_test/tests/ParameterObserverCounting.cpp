// The observer tester counts the reads of parameter 4000: each read below
// level 9 returns one more than the read before it, 255 is followed by 0;
// a read at level 9 or of subindex 0 leaves the count. Its Cleanup takes
// the observer back; a manager without the parameter is told.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ControlLoopFixture.h"
#include "model/CParameter.h"
#include "platform_test/testapp/CParameterObserverTester.h"
#include "testsupport/StdoutCapture.h"

namespace {

// Stands for the access-code calculator; the tester only keeps it.
int gObserverCalculatorToken = 0;

class ParameterObserverCounting : public ControlLoopTest {
protected:
    void SetUp() override {
        ControlLoopTest::SetUp();
        packageSingletonSet(eSlotAccessCodeCalculator, &gObserverCalculatorToken);
    }
    void TearDown() override {
        CParameterObserverTester_Destroy(tester);
        packageSingletonSet(eSlotAccessCodeCalculator, nullptr);
        ControlLoopTest::TearDown();
    }
    void start() {
        tester = CParameterObserverTester_Create(nullptr);
        ASSERT_NE(nullptr, tester);
        ASSERT_EQ(1, CParameterObserverTester_startBehavior(tester));
    }
    // One read of 4000 at the level; its result and value.
    int read(AccessLevel level, std::uint8_t subindex, std::uint8_t* value) {
        return CParameter_read(parameter(kParamKm09GeneratorStatus), subindex, level, 0, value, 1);
    }

    CParameterObserverTester* tester = nullptr;
};

TEST_F(ParameterObserverCounting, EveryReaderGetsOneMoreAndTheCountWraps) {
    start();
    EXPECT_EQ(manager, CParameterObserverTester_getItsParameterManager(tester)) << "the process's manager";
    EXPECT_EQ(reinterpret_cast<CAccessCodeCalculator*>(&gObserverCalculatorToken),
              CParameterObserverTester_getItsAccessCodeCalculator(tester));
    EXPECT_EQ(1, CParameterObserverTester_isInObserving(tester));
    struct Row {
        AccessLevel level;
        std::uint8_t subindex;
        std::uint8_t expected;
    };
    const Row rows[] = {
        {1, 1, 1}, {2, 1, 2}, {5, 1, 3}, {7, 1, 4}, {8, 1, 5},
        {kAccessLevelInternal, 1, 5},  // level 9: no observer, the last count
        {7, 0, 1},                      // subindex 0: the element count, no observer
        {7, 1, 6},
    };
    for (const Row& row : rows) {
        std::uint8_t value = 0xEE;
        ASSERT_EQ(0, read(row.level, row.subindex, &value)) << int(row.level) << "." << int(row.subindex);
        EXPECT_EQ(row.expected, value) << int(row.level) << "." << int(row.subindex);
    }
    // on to 255, then 0 and 1
    std::uint8_t value = 0;
    for (int n = 7; n <= 255; ++n) {
        ASSERT_EQ(0, read(7, 1, &value));
        ASSERT_EQ(n, value);
    }
    ASSERT_EQ(0, read(3, 1, &value));
    EXPECT_EQ(0, value);
    ASSERT_EQ(0, read(3, 1, &value));
    EXPECT_EQ(1, value);
}

TEST_F(ParameterObserverCounting, DestroyTakesTheObserverBack) {
    start();
    std::uint8_t value = 0;
    ASSERT_EQ(0, read(7, 1, &value));
    ASSERT_EQ(1, value);
    CParameterObserverTester_Destroy(tester);
    tester = nullptr;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(0, read(7, 1, &value));
        EXPECT_EQ(1, value) << "no count any more";
    }
}

TEST_F(ParameterObserverCounting, AManagerWithoutTheParameterIsTold) {
    CParameter* status = parameter(kParamKm09GeneratorStatus);
    ASSERT_NE(nullptr, status);
    CParameterManager_removeParameter(manager, kParamKm09GeneratorStatus);
    std::string text;
    {
        StdoutCapture out;
        start();
        text = out.text();
    }
    EXPECT_EQ(eParamUnknownIndex, tester->observerRegistration);
    EXPECT_NE(std::string::npos,
              text.find("CParameterObserverTester: Error: no observer of parameter 4000 (12)")) << text;
    CParameterObserverTester_Destroy(tester);
    tester = nullptr;
    CParameter_Destroy(status);
}

}  // namespace
