// Number-list texts: single numbers, ranges, blanks, empty parts and bad
// input, with the valid flag.
#include "Source_App/NumberList.h"

#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
QList<int> sorted(QList<int> numbers)
{
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}
}

TEST(NumberLists, TextsGiveTheirNumbersAndValidity)
{
    const struct {
        const char* text;
        QList<int> numbers;
        bool valid;
    } rows[] = {
        {"1,3-5", {1, 3, 4, 5}, true},
        {"2, 2 ,2-3", {2, 3}, true},          // each once; blanks removed
        {"4", {4}, true},
        {" 4", {4}, true},                    // one part as it stands: the conversion trims
        {"1 2", {}, false},                   // without a separator the blank stays inside
        {"1,,2", {1, 2}, true},               // the empty part is dropped
        {",", {}, true},                      // nothing but empty parts
        {"1,x", {1}, false},
        {"", {}, false},                      // the empty part is no number
        {"5-3", {}, false},                   // malformed ranges clear the flag
        {"-5", {}, false},
        {"1-2-3", {}, false},
        {"1,5-3,7", {1, 7}, false},
        {"3-3", {3}, true},
        {"a-3", {}, false},
        {"-3--1", {}, false},                 // a negative bound cannot be written
        {"1-65536", {}, true},                // at the cap: filled below
        {"0-65536", {}, false},               // one more than the cap: refused
        {"1-2000000000", {}, false},          // never built
        {"2,1-2000000000", {2}, false},
        {"2147483640-2147483647", {2147483640, 2147483641, 2147483642, 2147483643, 2147483644, 2147483645,
                                   2147483646, 2147483647}, true},
    };
    for (const auto& row : rows) {
        bool valid = !row.valid;
        const QList<int> numbers = parseNumberList(row.text, &valid, ",", "-");
        EXPECT_EQ(valid, row.valid) << row.text;
        if (QString(row.text) == "1-65536") {
            EXPECT_EQ(numbers.size(), kNumberListMaxRangeSize);
            EXPECT_EQ(sorted(numbers).first(), 1);
            EXPECT_EQ(sorted(numbers).last(), 65536);
        } else {
            EXPECT_EQ(sorted(numbers), row.numbers) << row.text;
        }
    }
}

TEST(NumberLists, MarksAreFoundInAnyLetterCaseAndTheFlagMayBeAbsent)
{
    // Letters as marks: the search ignores case, the split respects it.
    bool valid = false;
    EXPECT_EQ(sorted(parseNumberList("1x3", &valid, ";", "x")), (QList<int>{1, 2, 3}));
    EXPECT_TRUE(valid);
    EXPECT_EQ(parseNumberList("1X3", &valid, ";", "x"), QList<int>{});
    EXPECT_FALSE(valid) << "found as a range mark, but not split: no number";
    EXPECT_EQ(sorted(parseNumberList("1;2", nullptr, ";", "-")), (QList<int>{1, 2}));
}
