// A diagnostic line that a fault repeats goes out once per interval, the
// next one with the count of those held back; every kind counts on its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/RepeatedLines.h"

namespace {

struct Step {
    int kind;               // index into the kinds
    std::uint64_t atMs;
    int printed;            // expected decision
    unsigned long heldBack; // expected count when printed
};

TEST(RepeatedDiagnosticLines, FirstLineThenOnePerIntervalWithTheCount) {
    const std::string keys[] = {repeatedLineKind("send failed\n"), repeatedLineKind("recv failed\n")};
    const std::uint64_t t0 = 5000;
    const std::vector<Step> steps = {
        {0, t0, 1, 0},                                        // first of its kind
        {0, t0 + 1, 0, 0},                                    // held back
        {0, t0 + 999, 0, 0},                                  // still within the interval
        {1, t0 + 999, 1, 0},                                  // another kind is not held back
        {0, t0 + kRepeatedLineIntervalMs, 1, 2},              // the interval is over: out, with the count
        {0, t0 + kRepeatedLineIntervalMs + 10, 0, 0},         // counting starts afresh
        {0, t0 + 5 * kRepeatedLineIntervalMs, 1, 1},
        {1, t0 + 5 * kRepeatedLineIntervalMs, 1, 0},          // nothing of B was held back
    };
    repeatedLinesReset();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        unsigned long heldBack = 99;
        EXPECT_EQ(steps[i].printed, repeatedLineAllowed(keys[steps[i].kind], steps[i].atMs, &heldBack));
        if (steps[i].printed == 1) {
            EXPECT_EQ(steps[i].heldBack, heldBack);
        }
    }
    repeatedLinesReset();
}

TEST(RepeatedDiagnosticLines, LinesThatDifferOnlyInNumbersAreOneKind) {
    struct Case {
        const char* a;
        const char* b;
        bool sameKind;
    };
    const Case cases[] = {
        {"queue of task 'x' full, event 12 dropped", "queue of task 'x' full, event 7 dropped", true},
        {"[ttyPSC0, errorFlag = 0x1F]", "[ttyPSC1, errorFlag = 0x4]", true},
        {"CDate_read: Error: size of buf to small", "CDate_write: Error: size of buf to small", false},
        {"CEthSC_write: Error: send failed", "CEthCFds_write: Error: send failed", false},
        {"line 0x", "line 0x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(c.sameKind, repeatedLineKind(c.a) == repeatedLineKind(c.b)) << c.b;
    }
}

TEST(RepeatedDiagnosticLines, AFloodOfOneLinePrintsOnce) {
    repeatedLinesReset();
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 10000; ++i) {
        printLimited("send failed on %d\n", i);
    }
    const std::string text = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ("send failed on 0\n", text) << "within one interval only the first line goes out";
    repeatedLinesReset();
}

}  // namespace
