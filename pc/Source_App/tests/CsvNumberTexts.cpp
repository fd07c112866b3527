// The data log's number texts against the standard library's "%g" text
// with six significant digits (what the export wrote before): a table of
// edge values and a sweep over every decade the short path takes and past
// it on both sides, with values on and beside the rounding halves.
#include "Source_App/CsvNumberText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {
std::string standardText(double value)
{
    char text[kCsvNumberTextMax];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr;
    return std::string(text, end);
}

std::string csvText(double value)
{
    char text[kCsvNumberTextMax];
    return std::string(text, csvGeneralNumber(text, value));
}
} // namespace

TEST(CsvNumberTexts, EdgeValuesReadAsTheStandardText)
{
    const struct {
        double value;
        const char* text;
    } rows[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {-1.0, "-1"},
        {0.5, "0.5"},
        {62.5, "62.5"},
        {-9259.21875, "-9259.22"},
        {123456.0, "123456"},
        {123456.5, "123456"},          // a half exactly: to the even digit
        {123457.5, "123458"},
        {999999.0, "999999"},
        {999999.5, "1e+06"},
        {1e6, "1e+06"},
        {-1234567.0, "-1.23457e+06"},
        {1e-4, "0.0001"},
        {9.999995e-5, "0.0001"},
        {9.99999e-5, "9.99999e-05"},
        {0.000123456789, "0.000123457"},
        {1.5e-300, "1.5e-300"},
        {-2.5e300, "-2.5e+300"},
        {std::numeric_limits<double>::denorm_min(), "4.94066e-324"},
        {std::numeric_limits<double>::max(), "1.79769e+308"},
        {99999.95, "99999.9"},         // the double lies below the half
        {0.30000000000000004, "0.3"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(csvText(row.value), standardText(row.value)) << row.value;
        EXPECT_EQ(csvText(row.value), row.text) << row.value;
    }
}

TEST(CsvNumberTexts, EveryDecadeReadsAsTheStandardText)
{
    std::mt19937_64 random(137);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    int checked = 0;
    for (int decade = -7; decade <= 8; ++decade) {
        const double scale = std::pow(10.0, decade);
        for (int i = 0; i < 20000; ++i) {
            const double value = mantissa(random) * scale;
            // The value itself, its neighbours, and the six-digit halves near it.
            const double halfway = (std::floor(value / scale * 1e5) + 0.5) / 1e5 * scale;
            for (double probe : {value, std::nextafter(value, 0.0), std::nextafter(value, 1e308), halfway,
                                 std::nextafter(halfway, 0.0), std::nextafter(halfway, 1e308)}) {
                for (double sign : {1.0, -1.0}) {
                    ASSERT_EQ(csvText(sign * probe), standardText(sign * probe)) << sign * probe;
                    ++checked;
                }
            }
        }
        // The powers of ten and their neighbours.
        for (double probe : {scale, std::nextafter(scale, 0.0), std::nextafter(scale, 1e308)})
            ASSERT_EQ(csvText(probe), standardText(probe)) << probe;
    }
    // Samples as a logger gives them: small integers over powers of two,
    // times a scale factor.
    for (int k = -40000; k <= 40000; ++k) {
        for (double factor : {0.5, 1.5, 7.5, 0.001, 1000.0}) {
            const double value = k / 8.0 * factor;
            ASSERT_EQ(csvText(value), standardText(value)) << value;
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000000);
}
