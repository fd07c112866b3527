// The table of known error numbers, their needs-unreport flags, and the
// lookup that gives a new entry its flag.
#include <set>

#include "ErrorHandlerTestSupport.h"

namespace {

// Reads the handler's parallel arrays errorDefinitionIds and errorDefinitionFlags row by row, then
// checks the same data through the validity lookup and through entries made by real reports. Only
// the first test calls the fill function; the others rely on SetUp handing over a handler whose
// table is already filled. The lookup cases compare the answer together with the printed text,
// because known unflagged numbers and unknown numbers both give 0.
class DefinitionTable : public ErrorHandlerTest {};

TEST_F(DefinitionTable, HoldsTheKnownNumbersAscendingWithFiveFlagged) {
    EXPECT_EQ(kErrorDefinitionCount, CErrorDefinitionTable_fill(handler));
    EXPECT_EQ(0, CErrorDefinitionTable_fill(nullptr));
    std::set<std::uint32_t> flagged;
    for (int row = 0; row < kErrorDefinitionCount; ++row) {
        const std::uint32_t number = handler->errorDefinitionIds[row];
        EXPECT_GE(number, 60000U);
        EXPECT_LE(number, 61504U);
        // Row 0 has no predecessor. The strict comparison rules out duplicates as well as wrong
        // order.
        if (row > 0) {
            EXPECT_LT(handler->errorDefinitionIds[row - 1], number) << "row " << row;
        }
        if (handler->errorDefinitionFlags[row] == kErrorNeedsUnreport) {
            flagged.insert(number);
        } else {
            EXPECT_EQ(kErrorNeedsNoUnreport, handler->errorDefinitionFlags[row]);
        }
    }
    // Comparing whole sets fails on an extra flagged number as well as on a missing one.
    EXPECT_EQ((std::set<std::uint32_t>{60610, 60710, 60711, 60712, 60713}), flagged);
    EXPECT_EQ(60000U, handler->errorDefinitionIds[0]);
    EXPECT_EQ(61504U, handler->errorDefinitionIds[kErrorDefinitionCount - 1]);
}

struct ValidityCase {
    std::uint32_t number;
    int answer;
    const char* message;  // expected part of the printed text, or empty
};

class Validity : public ErrorHandlerTest, public ::testing::WithParamInterface<ValidityCase> {};

TEST_P(Validity, AnswerAndMessage) {
    const ValidityCase& c = GetParam();
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.answer, CErrorHandler_checkErrorValidity(handler, c.number));
    std::string out = testing::internal::GetCapturedStdout();
    // An empty expectation has to demand silence explicitly: searching for an empty string would
    // succeed in whatever was printed.
    if (*c.message == '\0') {
        EXPECT_TRUE(out.empty()) << out;
    } else {
        EXPECT_NE(std::string::npos, out.find(c.message)) << out;
    }
}

// 60002 lies inside the range of known numbers and 61505 just past its end, so a range check alone
// could not give these results.
INSTANTIATE_TEST_SUITE_P(
    Numbers, Validity,
    ::testing::Values(
        ValidityCase{60610, 1, ""}, ValidityCase{60713, 1, ""}, ValidityCase{60000, 0, ""},
        ValidityCase{61504, 0, ""}, ValidityCase{60412, 0, ""},
        ValidityCase{12345, 0, "\n\n CErrorCollector: checkErrorValidity() ERROR [unkown error with errorID 12345 -> "
                               "check xml] \n\n"},
        ValidityCase{60002, 0, "[unkown error with errorID 60002 -> check xml]"},
        ValidityCase{61505, 0, "[unkown error with errorID 61505 -> check xml]"}));

TEST_F(DefinitionTable, AnOddFlagValueIsReportedAndCountsAsFlagged) {
    // 7 is neither of the two flag constants; the lookup must still answer 1, not the raw 7.
    handler->errorDefinitionFlags[0] = 7;  // row of 60000
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, CErrorHandler_checkErrorValidity(handler, 60000));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              out.find("CErrorCollector: checkErrorValidity() ERROR [trouble needsUnreport for errorID 60000 -> check "
                       "xml]"))
        << out;
}

TEST_F(DefinitionTable, NewEntriesTakeTheirFlagFromTheTable) {
    report(kErrorClassAlarm, 60610);
    report(kErrorClassAlarm, 60001);
    auto list = entries();
    EXPECT_EQ(1, find(list, 60610)->needsUnreport);
    EXPECT_EQ(eErrorEntryPresent, find(list, 60610)->state);
    EXPECT_EQ(0, find(list, 60001)->needsUnreport);
    EXPECT_EQ(eErrorEntryAwaitingReset, find(list, 60001)->state);
}

}  // namespace
