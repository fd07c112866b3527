// The rows that ctrl_platform shares with ctrl_generator (same index and
// name): 119 of them, field for field the same but for the four named
// differences.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "GeneratorTableAccess.h"
#include "platform_test/dictionary/PlatformParameterDictionary.h"

namespace {

// The generator's rows are put into a map by index, and each platform row that agrees with one in
// index and name is compared with it field by field. The names of the differing fields must equal
// the expected set, which is empty for a row not listed. A second pass then checks the values
// behind the listed differences. This helper turns a null text into a marker, so that it can be
// compared as a string and stays distinct from an empty one.
std::string textOf(const char* text) { return text == nullptr ? std::string("<none>") : std::string(text); }

// The fields of a row that differ, by name.
std::set<std::string> differences(const ParameterDefinition& a, const ParameterDefinition& b) {
    std::set<std::string> fields;
    // Only a mismatch leaves a name in the set, so two equal rows give an empty one. Index and
    // name are not compared here, as the caller has already paired the rows by them.
    auto compare = [&fields](const char* field, bool same) {
        if (!same) {
            fields.insert(field);
        }
    };
    compare("type", a.dataType == b.dataType);
    compare("count", a.elementCount == b.elementCount);
    compare("segment", a.segment == b.segment);
    compare("kind", a.kind == b.kind);
    compare("read level", a.readLevel == b.readLevel);
    compare("write level", a.writeLevel == b.writeLevel);
    compare("mapping", textOf(a.mapping) == textOf(b.mapping));
    compare("remote mode", a.remoteMode == b.remoteMode);
    compare("limit count", a.limitCount == b.limitCount);
    compare("linked", a.linkedIndex == b.linkedIndex);
    compare("lock mask", a.writeLockMask == b.writeLockMask);
    compare("without control", a.writableWithoutControl == b.writableWithoutControl);
    compare("always notify", a.alwaysNotify == b.alwaysNotify);
    compare("recipe excluded", a.recipeExcluded == b.recipeExcluded);
    // Limits and defaults are compared as text, not as numbers: "1" and "1.0" would count as a
    // difference.
    compare("minimum", textOf(a.minimum) == textOf(b.minimum));
    compare("maximum", textOf(a.maximum) == textOf(b.maximum));
    compare("default", textOf(a.defaultValue) == textOf(b.defaultValue));
    return fields;
}

TEST(PlatformSharedRows, OnlyTheNamedDifferencesFromTheGeneratorsRows) {
    const GeneratorDictionaryTable generator = GeneratorParameterDictionary_table();
    // The map points into the generator's own rows and copies none.
    std::map<std::uint16_t, const ParameterDefinition*> byIndex;
    for (std::size_t i = 0; i < generator.count; ++i) {
        byIndex[generator.rows[i].index] = &generator.rows[i];
    }
    const std::map<std::uint16_t, std::set<std::string>> expected = {
        {602, {"segment"}}, {604, {"segment"}}, {612, {"segment"}}, {610, {"write level"}}};

    const PlatformDictionaryTable platform = PlatformParameterDictionary_table();
    int shared = 0;
    for (std::size_t i = 0; i < platform.count; ++i) {
        const ParameterDefinition& row = platform.rows[i];
        const auto found = byIndex.find(row.index);
        // An index used under another name is a different parameter and is not counted as shared.
        if (found == byIndex.end() || std::strcmp(found->second->name, row.name) != 0) {
            continue;
        }
        ++shared;
        const auto named = expected.find(row.index);
        // Equality works both ways: an unlisted difference fails, and so does a listed one that
        // has gone. Row 602, for example, must give exactly "segment".
        EXPECT_EQ(named == expected.end() ? std::set<std::string>() : named->second,
                  differences(row, *found->second))
            << row.index << " " << row.name;
    }
    // A renamed or removed row would simply be skipped by the loop above; the count makes that
    // visible.
    EXPECT_EQ(119, shared);
    // where they differ, the platform keeps its counters in the power-fail
    // segment and asks for service level to reset the operating hours
    for (std::uint16_t index : {602, 604, 612}) {
        EXPECT_EQ(ParameterSegment::Flash, byIndex[index]->segment) << index;
    }
    for (std::size_t i = 0; i < platform.count; ++i) {
        const ParameterDefinition& row = platform.rows[i];
        if (row.index == 602 || row.index == 604 || row.index == 612) {
            EXPECT_EQ(ParameterSegment::PowerFail, row.segment) << row.index;
        }
        if (row.index == 610) {
            // The comparison only says that the write levels differ; these two lines fix which
            // side has 3 and which has 2.
            EXPECT_EQ(3, row.writeLevel);
            EXPECT_EQ(2, byIndex[610]->writeLevel);
        }
    }
}

}  // namespace
