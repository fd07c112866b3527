// The parameter access test in one run: its thirteen labels in order, each
// followed by one measurement line whose figures come from exactly one
// parameter call per interval; what it writes and reads; the refused reads
// of parameter 3; a run without a measurement record; one record per run.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ControlLoopFixture.h"
#include "base/CTimeMeasurement.h"
#include "framework/FrameworkMemory.h"
#include "platform_test/testapp/CParameterAccessTester.h"
#include "testsupport/StdoutCapture.h"

namespace {

// A monotonic clock that moves 250 ns each time it is read.
std::atomic<long> gAccessClockNs{0};
void accessSteppingClock(timespec* now) {
    const long ns = gAccessClockNs.fetch_add(250) + 250;
    now->tv_sec = ns / 1000000000L;
    now->tv_nsec = ns % 1000000000L;
}

std::vector<std::string> accessLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

const char* const kAccessLabels[] = {
    "set eConfigurationParameter", "get eConfigurationParameter", "set eSetPoint", "get eGetPoint",
    "set eNonVolatileSetPoint", "get eNonVolatileSetPoint", "set eResult", "get eResult", "set eDiagnostic",
    "get eDiagnostic", "set eNonVolatileDiagnostic", "get eNonVolatileDiagnostic", "get eCOP VALUE"};

class ParameterAccessTesterRun : public ControlLoopTest {
protected:
    void SetUp() override {
        ControlLoopTest::SetUp();
        tester = CParameterAccessTester_Create();
        ASSERT_NE(nullptr, tester);
        CParameterAccessTester_setItsParameterManager(tester, manager);
    }
    void TearDown() override {
        CTimeMeasurement_setClock(nullptr);
        CParameterAccessTester_Destroy(tester);
        ControlLoopTest::TearDown();
    }

    std::string run() {
        StdoutCapture out;
        CParameterAccessTester_testAllParameterClasses(tester);
        return out.text();
    }

    CParameterAccessTester* tester = nullptr;
};

TEST_F(ParameterAccessTesterRun, ThirteenLabelsEachFollowedByTheFiguresOfOneCallPerInterval) {
    CTimeMeasurement_setClock(accessSteppingClock);
    const std::vector<std::string> lines = accessLines(run());
    ASSERT_EQ(26u, lines.size());
    for (std::size_t i = 0; i < 13; ++i) {
        EXPECT_EQ(kAccessLabels[i], lines[2 * i]);
        // start and stop read the clock once each: 250 ns for every interval
        EXPECT_EQ("CTimeMeasurement min=       250ns avg=       250ns max=       250ns", lines[2 * i + 1])
            << kAccessLabels[i];
    }
    EXPECT_NE(nullptr, CParameterAccessTester_getItsTimeMeasurement(tester));
}

// What the run does to each parameter: the writes and reads its observers
// see, and the value that stays.
struct AccessParameterRow {
    std::uint16_t index;
    std::size_t writes;
    std::uint32_t last;
};
const AccessParameterRow kAccessParameterRows[] = {
    {1100, 3, 2}, {1101, 20, 19}, {1102, 20, 19}, {1103, 20, 19}, {1104, 20, 19}, {1105, 20, 19},
};

TEST_F(ParameterAccessTesterRun, WritesCountUpReadsTwentyTimesAndTheRefusedReadsReachNoObserver) {
    std::vector<std::unique_ptr<ControlLoopRecorder>> writes, reads;
    for (const AccessParameterRow& row : kAccessParameterRows) {
        writes.push_back(std::make_unique<ControlLoopRecorder>(1));
        reads.push_back(std::make_unique<ControlLoopRecorder>(1));
        ASSERT_EQ(0, CParameterManager_addPreWriteObserver(manager, row.index, writes.back().get(),
                                                           ControlLoopRecorder::callback));
        ASSERT_EQ(0, CParameterManager_addPreReadObserver(manager, row.index, reads.back().get(),
                                                          ControlLoopRecorder::callback));
    }
    ControlLoopRecorder serialReads(1);
    ASSERT_EQ(0, CParameterManager_addPreReadObserver(manager, kParameterAccessRefusedIndex, &serialReads,
                                                      ControlLoopRecorder::callback));
    run();
    for (std::size_t i = 0; i < std::size(kAccessParameterRows); ++i) {
        const AccessParameterRow& row = kAccessParameterRows[i];
        SCOPED_TRACE(row.index);
        const std::vector<ControlLoopAccess> seen = writes[i]->seen();
        ASSERT_EQ(row.writes, seen.size());
        for (std::size_t n = 0; n < seen.size(); ++n) {
            EXPECT_EQ(n, seen[n].value) << "the values 0, 1, 2, ...";
        }
        EXPECT_EQ(20u, reads[i]->count());
        std::uint32_t value = 0;
        ASSERT_EQ(0, CParameterManager_getValueInternal(manager, row.index, 1, &value, sizeof value));
        EXPECT_EQ(row.last, value);
    }
    EXPECT_EQ(0u, serialReads.count()) << "one byte for a four-byte value is refused before any observer";
    // the refusal the last block measures: result 3, the buffer keeps its '!'
    std::uint8_t buffer = kParameterAccessRefusedFill;
    EXPECT_EQ(eParamBadReadRequest,
              CParameterManager_getValue(manager, kParameterAccessRefusedIndex, 1, &buffer, sizeof buffer));
    EXPECT_EQ(kParameterAccessRefusedFill, buffer);
}

TEST_F(ParameterAccessTesterRun, WithoutARecordTheRunMakesItsCallsAndPrintsNoFigures) {
    frameworkTestFailAllocations(1);  // the run's measurement record
    const std::vector<std::string> lines = accessLines(run());
    frameworkTestFailAllocations(0);
    // the allocator's report of the failure, then the labels alone
    ASSERT_EQ(14u, lines.size());
    EXPECT_EQ(0u, lines[0].find("frameworkAlloc: Error: no memory")) << lines[0];
    for (std::size_t i = 0; i < 13; ++i) {
        EXPECT_EQ(kAccessLabels[i], lines[i + 1]);
    }
    EXPECT_EQ(nullptr, CParameterAccessTester_getItsTimeMeasurement(tester));
    std::uint32_t value = 0;
    ASSERT_EQ(0, CParameterManager_getValueInternal(manager, 1105, 1, &value, sizeof value));
    EXPECT_EQ(19u, value);
}

TEST_F(ParameterAccessTesterRun, EachRunKeepsOneRecordAndFreesThePrevious) {
    run();
    CTimeMeasurement* first = CParameterAccessTester_getItsTimeMeasurement(tester);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(20u, first->count) << "the last block's twenty reads";
    run();
    CTimeMeasurement* second = CParameterAccessTester_getItsTimeMeasurement(tester);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(20u, second->count);
    // the first record is gone (the sanitizer's leak check sees any left);
    // Cleanup frees the second
    CParameterAccessTester_Cleanup(tester);
    EXPECT_EQ(nullptr, CParameterAccessTester_getItsTimeMeasurement(tester));
    EXPECT_EQ(nullptr, CParameterAccessTester_getItsParameterManager(tester));
}

}  // namespace
