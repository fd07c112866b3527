// A full active list (40 entries). A new report makes room by removing the
// oldest entry of the lowest class not above its own; when every entry is of
// a higher class it is refused. Alarms never go silently and the overall
// state never drops because of an overflow, which is printed, counted and
// reported as warning 61501 (value 2, source 0); that warning never takes
// the place of the report it announces.
#include <algorithm>
#include <ostream>
#include <vector>

#include "ErrorHandlerTestSupport.h"

namespace {

constexpr std::uint32_t kOverflowPlain = 60001;
constexpr std::uint32_t kOther = 60003;

class ListOverflow : public ErrorHandlerTest {
protected:
    // Reports `count` new triples of the class with values from `first` on.
    void fill(ErrorClass errorClass, std::uint32_t first, std::uint32_t count) {
        for (std::uint32_t v = first; v < first + count; ++v) {
            ASSERT_EQ(0, CErrorHandler_reportError(handler, errorClass, kOverflowPlain, v, 0));
        }
        settle();
    }

    bool hasOverflowWarning() {
        return find(entries(), kErrorSoftwareFault, kErrorListOverflowValue, kErrorListOverflowSource) !=
               nullptr;
    }

    std::string reportCapturing(ErrorClass errorClass, std::uint32_t number, std::uint32_t value) {
        testing::internal::CaptureStdout();
        report(errorClass, number, value);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(ListOverflow, AnAlarmIsNotDroppedForAWarningAndTheStateStaysAlarm) {
    // the case the plain oldest-first rule gets wrong: the oldest entry is the only alarm
    fill(kErrorClassAlarm, 0, 1);
    fill(kErrorClassWarning, 1, 39);
    recordStates(1);
    std::string out = reportCapturing(kErrorClassWarning, kOther, 0);
    auto list = entries();
    ASSERT_EQ(kErrorListCapacity, list.size());
    EXPECT_NE(nullptr, find(list, kOverflowPlain, 0)) << "the alarm stays";
    EXPECT_EQ(nullptr, find(list, kOverflowPlain, 1)) << "the oldest warning made room";
    EXPECT_NE(nullptr, find(list, kOther, 0));
    EXPECT_TRUE(hasOverflowWarning());
    EXPECT_EQ(nullptr, find(list, kOverflowPlain, 2)) << "and the next oldest warning for the overflow warning";
    EXPECT_EQ(ActiveAlarm, CErrorHandler_getErrorState(handler));
    EXPECT_TRUE(stateCalls.empty()) << "the overall state never changed";
    EXPECT_EQ(1, CErrorHandler_getErrorCounters(handler).alarmCount);
    EXPECT_EQ(2U, CErrorHandler_getOverflowCount(handler));
    EXPECT_NE(std::string::npos, out.find("CErrorCollector: WARNING: error list full, removed error 60001")) << out;
}

TEST_F(ListOverflow, InformationsGoBeforeWarningsBeforeAlarms) {
    fill(kErrorClassAlarm, 0, 10);
    fill(kErrorClassInformation, 10, 5);
    fill(kErrorClassWarning, 15, 25);
    report(kErrorClassAlarm, kOther, 0);
    auto list = entries();
    EXPECT_EQ(nullptr, find(list, kOverflowPlain, 10)) << "oldest information";
    EXPECT_EQ(nullptr, find(list, kOverflowPlain, 11)) << "next oldest information, for the overflow warning";
    EXPECT_TRUE(hasOverflowWarning());
    for (std::uint32_t v = 12; v < 40; ++v) {
        EXPECT_NE(nullptr, find(list, kOverflowPlain, v)) << v;
    }
    ErrorCounters counters = CErrorHandler_getErrorCounters(handler);
    EXPECT_EQ(11, counters.alarmCount);
    EXPECT_EQ(26, counters.warningCount);
    EXPECT_EQ(3, counters.informationCount);
    // the overflow warning is present already: the next overflow adds nothing
    report(kErrorClassWarning, kOther, 1);
    EXPECT_EQ(nullptr, find(entries(), kOverflowPlain, 12));
    EXPECT_EQ(2, CErrorHandler_getErrorCounters(handler).informationCount);
    EXPECT_EQ(kErrorListCapacity, entries().size());
}

TEST_F(ListOverflow, AnInformationIsRefusedWhenOnlyHigherClassesAreListed) {
    fill(kErrorClassWarning, 0, 40);
    recordReports(1);
    std::string out = reportCapturing(kErrorClassInformation, kOther, 0);
    auto list = entries();
    EXPECT_EQ(nullptr, find(list, kOther, 0));
    EXPECT_NE(std::string::npos, out.find("error list full, refused error 60003 (class 3")) << out;
    EXPECT_EQ(kErrorListCapacity, list.size());
    EXPECT_TRUE(hasOverflowWarning());
    EXPECT_EQ(nullptr, find(list, kOverflowPlain, 0)) << "the oldest warning made room for the overflow warning";
    EXPECT_EQ(40, CErrorHandler_getErrorCounters(handler).warningCount);
    EXPECT_EQ(0, CErrorHandler_getErrorCounters(handler).informationCount);
    ASSERT_EQ(1U, reportCalls.size()) << "only the overflow warning is new";
    EXPECT_EQ(kErrorSoftwareFault, reportCalls[0].errorNumber);
    EXPECT_EQ(kErrorListOverflowValue, reportCalls[0].value);
}

TEST_F(ListOverflow, FullOfAlarmsANewAlarmReplacesTheOldestAlarmAndIsReported) {
    fill(kErrorClassAlarm, 0, 40);
    recordReports(1);
    std::string out = reportCapturing(kErrorClassAlarm, kOther, 0);
    auto list = entries();
    ASSERT_EQ(kErrorListCapacity, list.size());
    EXPECT_EQ(nullptr, find(list, kOverflowPlain, 0)) << "the oldest alarm";
    EXPECT_NE(nullptr, find(list, kOther, 0));
    EXPECT_FALSE(hasOverflowWarning()) << "a warning finds no room among alarms";
    EXPECT_EQ(40, CErrorHandler_getErrorCounters(handler).alarmCount);
    EXPECT_EQ(ActiveAlarm, CErrorHandler_getErrorState(handler));
    EXPECT_EQ(2U, CErrorHandler_getOverflowCount(handler)) << "the alarm's overflow and the refused warning";
    EXPECT_NE(std::string::npos, out.find("removed error 60001 (class 1, value 0, source 0) for error 60003"))
        << out;
    EXPECT_NE(std::string::npos, out.find("refused error 61501 (class 0, value 2, source 0)")) << out;
    ASSERT_EQ(1U, reportCalls.size());
    EXPECT_EQ(kOther, reportCalls[0].errorNumber);
    EXPECT_EQ(1U + 40U, fakeLoggingManager().errorLog().size());
}

// The overflow warning announces the report that met the full list: it may
// take the place of another entry of its class or below, never of that
// report nor of a higher class; without such an entry it is only printed and
// counted. The list is filled with values 0..39 of one number (oldest
// first); the new report is another number.
struct FullListCase {
    const char* name;
    ErrorClass oldestClass;  // value 0
    ErrorClass otherClass;   // values 1..39
    ErrorClass newClass;
    bool newListed;
    bool warningListed;                  // the overflow warning
    std::vector<std::uint32_t> removed;  // values that made room
    std::uint16_t alarms;
    std::uint16_t warnings;
    std::uint16_t informations;
    ErrorState state;
};

void PrintTo(const FullListCase& c, std::ostream* os) { *os << c.name; }

constexpr ErrorClass kInfo = kErrorClassInformation;
constexpr ErrorClass kWarn = kErrorClassWarning;
constexpr ErrorClass kAlarm = kErrorClassAlarm;

const FullListCase kFullListCases[] = {
    {"InformationsThenInformation", kInfo, kInfo, kInfo, true, true, {0, 1}, 0, 1, 39, ActiveWarning},
    {"InformationsThenWarning", kInfo, kInfo, kWarn, true, true, {0, 1}, 0, 2, 38, ActiveWarning},
    {"InformationsThenAlarm", kInfo, kInfo, kAlarm, true, true, {0, 1}, 1, 1, 38, ActiveAlarm},
    {"WarningsThenInformation", kWarn, kWarn, kInfo, false, true, {0}, 0, 40, 0, ActiveWarning},
    {"WarningsThenWarning", kWarn, kWarn, kWarn, true, true, {0, 1}, 0, 40, 0, ActiveWarning},
    {"WarningsThenAlarm", kWarn, kWarn, kAlarm, true, true, {0, 1}, 1, 39, 0, ActiveAlarm},
    {"AlarmsThenInformation", kAlarm, kAlarm, kInfo, false, false, {}, 40, 0, 0, ActiveAlarm},
    {"AlarmsThenWarning", kAlarm, kAlarm, kWarn, false, false, {}, 40, 0, 0, ActiveAlarm},
    {"AlarmsThenAlarm", kAlarm, kAlarm, kAlarm, true, false, {0}, 40, 0, 0, ActiveAlarm},
    {"InformationAndAlarmsThenInformation", kInfo, kAlarm, kInfo, true, false, {0}, 39, 0, 1, ActiveAlarm},
    {"InformationAndAlarmsThenWarning", kInfo, kAlarm, kWarn, true, false, {0}, 39, 1, 0, ActiveAlarm},
    {"InformationAndAlarmsThenAlarm", kInfo, kAlarm, kAlarm, true, false, {0}, 40, 0, 0, ActiveAlarm},
    {"WarningAndAlarmsThenInformation", kWarn, kAlarm, kInfo, false, true, {0}, 39, 1, 0, ActiveAlarm},
    {"WarningAndAlarmsThenWarning", kWarn, kAlarm, kWarn, true, false, {0}, 39, 1, 0, ActiveAlarm},
    {"WarningAndAlarmsThenAlarm", kWarn, kAlarm, kAlarm, true, false, {0}, 40, 0, 0, ActiveAlarm},
};

class FullList : public ListOverflow, public testing::WithParamInterface<FullListCase> {};

TEST_P(FullList, TheOverflowWarningNeverTakesThePlaceOfTheReportItAnnounces) {
    const FullListCase& c = GetParam();
    fill(c.oldestClass, 0, 1);
    fill(c.otherClass, 1, kErrorListCapacity - 1);
    recordReports(1);
    std::string out = reportCapturing(c.newClass, kOther, 0);
    auto list = entries();
    EXPECT_EQ(kErrorListCapacity, list.size());
    const EntryView* added = find(list, kOther, 0);
    EXPECT_EQ(c.newListed, added != nullptr);
    if (added != nullptr) {
        EXPECT_EQ(c.newClass, added->errorClass);
    }
    EXPECT_EQ(c.warningListed, hasOverflowWarning());
    for (std::uint32_t v = 0; v < kErrorListCapacity; ++v) {
        const bool removed = std::find(c.removed.begin(), c.removed.end(), v) != c.removed.end();
        EXPECT_EQ(removed, find(list, kOverflowPlain, v) == nullptr) << "value " << v;
    }
    ErrorCounters counters = CErrorHandler_getErrorCounters(handler);
    EXPECT_EQ(c.alarms, counters.alarmCount);
    EXPECT_EQ(c.warnings, counters.warningCount);
    EXPECT_EQ(c.informations, counters.informationCount);
    EXPECT_EQ(c.state, CErrorHandler_getErrorState(handler));
    EXPECT_EQ(c.state, static_cast<ErrorState>(writesOf(kParamOverallErrorState).back()));
    EXPECT_EQ(2U, CErrorHandler_getOverflowCount(handler)) << "the report's overflow and the warning's";
    // an accepted report was told as new, the overflow warning only when listed
    std::size_t told = 0;
    for (const CallRecord& call : reportCalls) {
        told += call.errorNumber == kOther ? 1 : 0;
    }
    EXPECT_EQ(c.newListed ? 1U : 0U, told);
    EXPECT_EQ(c.newListed + c.warningListed, static_cast<int>(reportCalls.size()));
    if (!c.warningListed) {
        EXPECT_NE(std::string::npos, out.find("refused error 61501 (class 0, value 2, source 0)")) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(MixedClasses, FullList, testing::ValuesIn(kFullListCases),
                         [](const testing::TestParamInfo<FullListCase>& info) { return info.param.name; });

TEST_F(ListOverflow, RepeatedReportsOfListedTriplesNeverOverflow) {
    fill(kErrorClassWarning, 0, 40);
    fill(kErrorClassWarning, 0, 40);
    report(kErrorClassAlarm, kOverflowPlain, 0);  // escalation of a listed triple
    EXPECT_EQ(0U, CErrorHandler_getOverflowCount(handler));
    EXPECT_FALSE(hasOverflowWarning());
    EXPECT_EQ(kErrorListCapacity, entries().size());
}

}  // namespace
