// The generator profiles of the variable-length protocol, row by row: the
// three parameter tables against the device's documented table (one line
// per parameter index, a column per table, "-" for no entry), and the
// profile rows with the type-12 integration-level rule.
#include "Source_Com/CComVlGeneratorProfile.h"
#include "Source_Com/ComVlProtocol.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// index, types 10 and 11, type 12, type 13 (command and index byte).
const char* const kDocumented = R"(
4 - AD00 AD00
5 - 9900 9900
7 - - B000
8 - - B100
9 - - B200
10 - - AB00
11 - 9C00 9C00
12 - 9D81 9D81
13 - A300 A300
15 A300 A300 A300
16 9E00 9E00 9E00
17 B880 - B880
18 B980 B980 B980
19 BA80 BA80 BA80
20 BB80 - -
21 B400 B400 B400
22 B581 B581 B581
23 B781 B781 B781
27 C300 C300 C300
30 CC80 CC80 CC80
31 CD80 CD80 CD80
32 9800 9800 9800
33 9700 9700 9700
34 9B00 9B00 9B00
40 8C00 8C00 8C00
41 BF00 BF00 BF00
42 C000 C000 C000
43 C100 C100 C100
45 9100 9100 9100
49 8D00 8D00 8D00
50 8E00 8E00 8E00
51 8F00 8F00 8F00
52 9000 9000 9000
53 - - 9300
54 - - 9400
55 - - 9500
66 DE00 - -
67 DF00 - -
69 D400 D400 D400
70 - E380 -
71 - E381 -
72 - E382 -
73 - E383 -
74 - E480 -
75 - E481 -
76 - E482 -
77 C800 E483 -
78 - E484 -
79 C900 E485 -
80 - E486 -
81 - E580 -
82 CE00 E581 -
83 CF00 E680 -
84 D000 E681 -
85 D100 E682 -
86 D200 E683 -
87 - E684 -
88 D600 E780 -
89 - E781 -
90 D800 E782 -
91 - E783 -
92 - E800 -
)";

// Walks the text table line by line and looks up each cell in the map of its column, then compares
// the sizes so that surplus entries show as well.
TEST(VlProfileCatalogue, EveryTableRowMatchesTheDocumentedTable)
{
    // Must stand in the order of the text columns, since the same number t picks both the map and
    // the cell.
    const E_VlTable tables[] = {e_vt_10, e_vt_12, e_vt_13};
    QMap<int, S_VlTableEntry> maps[3];
    for (int t = 0; t < 3; ++t)
        maps[t] = vlParameterTable(tables[t]);
    int documented[3] = {0, 0, 0};
    std::istringstream lines(kDocumented);
    std::string line;
    while (std::getline(lines, line)) {
        // The raw string begins with a line break, so its first line is empty.
        if (line.empty())
            continue;
        std::istringstream fields(line);
        int index = 0;
        std::string cells[3];
        fields >> index >> cells[0] >> cells[1] >> cells[2];
        for (int t = 0; t < 3; ++t) {
            SCOPED_TRACE("table column " + std::to_string(t) + ", index " + std::to_string(index));
            if (cells[t] == "-") {
                EXPECT_FALSE(maps[t].contains(index));
                continue;
            }
            ++documented[t];
            // Stops the test at a missing entry, because value() would otherwise return a default
            // entry and the two comparisons below would mislead.
            ASSERT_TRUE(maps[t].contains(index));
            // The high byte is the command and the low byte the index byte: 9D81 gives command 9D
            // and index byte 81.
            const int code = std::stoi(cells[t], nullptr, 16);
            EXPECT_EQ(maps[t].value(index).command, code >> 8);
            EXPECT_EQ(maps[t].value(index).indexByte, code & 0xFF);
        }
    }
    // Nothing beyond the documented rows.
    EXPECT_EQ(maps[0].size(), 36);
    EXPECT_EQ(maps[1].size(), 51);
    EXPECT_EQ(maps[2].size(), 36);
    // Each counted cell was found under its own index, so equal numbers leave no room for an
    // undocumented entry. The fixed sizes above also catch a row dropped from both the text and
    // the code.
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(maps[t].size(), documented[t]);
    EXPECT_TRUE(vlParameterTable(e_vt_none).isEmpty());
}

// One type and level with its expected profile; where exists is false, the fields after it are not
// looked at.
struct ProfileRow {
    quint32 type;
    int level;
    bool exists;
    E_VlTable table;
    E_VlStatusLayout layout;
    int alarms;
    int firstAlarm;
    int warnings;
    int firstWarning;
};

// For type 12 the level matters: level 0 has its own layout, level 1 its own commands with
// numbering from 128, and levels 2 and 3 are alike. The other types found here give the same
// values at the levels tried.
const ProfileRow kProfiles[] = {
    {10, 0, true, e_vt_10, e_vl_A, 0xDA, 0, 0, 0},
    {10, 1, true, e_vt_10, e_vl_A, 0xDA, 0, 0, 0},
    {11, 3, true, e_vt_10, e_vl_A, 0xDA, 0, 0, 0},
    {12, 0, true, e_vt_12, e_vl_B12Level0, 0xDA, 0, 0, 0},
    {12, 1, true, e_vt_12, e_vl_B, 0x81, 128, 0x92, 128},
    {12, 2, true, e_vt_12, e_vl_B, 0xDA, 0, 0, 0},
    {12, 3, true, e_vt_12, e_vl_B, 0xDA, 0, 0, 0},
    {13, 0, true, e_vt_13, e_vl_B, 0xDA, 0, 0xEB, 0},
    {13, 1, true, e_vt_13, e_vl_B, 0xDA, 0, 0xEB, 0},
    {9, 0, false, e_vt_none, e_vl_A, 0, 0, 0, 0},
    {14, 0, false, e_vt_none, e_vl_A, 0, 0, 0, 0},
    {15, 0, false, e_vt_none, e_vl_A, 0, 0, 0, 0},
    {17, 0, false, e_vt_none, e_vl_A, 0, 0, 0, 0},
};

TEST(VlProfileCatalogue, EachTypeAndLevelFindsItsProfile)
{
    for (const ProfileRow& row : kProfiles) {
        SCOPED_TRACE("type " + std::to_string(row.type) + " level " + std::to_string(row.level));
        const S_VlProfile* p = vlProfileFor(row.type, row.level);
        // Compares presence with the expectation first; the unknown types 9, 14, 15 and 17 must
        // give a null pointer, which the next check keeps from being read.
        ASSERT_EQ(p != nullptr, row.exists);
        if (!p)
            continue;
        EXPECT_EQ(p->table, row.table);
        EXPECT_EQ(p->layout, row.layout);
        EXPECT_EQ(p->alarmCommand, row.alarms);
        EXPECT_EQ(p->firstAlarm, row.firstAlarm);
        EXPECT_EQ(p->warningCommand, row.warnings);
        EXPECT_EQ(p->firstWarning, row.firstWarning);
    }
    // Types 10, 11 and 13 make three rows and type 12 three more, so its four levels have to
    // share: 2 and 3 use the same row.
    int count = 0;
    vlProfiles(&count);
    EXPECT_EQ(count, 6) << "one row per type, three for type 12";
}

} // namespace
