// Byte routines, level and kind checks, the host probe, the sleep and the
// report of a failed parameter access.

#include <gtest/gtest.h>

#include <chrono>

#include "base/CUtil.h"
#include "model/CUtilParameterAccessError.h"
#include "model/ParameterTypes.h"
#include "fakes/FakeErrorHandler.h"

namespace {

TEST(UtilBytes, CompareReportsDifferencesAndBadArguments) {
    const std::uint8_t a[] = {1, 2, 3};
    const std::uint8_t b[] = {1, 2, 4};
    // The arrays differ only in the third byte, so a count of 2 must stop before it and a count of
    // 3 must reach it.
    EXPECT_EQ(0, CUtil_compareBytes(a, b, 2));
    EXPECT_EQ(1, CUtil_compareBytes(a, b, 3));
    EXPECT_EQ(1, CUtil_compareBytes(a, a, 0));  // count 0 counts as a difference
    EXPECT_EQ(1, CUtil_compareBytes(nullptr, a, 1));
    EXPECT_EQ(1, CUtil_compareBytes(a, nullptr, 1));
}

TEST(UtilBytes, CopyCountsTheBytesCopied) {
    const std::uint8_t source[] = {9, 8, 7};
    // The target starts as zeros, so the 7 found in its last place can only come from the copy.
    std::uint8_t target[3] = {};
    EXPECT_EQ(3, CUtil_copyBytes(target, source, 3));
    EXPECT_EQ(7, target[2]);
    EXPECT_EQ(0, CUtil_copyBytes(target, source, 0));
    EXPECT_EQ(0, CUtil_copyBytes(nullptr, source, 3));
    EXPECT_EQ(0, CUtil_copyBytes(target, nullptr, 3));
}

TEST(UtilChecks, AccessLevels) {
    struct Case {
        int required;
        int given;
        int result;
    };
    // Access passes when the given level reaches the required one and both lie in 1 to 9. The
    // range counts on its own: 10 for a required 5 is refused although it is higher, and so is 5
    // for a required 0.
    const Case cases[] = {
        {6, 7, 0}, {6, 6, 0}, {6, 5, 1}, {1, 9, 0}, {9, 8, 1}, {0, 5, 1}, {5, 10, 1}, {1, 0, 1}, {-1, 5, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, CUtil_checkAccessLevel(c.required, c.given)) << c.required << " " << c.given;
    }
    // The sweep runs past both ends of each range. At 5, for example, the level and the kind pass
    // while the reset command, which ends at 4, is refused.
    for (int level = -1; level <= 11; ++level) {
        EXPECT_EQ(level >= 1 && level <= 9 ? 0 : 1, CUtil_checkLevel(level)) << level;
        EXPECT_EQ(level >= 1 && level <= 6 ? 0 : 1, CUtil_checkKind(level)) << level;
        EXPECT_EQ(level >= 1 && level <= 4 ? 0 : 1, CUtil_checkResetCommand(level)) << level;
    }
}

TEST(UtilHost, ThisHostIsLittleEndian) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    EXPECT_EQ(1, CUtil_isBigEndianHost());
#else
    EXPECT_EQ(0, CUtil_isBigEndianHost());
#endif
}

TEST(UtilSleep, SleepsAtLeastTheTimeGiven) {
    // The steady clock is not moved by changes of the system time, so the difference is real
    // elapsed time; 2000000 ns are the 2 ms expected below.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, CUtil_sleepNanoseconds(2000000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2));
    EXPECT_EQ(0, CUtil_sleepNanoseconds(0));
}

TEST(UtilReport, FailedAccessBecomesWarning61501WithItsSubCode) {
    struct Case {
        int result;
        std::uint32_t source;
    };
    // Seven results map to a source different from 6 alone, and the rest share 6, including 1234,
    // which stands for a result the mapping does not list.
    const Case cases[] = {
        {eParamShortCopy, 35}, {eParamBadReadRequest, 36}, {eParamLevelTooLow, 5},
        {eParamIncomplete, 34}, {eParamIndexZero, 32}, {eParamUnknownIndex, 7},
        {eParamRemoteNotStarted, 31}, {eParamRemoteAborted, 4},
        {eParamFailure, 6}, {eParamOutOfRange, 6}, {eParamRemoteTimeout, 6}, {eParamWriteProtected, 6},
        {eParamBadSubindex, 6}, {eParamNotInControl, 6}, {eParamRemoteNotOperational, 6}, {1234, 6},
    };
    // The fake handler stores this pointer and never follows it, so a made-up address is enough to
    // show that the handler is passed through unchanged.
    auto* handler = reinterpret_cast<CErrorHandler*>(0x1000);
    for (const Case& c : cases) {
        // The list is shared by the whole program. Emptying it in each round makes the size of 1
        // prove one report per call and makes front() the report of this case.
        fakeErrorReports().clear();
        EXPECT_EQ(0, CUtil_reportParameterAccessError(c.result, handler));
        ASSERT_EQ(1u, fakeErrorReports().size());
        const FakeErrorReport& report = fakeErrorReports().front();
        EXPECT_EQ(handler, report.handler);
        EXPECT_EQ(kErrorClassWarning, report.errorClass);
        EXPECT_EQ(61501u, report.errorNumber);
        EXPECT_EQ(1u, report.value);
        EXPECT_EQ(c.source, report.source) << "result " << c.result;
    }
    fakeErrorReports().clear();
}

TEST(UtilNoOperation, DoesNothing) { EXPECT_EQ(0, CUtil_noOperation(3, 4)); }

}  // namespace
