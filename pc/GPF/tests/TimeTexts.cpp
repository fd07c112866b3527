// Time texts: text to time and back from 1970 to 2100 in UTC and in
// Europe/Berlin, daylight-saving changes, the short forms, dates after 2038.

#include <gtest/gtest.h>

#include "GPF/SDT.h"
#include "TzScope.h"

namespace {

SDT_Time96 stamp(std::int64_t seconds, std::uint32_t micro = 0) {
    SDT_Time96 time;
    time.seconds = seconds;
    time.microseconds = micro;
    return time;
}

std::int64_t secondsOf(const std::string& text) {
    SDT_Time96 time = stamp(12345, 7);
    EXPECT_EQ(0, SDT::textToTime(text, time));
    EXPECT_EQ(0u, time.microseconds);
    return time.seconds;
}

struct TextRow {
    const char* zone;
    const char* text;
    std::int64_t seconds;
};

TEST(TimeTexts, KnownTextsGiveTheirSecondsAndBack) {
    const TextRow rows[] = {
        {"UTC", "1970-01-01 00:00:00", 0},
        {"UTC", "2012-05-03 14:02:07", 1336053727},
        {"UTC", "2038-01-19 03:14:07", 2147483647},
        {"UTC", "2038-01-19 03:14:08", 2147483648LL},   // beyond 32 bits
        {"UTC", "2100-12-31 23:59:59", 4133980799LL},
        {"Europe/Berlin", "2012-05-03 14:02:07", 1336046527},   // summer time, UTC+2
        {"Europe/Berlin", "2012-01-03 14:02:07", 1325595727},   // winter time, UTC+1
        {"Europe/Berlin", "2050-07-01 12:00:00", 2540282400LL},
        {"Europe/Berlin", "2024-03-31 03:00:00", 1711846800},   // first hour of summer time
        {"Europe/Berlin", "2024-10-27 01:59:59", 1729987199},   // last hour of the summer before the change
    };
    for (const TextRow& row : rows) {
        TzScope zone(row.zone);
        EXPECT_EQ(row.seconds, secondsOf(row.text)) << row.zone << " " << row.text;
        EXPECT_EQ(row.text, SDT::timeToText(stamp(row.seconds))) << row.zone;
    }
}

TEST(TimeTexts, RoundTripsFrom1970To2100InBothZones) {
    for (const char* zoneName : {"UTC", "Europe/Berlin"}) {
        TzScope zone(zoneName);
        // A step of a little over 13 days and 7 hours walks through every
        // season and hour of the day.
        for (std::int64_t seconds = 7200; seconds < 4133980799LL; seconds += 1148411) {
            const std::string text = SDT::timeToText(stamp(seconds));
            ASSERT_FALSE(text.empty()) << seconds;
            const std::int64_t back = secondsOf(text);
            std::tm local {};
            const std::time_t t = static_cast<std::time_t>(seconds);
            localtime_r(&t, &local);
            // The second wall-clock hour of an autumn change is ambiguous;
            // the text then reads as its first occurrence (summer time).
            if (back != seconds) {
                EXPECT_EQ(seconds - 3600, back) << zoneName << " " << text;
                EXPECT_EQ(0, local.tm_isdst) << zoneName << " " << text;
            }
        }
    }
}

TEST(TimeTexts, ShortFormsAndSeparators) {
    TzScope zone("UTC");
    const struct {
        const char* text;
        const char* reads;
    } rows[] = {
        {"2012-05", "2012-05-01 00:00:00"},
        {"2012-05-03", "2012-05-03 00:00:00"},
        {"2012-05-03 14:02", "2012-05-03 14:02:00"},
        {"2012-05-03 14-02-07", "2012-05-03 14:02:07"},
        {"2012-5-3 4:2:7", "2012-05-03 04:02:07"},
        {"2012-05-03  14:02:07", "2012-05-03 14:02:07"},
        {"2012-05-00", "2012-05-01 00:00:00"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.reads, SDT::timeToText(stamp(secondsOf(row.text)))) << row.text;
    }
}

TEST(TimeTexts, StampTextAddsMillisecondsAndMicroseconds) {
    TzScope zone("UTC");
    EXPECT_EQ("2012-05-03 14:02:07: 125: 40", SDT::time96ToText(stamp(1336053727, 125040)));
    EXPECT_EQ("1970-01-01 00:00:00: 0: 0", SDT::time96ToText(stamp(0, 0)));
    EXPECT_EQ("2099-01-01 00:00:00: 999: 999", SDT::time96ToText(stamp(4070908800LL, 999999)));
    EXPECT_EQ(": 1: 0", SDT::time96ToText(stamp(-5, 1000)));
}

}  // namespace
