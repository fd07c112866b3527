// The simulated generator's table file under each protocol: a line sets the
// protocol's own value (register, device parameter or read command), a line
// out of that protocol's range or without two numbers stops the start and
// names the line; an unknown protocol does not start.
#include "legacy-sim/LegacySim.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

struct TableFileCase {
    const char* name;
    const char* protocol;
    const char* table;
    const char* error;  // empty: starts
    const char* get;    // with a start: the command and the reply it gives
    const char* value;
};

const TableFileCase kTableFileCases[] = {
    {"FiveByteRegisterByParameter", "5byte", "# status word\n\n225 0x0042\n", "", "get 97", "66"},
    {"FiveByteNoSuchRegister", "5byte", "300 1\n", "bad table line: 300 1", "", ""},
    {"FiveByteValueTooWide", "5byte", "5 70000\n", "bad table line: 5 70000", "", ""},
    {"Zr4400SignedParameter", "zr4400", "4000 -5\n", "", "get 4000", "-5"},
    {"Zr4400NoSuchParameter", "zr4400", "70000 1\n", "bad table line: 70000 1", "", ""},
    {"VlReadCommand", "vl", "0xA0 258\n", "", "get 0xA0", "258"},
    {"VlNoSuchCommand", "vl", "256 1\n", "bad table line: 256 1", "", ""},
    {"VlNotANumber", "vl", "0xA0 many\n", "bad table line: 0xA0 many", "", ""},
    {"UnknownProtocol", "7byte", "", "unknown protocol 7byte", "", ""},
};

class LegacySimTableFile : public ::testing::TestWithParam<TableFileCase> {};

TEST_P(LegacySimTableFile, LoadsOrNamesTheLine)
{
    const TableFileCase& c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    LegacySim::Options options;
    options.linkPath = folder.filePath("ttyLegacy").toStdString();
    options.protocol = c.protocol;
    options.tableFile = folder.filePath("table.txt").toStdString();
    std::ofstream(options.tableFile) << c.table;
    LegacySim sim(options);
    std::string error;
    const bool started = sim.start(&error);
    EXPECT_EQ(std::string(c.error), error);
    ASSERT_EQ(std::string(c.error).empty(), started);
    if (started)
        EXPECT_EQ(c.value, sim.command(c.get));
}

INSTANTIATE_TEST_SUITE_P(Protocols, LegacySimTableFile, ::testing::ValuesIn(kTableFileCases),
                         [](const ::testing::TestParamInfo<TableFileCase>& info) { return info.param.name; });

} // namespace
