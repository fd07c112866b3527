// The rows of the master DSP, module DSP and high-voltage supply families,
// as the parameter manager holds them after start-up on a running system
// CAN line: each row's index, name, type, levels, limits, flags and mapping
// derived here from the families' rules (index rules, block positions,
// group layouts, process-image subindex rules) and compared; the count the
// manager's start checks; and a start without a line, which leaves out the
// process-image rows only and warns.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "GeneratorCanLine.h"
#include "adapter/OHardware.h"
#include "base/CDataType.h"
#include "framework/Framework.h"
#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "model/CParameter.h"
#include "model/CParameterManager.h"
#include "model/ModelServices.h"
#include "model/ParameterManagerDefs.h"
#include "sim/SimBoard.h"
#include "testsupport/TestBoardRoot.h"
#include "testsupport/services/ManagerTeardown.h"

namespace {

namespace fs = std::filesystem;

// --- the rows as the families define them -----------------------------------------------------

struct Expected {
    // Rows are identified by this index everywhere: the tests look the parameter up by it, so the
    // order of the generated list carries no meaning once the index is set.
    std::uint16_t index;
    // The full name is kept because several different names can become the same once cut;
    // comparisons take the first 32 characters of it.
    std::string name;        // before the cut to 32 characters
    int type;
    int writeLevel;
    int remoteMode;
    int alwaysNotify;
    // The limits are literal texts, converted to the type's bytes by literalBytes before they are
    // compared.
    std::string minimum;
    std::string maximum;
    std::string mapping;
};

// One entry of a channel's group layout. Its place in the list gives both the object's subindex
// (place + 1) and the row's offset within the block, so entries must not be reordered or dropped.
struct Member {
    const char* suffix;
    int type;
};

// Fifteen entries, which is why analog input blocks are spaced 15 rows apart. For example _FLAG is
// the ninth entry, so it sits 8 rows after the block's start and maps to subindex 09.
const std::vector<Member> kAnalogInput = {
    {"_MIN_VALUE", UINT16},          {"_MAX_VALUE", UINT16},            {"_ALARM_LOWER_LIMIT", UINT16},
    {"_ALARM_UPPER_LIMIT", UINT16},  {"_WARNING_LOWER_LIMIT", UINT16},  {"_WARNING_UPPER_LIMIT", UINT16},
    {"_TIME_VALUE", UINT16},         {"_TIME_FACTOR", UINT16},          {"_FLAG", UINT16},
    {"_EXPONENT", SINT8},            {"_FILFAC_REAL_VALUE", UINT8},     {"_FILFAC_DISPLAY_VALUE", UINT8},
    {"_QUADFAC_DISPLAY_VALUE", UINT8}, {"_CHANNEL_IDENT", UINT8},       {"_FACTOR_PERCENT", UINT8}};
// Five entries, so output blocks are spaced 5 rows apart; _CORRECTION_FACTOR comes last, at
// subindex 05.
const std::vector<Member> kAnalogOutput = {{"_MIN_VALUE", UINT16}, {"_MAX_VALUE", UINT16}, {"_EXPONENT", SINT8},
                                           {"_CHANNEL_IDENT", UINT8}, {"_CORRECTION_FACTOR", UINT16}};
// Four entries, so digital blocks are spaced 4 rows apart. Here _CHANNEL_IDENT comes first, unlike
// in the analog layouts.
const std::vector<Member> kDigital = {
    {"_CHANNEL_IDENT", UINT8}, {"_FLAG", UINT16}, {"_TIME_FACTOR", UINT16}, {"_TIME_VALUE", UINT16}};

// Gives the type's spelling inside a mapping text. Whatever is not one of the three unsigned types
// comes out as Integer8, so a further type needs its own branch here and in high().
std::string typeName(int type) {
    return type == UINT8 ? "Unsigned8" : type == UINT16 ? "Unsigned16" : type == UINT32 ? "Unsigned32" : "Integer8";
}
// Lower end of the type's full range; every type but SINT8 is unsigned in these families and
// starts at 0.
std::string low(int type) { return type == SINT8 ? "-128" : "0"; }
// The signed maximum is written with its plus sign, which CDataType_parseLiteral has to accept.
std::string high(int type) {
    return type == UINT8 ? "255" : type == UINT16 ? "65535" : type == UINT32 ? "4294967295" : "+127";
}
std::string mapping(int node, int object, int subindex, const std::string& type) {
    char text[64];
    std::snprintf(text, sizeof text, "cop://1/%d/%04X/%02X/%s", node, object, subindex, type.c_str());
    return text;
}

// One block of an SDO list: the position of its first row, its object and
// what stands there.
struct Block {
    // Counted from 0 within the device's own list, not a parameter index; sdoRows adds the
    // device's first index.
    int firstQ;
    // Not used by layout C, whose objects 0x5100 and 0x5101 are fixed in sdoRows.
    int object;
    std::string name;            // channel or row name
    // Selects the branch in sdoRows, which sets the number of rows and their write level: 7 for
    // counters, 1 for settings, 2 for the rest.
    char layout;                 // A analog input, O analog output, D digital, C counters, S setting, V value
    int type = 0;                // S, V
    int subindex = 0;            // S, V; C: subindex of the hours counter
    // Needed when the node's object is wider than the row, as with NV_PULSE_FREQUENCY: a UINT16
    // row on an Unsigned32 object. Left out, the row's own type is used.
    std::string objectType = ""; // S: the mapped object's type name
};

// The rows of one device's SDO list; also checks that every block begins
// at the position the list gives it.
std::vector<Expected> sdoRows(const std::string& prefix, int firstIndex, int node, const std::vector<Block>& blocks) {
    // The rows gathered so far also serve as the position counter: their number gives the next
    // row's index and is what each block's firstQ is checked against.
    std::vector<Expected> rows;
    // Appends one row with the next free index, so the order of the calls is the order of the
    // indices. The size is read before the row is added: the first row gets firstIndex itself.
    // Limits follow the row's type, while the mapping carries objectType, which may differ.
    auto add = [&](const std::string& name, int type, int object, int subindex, int writeLevel,
                   const std::string& objectType) {
        rows.push_back({static_cast<std::uint16_t>(firstIndex + rows.size()), prefix + name, type, writeLevel, 0, 1,
                        low(type), high(type), mapping(node, object, subindex, objectType)});
    };
    for (const Block& b : blocks) {
        // A mismatch is reported but does not stop the list; the indices go on from the real row
        // count, so later blocks of the same device may be reported too.
        EXPECT_EQ(static_cast<std::size_t>(b.firstQ), rows.size()) << prefix << b.name;
        switch (b.layout) {
        case 'C':
            // Seven rows in all: one hours counter and six switch-on counters. Only the hours
            // counter's subindex varies by family: 00 for the DSPs, 01 for the supplies.
            add("OPERATING_HOURS_COUNTER", UINT32, 0x5100, b.subindex, 7, "Unsigned32");
            for (int c = 1; c <= 6; ++c) {
                add("VUVUD_ON_COUNTER_" + std::to_string(c), UINT32, 0x5101, c, 7, "Unsigned32");
            }
            break;
        case 'S':
            add(b.name, b.type, b.object, b.subindex, 1, b.objectType.empty() ? typeName(b.type) : b.objectType);
            break;
        case 'V':
            add(b.name, b.type, b.object, b.subindex, 2, typeName(b.type));
            break;
        // Layouts A, O and D expand to one row per member of their list. A letter not handled
        // above ends up here as a digital channel.
        default: {
            const std::vector<Member>& members = b.layout == 'A' ? kAnalogInput : b.layout == 'O' ? kAnalogOutput : kDigital;
            for (std::size_t m = 0; m < members.size(); ++m) {
                // Subindexes start at 1, hence m + 1: the fifteenth member of an analog input maps
                // to 0F.
                add(b.name + members[m].suffix, members[m].type, b.object, static_cast<int>(m + 1), 2,
                    typeName(members[m].type));
            }
        }
        }
    }
    return rows;
}

// Process-image rows map to node 1, the master's own dictionary, and differ from SDO rows in write
// level 6, remote mode 1 and no constant notification. The UINT16 maximum is 65335, below the
// type's 65535, so high() cannot stand in for it.
Expected processRow(int index, const std::string& name, int type, int object, int subindex) {
    return {static_cast<std::uint16_t>(index), name, type, 6, 1, 0, low(type), type == UINT16 ? "65335" : "+127",
            mapping(1, object, subindex, typeName(type))};
}

// Twelve process-image rows at 1000 to 1011, followed by the 273 SDO rows of node 2 at 5194 to
// 5466.
std::vector<Expected> masterDspRows() {
    std::vector<Expected> rows;
    const char* wide[] = {"MDF_AI_PI_A", "MDF_AI_PR_A", "MDF_AI_DUTY_CYCLE", "MDF_AI_PULSE_FREQ", "MDF_AI_Q_1",
                          "MDF_AI_Q_2"};
    const char* narrow[] = {"MDF_AI_T_CW_1",  "MDF_AI_T_CW_2",  "MDF_AI_T_ENV_1",
                            "MDF_AI_T_ENV_2", "MDF_AI_T_ENV_3", "MDF_AI_T_ENV_4"};
    for (int p = 0; p < 6; ++p) {
        rows.push_back(processRow(1000 + p, std::string("S_DSP_") + wide[p], UINT16, 0xA580, p + 1));
    }
    // The subindexes start again at 1 because the 8-bit values have an object of their own, A480,
    // while the parameter indices run on from 1006.
    for (int p = 0; p < 6; ++p) {
        rows.push_back(processRow(1006 + p, std::string("S_DSP_") + narrow[p], SINT8, 0xA480, p + 1));
    }
    // Positions 0 to 10: seven counter rows, then four single settings. The first three settings
    // are 16 bits wide in the row but mapped as Unsigned32, so their limits stay 0 to 65535.
    std::vector<Block> blocks = {{0, 0x5100, "", 'C', 0, 0x00},
                                 {7, 0x5102, "NV_PULSE_FREQUENCY", 'S', UINT16, 0, "Unsigned32"},
                                 {8, 0x5103, "NV_DUTY_CYCLE", 'S', UINT16, 0, "Unsigned32"},
                                 {9, 0x5104, "NV_IGNITION_INACTIVE", 'S', UINT16, 0, "Unsigned32"},
                                 {10, 0x5105, "NR_OF_12KW_MODULES", 'S', UINT8, 0}};
    const char* inputs[] = {"MDF_AI_PI",   "MDF_AI_PI_A",   "MDF_AI_PR_P",    "MDF_AI_PR_A",    "MDF_AI_TV",
                            "MDF_AI_TF",   "MDF_AI_Q_1",    "MDF_AI_Q_2",     "MDF_AI_T_CW_1",  "MDF_AI_T_CW_2",
                            "MDF_AI_T_ENV_1", "MDF_AI_T_ENV_2", "MDF_AI_T_ENV_3", "MDF_AI_T_ENV_4"};
    // The 14 inputs fill positions 11 to 220, since 11 + 15 * 14 = 221 is where the outputs begin.
    // Each channel has its own object, counted up from 0x5200.
    for (int c = 0; c < 14; ++c) {
        blocks.push_back({11 + 15 * c, 0x5200 + c, inputs[c], 'A'});
    }
    const char* outputs[] = {"MDF_AO_PI", "MDF_AO_PR", "MDF_AO_CH3", "MDF_AO_CH4"};
    for (int c = 0; c < 4; ++c) {
        blocks.push_back({221 + 5 * c, 0x5300 + c, outputs[c], 'O'});
    }
    const char* digitals[] = {"MDF_DIO_ILC",   "MDF_DIO_ILC_R", "MDF_DIO_LC_1",  "MDF_DIO_LC_2",
                              "MDF_DIO_FAN_1", "MDF_DIO_FAN_2", "MDF_DIO_FAN_3", "MDF_DIO_FAN_4"};
    // The last block starts at 241 + 4 * 7 = 269 and ends at 272, the final position of the list.
    for (int c = 0; c < 8; ++c) {
        blocks.push_back({241 + 4 * c, 0x5400 + c, digitals[c], 'D'});
    }
    std::vector<Expected> sdo = sdoRows("S_DSP_", 5194, 2, blocks);
    // 7 counters + 4 settings + 14 * 15 + 4 * 5 + 8 * 4 = 273. The block check only looks at where
    // blocks begin, so this count is what catches a wrong length of the last one.
    EXPECT_EQ(273u, sdo.size());
    rows.insert(rows.end(), sdo.begin(), sdo.end());
    return rows;
}

// Rows of module n, counted from 1 to 8: 17 process-image rows and 330 SDO rows on node 9 + n.
std::vector<Expected> moduleDspRows(int n) {
    const std::string prefix = "M_DSP_" + std::to_string(n) + "_";
    std::vector<Expected> rows;
    // positions 0-5 and 13-16 on A580 (k = 0..9), 6-12 on A480 (k = 0..6)
    const char* names[] = {"MDF_AI_ST1_DC_1", "MDF_AI_ST2_DC_2", "MDF_AI_PI_1",  "MDF_AI_PI_2",  "MDF_AI_PR_1",
                           "MDF_AI_PR_2",     "MDF_AI_T_1",      "MDF_AI_T_2",   "MDF_AI_T_3",   "MDF_AI_T_4",
                           "MDF_AI_T_5",      "MDF_AI_T_6",      "MDF_AI_T_7",   "MDF_AI_U_B_1", "MDF_AI_U_B_2",
                           "MDF_AI_I_B_1",    "MDF_AI_I_B_2"};
    for (int p = 0; p < 17; ++p) {
        // The 8-bit temperatures lie in the middle of the position order, so the 16-bit rows on
        // both sides of them share one running k: position 5 has k = 5 and position 13 goes on
        // with k = 6.
        const bool narrow = p >= 6 && p <= 12;
        const int k = narrow ? p - 6 : (p < 6 ? p : p - 7);
        // Subindexes 1 to 6 of both objects belong to the master DSP, so the modules start at 07,
        // with 7 narrow or 10 wide values each. Module 8, position 6: k = 0 and 7 + 7 * 7 = 56,
        // which is subindex 38 of A480 at index 1012 + 119 + 6 = 1137.
        const int subindex = narrow ? 0x07 + 7 * (n - 1) + k : 0x07 + 10 * (n - 1) + k;
        rows.push_back(processRow(1012 + 17 * (n - 1) + p, prefix + names[p], narrow ? SINT8 : UINT16,
                                  narrow ? 0xA480 : 0xA580, subindex));
    }
    std::vector<Block> blocks = {{0, 0x5100, "", 'C', 0, 0x00}};
    // The object is listed with each channel because the numbers have a gap: 0x5207 is followed by
    // 0x520A, so it cannot be computed from the channel's place as for the master DSP.
    const std::vector<std::pair<const char*, int>> inputs = {
        {"MDF_AI_ST1_DC_1", 0x5200}, {"MDF_AI_ST2_DC_2", 0x5201}, {"MDF_AI_ST3_X", 0x5202}, {"MDF_AI_ST4_Y", 0x5203},
        {"MDF_AI_PI_1", 0x5204},     {"MDF_AI_PI_2", 0x5205},     {"MDF_AI_PR_1", 0x5206},  {"MDF_AI_PR_2", 0x5207},
        {"MDF_AI_T_1", 0x520A},      {"MDF_AI_T_2", 0x520B},      {"MDF_AI_T_3", 0x520C},   {"MDF_AI_T_4", 0x520D},
        {"MDF_AI_T_5", 0x520E},      {"MDF_AI_T_6", 0x520F},      {"MDF_AI_T_7", 0x5210},   {"MDF_AI_U_B_1", 0x5211},
        {"MDF_AI_U_B_2", 0x5212},    {"MDF_AI_I_B_1", 0x5213},    {"MDF_AI_I_B_2", 0x5214}};
    for (std::size_t c = 0; c < inputs.size(); ++c) {
        blocks.push_back({7 + 15 * static_cast<int>(c), inputs[c].second, inputs[c].first, 'A'});
    }
    const char* digitals[] = {"MDF_DIO_ILC",   "MDF_DIO_FAN_1", "MDF_DIO_FAN_2", "MDF_DIO_FAN_3",
                              "MDF_DIO_FAN_4", "MDF_DIO_R_5",   "MDF_DIO_R_6",   "MDF_DIO_R_7"};
    // 292 is 7 + 15 * 19, the end of the 19 analog inputs; the eight digital blocks then reach up
    // to 323.
    for (int c = 0; c < 8; ++c) {
        blocks.push_back({292 + 4 * c, 0x5400 + c, digitals[c], 'D'});
    }
    // These two share their names with analog input channels, but the channels' rows all carry a
    // suffix, so the full names stay distinct.
    blocks.push_back({324, 0x5408, "MDF_AI_ST3_X", 'V', UINT16, 0x00});
    blocks.push_back({325, 0x5409, "MDF_AI_ST4_Y", 'V', UINT16, 0x00});
    blocks.push_back({326, 0x5110, "DATA_LOGGING_CYCLE_TIME", 'V', UINT32, 0x00});
    blocks.push_back({327, 0x5111, "DATA_LOGGING_TRIGGER_EVENT", 'V', UINT16, 0x00});
    blocks.push_back({328, 0x5112, "DATA_LOGGING_TRIGGER_REASON", 'V', UINT16, 0x00});
    // The number of data records is the only one of these single values at subindex 01.
    blocks.push_back({329, 0x5113, "DATA_LOGGING_NR_OF_DATA_RECORDS", 'V', UINT16, 0x01});
    // Each module takes 330 indices: module 3 begins at 5467 + 660 = 6127, and its first analog
    // input row, at position 7, is 6134.
    std::vector<Expected> sdo = sdoRows(prefix, 5467 + 330 * (n - 1), 9 + n, blocks);
    EXPECT_EQ(330u, sdo.size());
    rows.insert(rows.end(), sdo.begin(), sdo.end());
    return rows;
}

// Rows of supply n, counted from 1 to 8: 4 process-image rows and 67 SDO rows on node 19 + n. The
// same four channel names serve both groups.
std::vector<Expected> supplyRows(int n) {
    const std::string prefix = "HVPS_" + std::to_string(n) + "_";
    std::vector<Expected> rows;
    const char* names[] = {"MDF_AI_U_B_1", "MDF_AI_U_B_2", "MDF_AI_I_B_1", "MDF_AI_I_B_2"};
    for (int p = 0; p < 4; ++p) {
        // The supplies follow the modules' last subindex, 56, on A580. Supply 8, position 3: index
        // 1148 + 28 + 3 = 1179 and subindex 57 hex + 31 = 76 hex.
        rows.push_back(processRow(1148 + 4 * (n - 1) + p, prefix + names[p], UINT16, 0xA580, 0x57 + 4 * (n - 1) + p));
    }
    std::vector<Block> blocks = {{0, 0x5100, "", 'C', 0, 0x01}};
    for (int c = 0; c < 4; ++c) {
        blocks.push_back({7 + 15 * c, 0x5200 + c, names[c], 'A'});
    }
    // 7 counters + 4 * 15 = 67 rows per supply, so supply 2 begins at 8107 + 67 = 8174.
    std::vector<Expected> sdo = sdoRows(prefix, 8107 + 67 * (n - 1), 19 + n, blocks);
    EXPECT_EQ(67u, sdo.size());
    rows.insert(rows.end(), sdo.begin(), sdo.end());
    return rows;
}

// The list goes device by device, so its indices jump between the process-image range (1000 to
// 1179) and the SDO range (5194 to 8642) and are not sorted.
std::vector<Expected> allFamilyRows() {
    std::vector<Expected> rows = masterDspRows();
    for (int n = 1; n <= 8; ++n) {
        std::vector<Expected> more = moduleDspRows(n);
        rows.insert(rows.end(), more.begin(), more.end());
    }
    for (int n = 1; n <= 8; ++n) {
        std::vector<Expected> more = supplyRows(n);
        rows.insert(rows.end(), more.begin(), more.end());
    }
    return rows;
}

// --- error reports of the manager's start ----------------------------------------------------

struct Reports {
    // Error numbers in the order they arrive. Reports and withdrawals are kept apart because the
    // tests distinguish a start that raises the incomplete-dictionary error from one that clears
    // it.
    std::vector<std::uint32_t> reported;
    std::vector<std::uint32_t> withdrawn;
};
Reports gReports;
// The pointer only has to be non-null and recognisable as a handle; the recording functions ignore
// it and write to gReports directly.
CErrorHandler* fakeHandler() { return reinterpret_cast<CErrorHandler*>(&gReports); }
int recordReport(CErrorHandler*, ErrorClass, std::uint32_t number, std::uint32_t, std::uint32_t) {
    gReports.reported.push_back(number);
    return 0;
}
int recordWithdrawal(CErrorHandler*, ErrorClass, std::uint32_t number, std::uint32_t, std::uint32_t) {
    gReports.withdrawn.push_back(number);
    return 0;
}
CLoggingManager* noLoggingManager() { return nullptr; }
void noEvent(CLoggingManager*, std::uint32_t, std::int32_t, std::int32_t) {}
void noChange(CLoggingManager*, std::int32_t, std::int32_t, std::uint16_t, std::uint8_t) {}
// The entries are matched by position, so their order must follow the fields of
// ModelSystemServices.
const ModelSystemServices kRecordingSystem = {fakeHandler, recordReport, recordWithdrawal, noLoggingManager, noEvent,
                                              noChange};

bool contains(const std::vector<std::uint32_t>& numbers, std::uint32_t number) {
    return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

// --- fixture ----------------------------------------------------------------------------------------

class DeviceFamilies : public ::testing::Test {
protected:
    // The board root is set before frameworkInit, and the recording services are in place before a
    // test creates the manager, so that reports from its creation are caught too. The manager
    // itself is left to startWithLine, because the bit-rate code differs between tests.
    void SetUp() override {
        std::string pattern = testMakeTempFolder("km09-families");
        ASSERT_FALSE(pattern.empty());
        root_ = pattern;
        ASSERT_EQ(0, simBoardSetRoot(root_));
        frameworkInit();
        // The record is global and would otherwise carry the numbers of the previous test into
        // this one.
        gReports = Reports{};
        ModelServices_setSystem(&kRecordingSystem);
    }

    // Takes things down from the user to the used: the manager first, then the adapter, then the
    // line. The recording services stay set until the manager is gone.
    void TearDown() override {
        testDestroyParameterManager(manager);
        OHardware_destroyAdapter();
        line_.reset();
        ModelServices_setSystem(nullptr);
        std::error_code ignored;
        // The overload with an error code keeps a folder that cannot be removed from throwing out
        // of the teardown.
        fs::remove_all(root_, ignored);
    }

    // The line must be hosted before the manager is created. Hosting is expected to succeed even
    // with a bit-rate code the front refuses; the refusal then shows in the manager's rows. Only
    // the creation is timed, not CParameterManager_start.
    void startWithLine(std::int32_t baudCode) {
        line_ = std::make_unique<GeneratorCanLine>(baudCode);
        ASSERT_TRUE(line_->hosted()) << line_->error();
        const auto begin = std::chrono::steady_clock::now();
        manager = CParameterManager_Create();
        startMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin)
                      .count();
        ASSERT_NE(nullptr, manager);
        CParameterManager_start(manager);
    }

    std::string root_;
    std::unique_ptr<GeneratorCanLine> line_;
    CParameterManager* manager = nullptr;
    long long startMs = 0;
};

// Turns a limit's text into the type's own bytes, so limits of all types can be compared as plain
// byte vectors. A text that does not parse is reported, and the test goes on with the bytes as
// they are.
std::vector<std::uint8_t> literalBytes(int type, const std::string& literal) {
    std::vector<std::uint8_t> bytes(CDataType_getSize(type), 0);
    EXPECT_EQ(0, CDataType_parseLiteral(type, literal.c_str(), bytes.data())) << literal;
    return bytes;
}

TEST_F(DeviceFamilies, EveryRowAsItsFamilyDefinesIt) {
    startWithLine(4);
    EXPECT_EQ(kGeneratorDictionaryEntries, CParameterManager_getDictionaryCount(manager));
    // A complete dictionary is expected to withdraw the error actively, not merely to leave it
    // unreported.
    EXPECT_TRUE(contains(gReports.withdrawn, kErrorDictionaryIncomplete));
    EXPECT_FALSE(contains(gReports.reported, kErrorDictionaryIncomplete));

    const std::vector<Expected> rows = allFamilyRows();
    // Per device, process-image plus SDO rows: 12 + 273 = 285, 17 + 330 = 347 and 4 + 67 = 71,
    // which makes 3629 in all.
    ASSERT_EQ(285u + 8 * 347 + 8 * 71, rows.size());
    for (const Expected& row : rows) {
        SCOPED_TRACE(row.name);
        CParameter* p = CParameterManager_findParameter(manager, row.index);
        ASSERT_NE(nullptr, p) << row.index;
        // A name of the full length may fill the field without a terminating zero, so strnlen
        // bounds the read by the field's size.
        EXPECT_EQ(row.name.substr(0, 32), std::string(p->name, strnlen(p->name, sizeof p->name)));
        EXPECT_EQ(row.type, CParameter_getDataType(p));
        EXPECT_EQ(1, CParameter_getElementCount(p));
        EXPECT_EQ(nullptr, CParameter_getSegment(p));
        EXPECT_EQ(eResult, CParameter_getKind(p));
        EXPECT_EQ(1, CParameter_getReadLevel(p));
        EXPECT_EQ(row.writeLevel, CParameter_getWriteLevel(p));
        EXPECT_EQ(row.remoteMode, p->remoteMode);
        EXPECT_EQ(row.alwaysNotify, p->alwaysNotify);
        EXPECT_EQ(0, CParameter_isWritableWithoutControl(p));
        EXPECT_EQ(1, CParameter_isRecipeExcluded(p));
        EXPECT_EQ(0, p->linkedIndex);
        EXPECT_EQ(0, p->writeLockMask);
        // Has to stop the test here, since comparing a string with a null pointer in the next
        // check would be undefined.
        ASSERT_NE(nullptr, p->mappingText);
        EXPECT_EQ(row.mapping, p->mappingText);
        std::vector<std::uint8_t> limit(CParameter_getElementSize(p));
        // Selector 1 gives the minimum and 2 the maximum; both go into the same buffer, so each is
        // checked before the next call.
        CParameter_getLimit(p, 1, limit.data());
        EXPECT_EQ(literalBytes(row.type, row.minimum), limit) << "minimum " << row.minimum;
        CParameter_getLimit(p, 2, limit.data());
        EXPECT_EQ(literalBytes(row.type, row.maximum), limit) << "maximum " << row.maximum;
        // Filled with AA first, so a read that reports success without writing the buffer cannot
        // pass for the default of 0.
        std::vector<std::uint8_t> value(CParameter_getElementSize(p), 0xAA);
        EXPECT_EQ(0, CParameter_read(p, 1, kAccessLevelInternal, 0, value.data(), static_cast<std::uint16_t>(value.size())));
        EXPECT_EQ(std::vector<std::uint8_t>(value.size(), 0), value) << "default";
    }
}

TEST_F(DeviceFamilies, CutNamesStayDistinctButForTheModulesWarningLimits) {
    startWithLine(4);
    const std::vector<Expected> rows = allFamilyRows();
    std::map<std::string, std::vector<std::string>> byCut;  // cut name -> full names
    std::map<std::string, int> longNames;                   // family prefix -> names above 32 characters
    for (const Expected& row : rows) {
        CParameter* p = CParameterManager_findParameter(manager, row.index);
        ASSERT_NE(nullptr, p);
        byCut[std::string(p->name, strnlen(p->name, sizeof p->name))].push_back(row.name);
        if (row.name.size() > 32) {
            // Cuts the name after its second underscore: HVPS_1_ keeps each supply apart, whereas
            // M_DSP_1_ becomes M_DSP_, so the modules are counted together and no number is
            // checked for them.
            const std::size_t second = row.name.find('_', row.name.find('_') + 1);
            ++longNames[row.name.compare(0, 6, "S_DSP_") == 0 ? "S_DSP_" : row.name.substr(0, second + 1)];
        }
    }
    EXPECT_EQ(119, longNames["S_DSP_"]);
    // A supply's prefix and channel take 7 + 12 = 19 characters, so a suffix above 13 makes the
    // name too long. Nine of the 15 suffixes are, and four channels give 36.
    EXPECT_EQ(36, longNames["HVPS_1_"]);
    EXPECT_EQ(36, longNames["HVPS_8_"]);
    std::set<std::string> shared;
    for (const auto& entry : byCut) {
        if (entry.second.size() > 1) {
            // More than two names on one cut would mean a new collision, which the set of names
            // below could not show as such.
            ASSERT_EQ(2u, entry.second.size()) << entry.first;
            shared.insert(entry.second[0]);
            shared.insert(entry.second[1]);
        }
    }
    // M_DSP_1_MDF_AI_ST1_DC_1 has 23 characters and _WARNING_ another 9, so the cut at 32 falls
    // just before LOWER or UPPER and both limits end up with one name. The alarm limits, with a
    // shorter word, still differ within the cut.
    std::set<std::string> expected;
    for (int n = 1; n <= 8; ++n) {
        for (const char* channel : {"MDF_AI_ST1_DC_1", "MDF_AI_ST2_DC_2"}) {
            for (const char* limit : {"_WARNING_LOWER_LIMIT", "_WARNING_UPPER_LIMIT"}) {
                expected.insert("M_DSP_" + std::to_string(n) + "_" + channel + limit);
            }
        }
    }
    EXPECT_EQ(expected, shared);  // 16 pairs
}

// The examples the families list, byte for byte.
TEST_F(DeviceFamilies, ListedExamples) {
    // These values are written out by hand rather than derived, so a mistake in the rules above
    // that matched one in the manager would still show here.
    startWithLine(4);
    struct Case {
        std::uint16_t index;
        const char* name;
        const char* mapping;
    };
    // Mostly the edges of the ranges, where a wrong block length or device offset shows first:
    // 5466 and 5467 are the last master row and the first module row, 8106 and 8107 the last
    // module row and the first supply row.
    const Case cases[] = {
        {1000, "S_DSP_MDF_AI_PI_A", "cop://1/1/A580/01/Unsigned16"},
        {1011, "S_DSP_MDF_AI_T_ENV_4", "cop://1/1/A480/06/Integer8"},
        {1012, "M_DSP_1_MDF_AI_ST1_DC_1", "cop://1/1/A580/07/Unsigned16"},
        {1028, "M_DSP_1_MDF_AI_I_B_2", "cop://1/1/A580/10/Unsigned16"},
        {1147, "M_DSP_8_MDF_AI_I_B_2", "cop://1/1/A580/56/Unsigned16"},
        {1137, "M_DSP_8_MDF_AI_T_1", "cop://1/1/A480/38/Integer8"},
        {1143, "M_DSP_8_MDF_AI_T_7", "cop://1/1/A480/3E/Integer8"},
        {1148, "HVPS_1_MDF_AI_U_B_1", "cop://1/1/A580/57/Unsigned16"},
        {1179, "HVPS_8_MDF_AI_I_B_2", "cop://1/1/A580/76/Unsigned16"},
        {5194, "S_DSP_OPERATING_HOURS_COUNTER", "cop://1/2/5100/00/Unsigned32"},
        {5201, "S_DSP_NV_PULSE_FREQUENCY", "cop://1/2/5102/00/Unsigned32"},
        {5202, "S_DSP_NV_DUTY_CYCLE", "cop://1/2/5103/00/Unsigned32"},
        {5203, "S_DSP_NV_IGNITION_INACTIVE", "cop://1/2/5104/00/Unsigned32"},
        {5204, "S_DSP_NR_OF_12KW_MODULES", "cop://1/2/5105/00/Unsigned8"},
        {5466, "S_DSP_MDF_DIO_FAN_4_TIME_VALUE", "cop://1/2/5407/04/Unsigned16"},
        {5467, "M_DSP_1_OPERATING_HOURS_COUNTER", "cop://1/10/5100/00/Unsigned32"},
        {6134, "M_DSP_3_MDF_AI_ST1_DC_1_MIN_VALUE", "cop://1/12/5200/01/Unsigned16"},
        {5793, "M_DSP_1_DATA_LOGGING_CYCLE_TIME", "cop://1/10/5110/00/Unsigned32"},
        {8106, "M_DSP_8_DATA_LOGGING_NR_OF_DATA_RECORDS", "cop://1/17/5113/01/Unsigned16"},
        {8107, "HVPS_1_OPERATING_HOURS_COUNTER", "cop://1/20/5100/01/Unsigned32"},
        {8174, "HVPS_2_OPERATING_HOURS_COUNTER", "cop://1/21/5100/01/Unsigned32"},
        {8642, "HVPS_8_MDF_AI_I_B_2_FACTOR_PERCENT", "cop://1/27/5203/0F/Unsigned8"},
    };
    for (const Case& c : cases) {
        CParameter* p = CParameterManager_findParameter(manager, c.index);
        ASSERT_NE(nullptr, p) << c.index;
        EXPECT_EQ(std::string(c.name).substr(0, 32), std::string(p->name, strnlen(p->name, sizeof p->name)));
        EXPECT_STREQ(c.mapping, p->mappingText) << c.index;
    }
    // One past the last supply row: 8107 + 8 * 67 = 8643.
    EXPECT_EQ(nullptr, CParameterManager_findParameter(manager, 8643));
}

// A line that cannot be started (a bit-rate code the front refuses): the
// 180 process-image rows are left out, the SDO rows stay, and the manager's
// start warns; the start does not hang.
TEST_F(DeviceFamilies, WithoutALineOnlyTheProcessImageRowsAreMissing) {
    startWithLine(9);
    EXPECT_LT(startMs, 10000);
    // 12 + 8 * 17 + 8 * 4 = 180 process-image rows.
    EXPECT_EQ(kGeneratorDictionaryEntries - 180, CParameterManager_getDictionaryCount(manager));
    EXPECT_TRUE(contains(gReports.reported, kErrorDictionaryIncomplete));
    for (const Expected& row : allFamilyRows()) {
        CParameter* p = CParameterManager_findParameter(manager, row.index);
        // Remote mode is what tells the two groups apart here: processRow sets 1 and sdoRows 0, so
        // the constant has to match the former.
        if (row.remoteMode == eRemoteNetworkVariable) {
            EXPECT_EQ(nullptr, p) << row.index;
        } else {
            EXPECT_NE(nullptr, p) << row.index;
        }
    }
}

}  // namespace
