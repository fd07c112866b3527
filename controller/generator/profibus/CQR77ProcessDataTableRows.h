#ifndef CQR77_PROCESS_DATA_TABLE_ROWS_H
#define CQR77_PROCESS_DATA_TABLE_ROWS_H

// The rows of the process-data table: the system channels and the channels
// of power module 1. Modules 2 to 8 repeat module 1's block (see the offsets
// below). Included by the table's source only.

#include <cstdint>

namespace pdrows {

// Parameters the table reads when it is built.
constexpr std::uint16_t kParamNrOf12kWModules = 5112;  // nrOf12kWModules_FACTORY
constexpr std::uint16_t kParamActualValuePI = 5103;    // actualValuePI
constexpr std::uint16_t kParamActualValuePR = 5104;    // actualValuePR
constexpr std::uint8_t kItemSubindex = 1;

// Items every analog input starts with.
constexpr std::uint16_t kAiTimeFactor = 1;
constexpr std::uint8_t kAiFilfacRealValue = 8;
constexpr std::uint8_t kAiFilfacDisplayValue = 32;
constexpr std::uint8_t kAiQuadfacDisplayValue = 100;

// Channel numbers: system channels, and the stride of one module's block.
constexpr int kAiSystemChannels = 14;
constexpr int kAoChannels = 4;
constexpr int kDioSystemChannels = 8;
constexpr int kAiModuleStride = 19;
constexpr int kDioModuleStride = 8;
constexpr int kMaxModules = 8;
// Module m's parameter indices: module 1's + kModuleIndexOffset x (m - 1);
// its source indices: + kModuleIndexOffset x (m - 1) at the positions that
// have kSourceFollowsIndex, + kModuleSourceOffset x (m - 1) at the others.
constexpr std::uint16_t kModuleIndexOffset = 330;
constexpr std::uint16_t kModuleSourceOffset = 17;

// One analog input. First index = the MIN_VALUE parameter's index; item k
// (1..15, in configuration order) has the index first + k - 1.
struct AiRow {
    const char* name;
    std::uint16_t firstIndex;
    std::uint16_t source;
    bool sourceFollowsIndex;  // module blocks: the source moves with the indices
    std::uint16_t minValue, maxValue, alarmLowerLimit, alarmUpperLimit, warningLowerLimit, warningUpperLimit,
        timeValue, flag;
    std::int8_t exponent;
    std::uint8_t channelIdent, factorPercent;
};

// Channels 0 to 32: the system channels, then module 1.
constexpr AiRow kAiRows[] = {
    // name                       first  source  follows MIN  MAX    ALO  AUP    WLO   WUP    TV    FLAG    EXP ID  F%
    {"S_DSP_MDF_AI_PI",           5205,  5103,   false,  0,   11520, 0,   11520, 2400, 11520, 1,    0x8000, -2, 0,  120},
    {"S_DSP_MDF_AI_PI_A",         5220,  1000,   false,  0,   11520, 0,   11520, 2400, 11520, 1,    0x8000, -2, 1,  120},
    {"S_DSP_MDF_AI_PR_P",         5235,  5104,   false,  0,   11520, 0,   4800,  0,    3840,  1,    0xB004, -2, 2,  120},
    {"S_DSP_MDF_AI_PR_A",         5250,  1001,   false,  0,   11520, 0,   4800,  0,    3840,  1,    0xB004, -2, 3,  120},
    {"S_DSP_MDF_AI_TV",           5265,  1002,   false,  0,   1000,  0,   1000,  0,    1000,  1,    0x9000, -1, 4,  100},
    {"S_DSP_MDF_AI_TF",           5280,  1003,   false,  0,   10000, 0,   10000, 0,    10000, 1,    0x9000, -2, 5,  100},
    {"S_DSP_MDF_AI_Q_1",          5295,  1004,   false,  1000, 1400, 1000, 1400, 1000, 1400,  1000, 0xD205, -2, 6,  100},
    {"S_DSP_MDF_AI_Q_2",          5310,  1005,   false,  1000, 1400, 1000, 1400, 1000, 1400,  1000, 0xD205, -2, 7,  100},
    {"S_DSP_MDF_AI_T_CW_1",       5325,  1006,   false,  15,  20,    15,  20,    15,   20,    200,  0xF000, 0,  8,  120},
    {"S_DSP_MDF_AI_T_CW_2",       5340,  1007,   false,  15,  20,    15,  20,    15,   20,    200,  0xB004, 0,  9,  120},
    {"S_DSP_MDF_AI_T_ENV_1",      5355,  1008,   false,  15,  20,    15,  20,    15,   20,    200,  0xB004, 0,  10, 120},
    {"S_DSP_MDF_AI_T_ENV_2",      5370,  1009,   false,  15,  20,    15,  20,    15,   20,    200,  0xB004, 0,  11, 120},
    {"S_DSP_MDF_AI_T_ENV_3",      5385,  1010,   false,  15,  20,    15,  20,    15,   20,    200,  0xB004, 0,  12, 120},
    {"S_DSP_MDF_AI_T_ENV_4",      5400,  1011,   false,  15,  20,    15,  20,    15,   20,    200,  0xB004, 0,  13, 120},
    {"M_DSP_1_MDF_AI_ST1_DC_1",   5474,  1012,   false,  0,   3400,  0,   0,     0,    0,     1,    0x8000, -1, 14, 120},
    {"M_DSP_1_MDF_AI_ST2_DC_2",   5489,  1013,   false,  0,   3400,  0,   0,     0,    0,     1,    0x8000, -1, 15, 120},
    {"M_DSP_1_MDF_AI_ST3_X",      5504,  5791,   true,   0,   3400,  0,   0,     0,    0,     1,    0x8000, -1, 16, 120},
    {"M_DSP_1_MDF_AI_ST4_Y",      5519,  5792,   true,   0,   3400,  0,   0,     0,    0,     1,    0x8000, -1, 17, 120},
    {"M_DSP_1_MDF_AI_PI_1",       5534,  1014,   false,  0,   7200,  0,   7200,  1800, 6000,  1,    0xC000, -3, 18, 120},
    {"M_DSP_1_MDF_AI_PI_2",       5549,  1015,   false,  0,   7200,  0,   7200,  1800, 6000,  1,    0xC000, -3, 19, 120},
    {"M_DSP_1_MDF_AI_PR_1",       5564,  1016,   false,  0,   7200,  0,   300,   0,    240,   1,    0xB004, -3, 20, 120},
    {"M_DSP_1_MDF_AI_PR_2",       5579,  1017,   false,  0,   7200,  0,   300,   0,    240,   1,    0xB004, -3, 21, 120},
    {"M_DSP_1_MDF_AI_U_B_1",      5699,  1025,   false,  0,   3400,  0,   0,     0,    0,     10,   0xF004, -1, 22, 120},
    {"M_DSP_1_MDF_AI_U_B_2",      5714,  1026,   false,  0,   3400,  0,   0,     0,    0,     10,   0xF004, -1, 23, 120},
    {"M_DSP_1_MDF_AI_I_B_1",      5729,  1027,   false,  0,   3000,  0,   0,     0,    0,     10,   0xB004, -2, 24, 120},
    {"M_DSP_1_MDF_AI_I_B_2",      5744,  1028,   false,  0,   3000,  0,   0,     0,    0,     10,   0xB004, -2, 25, 120},
    {"M_DSP_1_MDF_AI_T_1",        5594,  1018,   false,  4,   108,   5,   70,    10,   35,    200,  0xF000, 0,  28, 120},
    {"M_DSP_1_MDF_AI_T_2",        5609,  1019,   false,  4,   108,   5,   70,    10,   35,    200,  0xF000, 0,  29, 120},
    {"M_DSP_1_MDF_AI_T_3",        5624,  1020,   false,  4,   108,   5,   70,    10,   35,    200,  0xF000, 0,  30, 120},
    {"M_DSP_1_MDF_AI_T_4",        5639,  1021,   false,  4,   108,   5,   70,    10,   35,    200,  0xF000, 0,  31, 120},
    {"M_DSP_1_MDF_AI_T_5",        5654,  1022,   false,  4,   108,   5,   70,    10,   35,    200,  0xF000, 0,  32, 120},
    {"M_DSP_1_MDF_AI_T_6",        5669,  1023,   false,  4,   108,   5,   70,    10,   35,    200,  0xF000, 0,  32, 120},
    {"M_DSP_1_MDF_AI_T_7",        5684,  1024,   false,  4,   108,   5,   70,    10,   35,    200,  0xF000, 0,  32, 120},
};

// One analog output. Items at first + 0..4: MIN_VALUE, MAX_VALUE, EXPONENT,
// CHANNEL_IDENT, CORRECTION_FACTOR.
struct AoRow {
    const char* name;
    std::uint16_t firstIndex;
    std::uint16_t minValue, maxValue;
    std::int8_t exponent;
    std::uint8_t channelIdent;
    std::uint16_t correctionFactor;
};

constexpr AoRow kAoRows[] = {
    {"S_DSP_MDF_AO_PI",  5415, 0, 1000, -1, 0, 1000},
    {"S_DSP_MDF_AO_PR",  5420, 0, 1000, -1, 1, 1000},
    {"S_DSP_MDF_AO_CH3", 5425, 0, 1000, -1, 2, 1000},
    {"S_DSP_MDF_AO_CH4", 5430, 0, 1000, -1, 3, 1000},
};

// One digital channel. Items at first + 0..3: CHANNEL_IDENT, FLAG,
// TIME_FACTOR, TIME_VALUE.
struct DioRow {
    const char* name;
    std::uint16_t firstIndex;
    std::uint8_t channelIdent;
    std::uint16_t flag, timeFactor, timeValue;
};

// Channels 0 to 15: the system channels, then module 1.
constexpr DioRow kDioRows[] = {
    {"S_DSP_MDF_DIO_ILC",     5435, 0,  0x8024, 1, 0},
    {"S_DSP_MDF_DIO_ILC_R",   5439, 1,  0x8020, 1, 0},
    {"S_DSP_MDF_DIO_LC_1",    5443, 2,  0x8000, 1, 0},
    {"S_DSP_MDF_DIO_LC_2",    5447, 3,  0x8000, 1, 0},
    {"S_DSP_MDF_DIO_FAN_1",   5451, 4,  0x0000, 1, 0},
    {"S_DSP_MDF_DIO_FAN_2",   5455, 5,  0x0000, 1, 0},
    {"S_DSP_MDF_DIO_FAN_3",   5459, 6,  0x0000, 1, 0},
    {"S_DSP_MDF_DIO_FAN_4",   5463, 7,  0x0000, 1, 0},
    {"M_DSP_1_MDF_DIO_ILC",   5759, 8,  0x8024, 1, 0},
    {"M_DSP_1_MDF_DIO_FAN_1", 5763, 9,  0x0000, 1, 0},
    {"M_DSP_1_MDF_DIO_FAN_2", 5767, 10, 0x0000, 1, 0},
    {"M_DSP_1_MDF_DIO_FAN_3", 5771, 11, 0x0000, 1, 0},
    {"M_DSP_1_MDF_DIO_FAN_4", 5775, 12, 0x0000, 1, 0},
    {"M_DSP_1_MDF_DIO_R_5",   5779, 13, 0x0000, 1, 0},
    {"M_DSP_1_MDF_DIO_R_6",   5783, 14, 0x0000, 1, 0},
    {"M_DSP_1_MDF_DIO_R_7",   5787, 15, 0x0000, 1, 0},
};

static_assert(sizeof kAiRows / sizeof kAiRows[0] == kAiSystemChannels + kAiModuleStride, "AI rows");
static_assert(sizeof kAoRows / sizeof kAoRows[0] == kAoChannels, "AO rows");
static_assert(sizeof kDioRows / sizeof kDioRows[0] == kDioSystemChannels + kDioModuleStride, "DIO rows");

}  // namespace pdrows

#endif
