// The variable-length backend against the simulated generator, one table
// over the generator types and integration levels: reads through the
// type's table, writes in their byte orders, save, parameter reset, error
// reset, power, status by the type's layout, control and pending messages;
// the simulator's log compared with telegrams built from the protocol's
// format, the acknowledge 0x06 after every complete answer.
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/CComVariant.h"

#include "VlFixture.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

constexpr E_ComErrorCode kOk = TOOL_ERROR_COM_NONE;

enum Layout { A, B, B12Level0, None };

struct TypeRow {
    const char* name;
    unsigned type;
    int level;
    Layout layout;
    std::uint8_t alarms;   // indexed read of the alarms, 0: none
    std::uint8_t first;    // index of the first message
    std::uint8_t warnings; // 0: the type reports none
};

const TypeRow kTypes[] = {
    {"Type10", 10, 0, A, 0xDA, 0, 0},
    {"Type11", 11, 2, A, 0xDA, 0, 0},
    {"Type12Level0", 12, 0, B12Level0, 0xDA, 0, 0},
    {"Type12Level1", 12, 1, B, 0x81, 128, 0x92},
    {"Type12Level2", 12, 2, B, 0xDA, 0, 0},
    {"Type13", 13, 0, B, 0xDA, 0, 0xEB},
    {"Type17NoTable", 17, 0, None, 0, 0, 0},
};

struct Flags {
    bool bit7, bit6, power, bit2;
};

// Flags of a status word by layout.
Flags flagsOf(Layout layout, unsigned w)
{
    auto bit = [w](int n) { return ((w >> n) & 1u) != 0; };
    switch (layout) {
    case A: return {bit(7), bit(7), bit(4), bit(9)};
    case B: return {bit(15), bit(15) || bit(3), bit(12), bit(1)};
    default: return {bit(15), bit(15), bit(12), !bit(15)};
    }
}

// The simulator saw exactly these telegrams since the last look.
#define EXPECT_WIRE(expected)                                 \
    do {                                                      \
        const std::vector<Telegram> wanted = (expected);      \
        EXPECT_EQ(line->sent(), wanted);                      \
    } while (0)

class VlGeneratorTypes : public ::testing::TestWithParam<TypeRow>
{
protected:
    void SetUp() override
    {
        line = std::make_unique<VlLine>(GetParam().type, GetParam().level);
        QObject::connect(&line->backend, &CComAbstractBackend::signalConnStateChanged,
                         [this](CComAbstractBackend::E_ComConnectionState s) { states.push_back(s); });
        ASSERT_TRUE(line->open());
        line->sent();
    }
    std::unique_ptr<VlLine> line;
    std::vector<int> states;
};

TEST_P(VlGeneratorTypes, EveryOperationOnTheWire)
{
    const TypeRow row = GetParam();
    CComVariableLengthSerialBackend& backend = line->backend;
    LegacyGenerator& generator = line->generator;
    const bool profiled = row.layout != None;
    EXPECT_EQ(states, std::vector<int>{CComAbstractBackend::e_Connected});

    // Reads through the table: index 22 is the indexed read B5 81 in every
    // table, 197 no table entry, so its own command.
    generator.command("set 0xB5 0x1234");
    generator.command("set 0xC5 0x56");
    CComParamDefList definitions;
    definitions.append(CComParamDef(22, 3, CComVariant::uint16, "forward power"));
    definitions.append(CComParamDef(197, 1, CComVariant::uint8));
    CComParamValList values;
    if (profiled) {
        ASSERT_EQ(backend.readParameterValues(definitions, &values), kOk);
        ASSERT_EQ(values.size(), 2);
        EXPECT_EQ(values[0].getId(), 22);
        EXPECT_EQ(values[0].getSubId(), 3);
        EXPECT_EQ(values[0].getDescription(), "forward power");
        EXPECT_EQ(values[0].getValue().toUint32(), 0x1234u);
        EXPECT_EQ(values[1].getId(), 197);
        EXPECT_EQ(values[1].getValue().getType(), CComVariant::uint8);
        EXPECT_EQ(values[1].getValue().toUint32(), 0x56u);
        EXPECT_WIRE(acknowledged({vlRequest(0xB5, {0x81}), vlRequest(0xC5)}));
    } else {
        EXPECT_EQ(backend.readParameterValues(definitions, &values), TOOL_ERROR_COM_PARAM_DEFINITION_LIST_EMPTY);
        EXPECT_TRUE(line->sent().empty());
    }
    if (row.type == 12) {
        // Indexes 70 and 73: one command, the index byte not sent.
        CComParamVal v70, v73;
        ASSERT_EQ(backend.readParameter(CComParamDef(70, 1, CComVariant::uint32), &v70), kOk);
        ASSERT_EQ(backend.readParameter(CComParamDef(73, 1, CComVariant::uint32), &v73), kOk);
        EXPECT_EQ(v70.getId(), 70);
        EXPECT_EQ(v73.getId(), 73);
        EXPECT_WIRE(acknowledged({vlRequest(0xE3), vlRequest(0xE3)}));
    }

    // Writes in their byte orders.
    auto write = [&](int command, int count, quint32 value) {
        return backend.writeParameter(CComParamVal(command, count, CComVariant(value, CComVariant::uint32), 0));
    };
    ASSERT_EQ(write(0x1E, 2, 0x1234), kOk);
    ASSERT_EQ(write(0x40, 2, 0x1234), kOk);
    ASSERT_EQ(write(0x10, 3, 0x123456), kOk);
    ASSERT_EQ(write(0x2A, 3, 0x123456), kOk);
    ASSERT_EQ(write(0x0C, 3, 0x123456), kOk);
    ASSERT_EQ(write(0x30, 4, 0x12345678), kOk);
    EXPECT_WIRE(acknowledged({vlRequest(0x1E, {0x12, 0x34}), vlRequest(0x40, {0x34, 0x12}),
                                          vlRequest(0x10, {0x12, 0x56, 0x34}), vlRequest(0x2A, {0x12, 0x34, 0x56}),
                                          vlRequest(0x0C, {0x56, 0x34, 0x12}),
                                          vlRequest(0x30, {0x78, 0x56, 0x34, 0x12})}));
    EXPECT_EQ(generator.command("written 0x40"), "34 12");

    // Save, parameter reset, error reset.
    generator.command("alarm 317");
    ASSERT_EQ(backend.saveParameters(), kOk);
    ASSERT_EQ(backend.resetParameters(), kOk);
    ASSERT_EQ(backend.resetErrors(), kOk);
    EXPECT_WIRE(acknowledged({vlRequest(0x7C), vlRequest(0x7D), vlRequest(0x7E, {0x02}),
                                          vlRequest(0x77)}));

    // Power.
    if (profiled) {
        ASSERT_EQ(backend.setVuvud(true), kOk);
        EXPECT_EQ(generator.command("power"), "1");
        ASSERT_EQ(backend.setVuvud(false), kOk);
        EXPECT_EQ(generator.command("power"), "0");
        EXPECT_WIRE(acknowledged({vlRequest(0x02), vlRequest(0x01)}));
    } else {
        EXPECT_EQ(backend.setVuvud(true), TOOL_ERROR_SERIAL_COMMAND_NOT_SUPPORTED);
        EXPECT_TRUE(line->sent().empty());
    }

    // Status by the layout, two words and both owners.
    for (unsigned word : {0x0288u, 0x9012u}) {
        generator.command("status " + std::to_string(word));
        generator.command(word == 0x0288u ? "control 0" : "control 1");
        CComGeneratorStatus status;
        if (!profiled) {
            EXPECT_EQ(backend.readGeneratorStatus(&status), kOk) << "the first failures are hidden";
            EXPECT_FALSE(backend.master()->isStatusFresh());
            EXPECT_EQ(status, CComGeneratorStatus()) << "flags untouched";
            EXPECT_TRUE(line->sent().empty());
            continue;
        }
        ASSERT_EQ(backend.readGeneratorStatus(&status), kOk);
        EXPECT_TRUE(backend.master()->isStatusFresh());
        const Flags f = flagsOf(row.layout, word);
        EXPECT_EQ(status.getStatusBit7(), f.bit7) << std::hex << word;
        EXPECT_EQ(status.getStatusBit6(), f.bit6) << std::hex << word;
        EXPECT_EQ(status.isVuvudOn(), f.power) << std::hex << word;
        EXPECT_EQ(status.getStatusBit2(), f.bit2) << std::hex << word;
        EXPECT_EQ(status.isControlActive(), word == 0x9012u);
        EXPECT_WIRE(acknowledged({vlRequest(0xA2), vlRequest(0x9B)}));
    }

    // Control: taken when not held, nothing when held; released when held.
    generator.command("control 0");
    if (profiled) {
        ASSERT_EQ(backend.takeControl(), kOk);
        EXPECT_WIRE(acknowledged({vlRequest(0xA2), vlRequest(0x9B), vlRequest(0x22, {0x01})}));
        ASSERT_EQ(backend.takeControl(), kOk);
        EXPECT_WIRE(acknowledged({vlRequest(0xA2), vlRequest(0x9B)}));
        ASSERT_EQ(backend.releaseControl(), kOk);
        EXPECT_WIRE(acknowledged({vlRequest(0xA2), vlRequest(0x9B), vlRequest(0x22, {0x00})}));
    } else {
        // Third status failure in a row: its code, no decision.
        EXPECT_EQ(backend.takeControl(), TOOL_ERROR_COM_PARAM_DEFINITION_LIST_EMPTY);
        EXPECT_TRUE(line->sent().empty());
    }

    // Pending messages: alarms 317 and 4711, warning 5.
    generator.command("alarm 317 4711");
    generator.command("warning 5");
    CComMessageList messages;
    if (!profiled) {
        EXPECT_EQ(backend.readPendingMessages(4, &messages), TOOL_ERROR_COM_PARAM_DEFINITION_LIST_EMPTY);
        EXPECT_EQ(messages.count(), 0);
        EXPECT_TRUE(line->sent().empty());
    } else {
        ASSERT_EQ(backend.readPendingMessages(4, &messages), kOk);
        std::vector<Telegram> wire{vlRequest(0xD9), vlRequest(0xEA), vlRequest(row.alarms, {row.first}),
                                   vlRequest(row.alarms, {static_cast<std::uint8_t>(row.first + 1)})};
        if (row.warnings)
            wire.push_back(vlRequest(row.warnings, {row.first}));
        EXPECT_WIRE(acknowledged(wire));
        ASSERT_EQ(messages.count(), row.warnings ? 3 : 2);
        EXPECT_EQ(messages.getMessage(0).getMessageId(), 317);
        EXPECT_EQ(messages.getMessage(0).getMessageType(), 2);
        EXPECT_EQ(messages.getMessage(1).getMessageId(), 4711);
        if (row.warnings) {
            EXPECT_EQ(messages.getMessage(2).getMessageId(), 5);
            EXPECT_EQ(messages.getMessage(2).getMessageType(), 1);
        }
        // Warnings alone: only the counts where the type reports none.
        CComMessageList warnings;
        ASSERT_EQ(backend.readPendingMessages(1, &warnings), kOk);
        EXPECT_EQ(warnings.count(), row.warnings ? 1 : 0);
        line->sent();
    }

    // Disconnect: state 5.
    EXPECT_EQ(backend.disconnectDevice(), kOk);
    EXPECT_EQ(backend.getConnectionState(), CComAbstractBackend::e_NotConnected);
    EXPECT_EQ(states.back(), CComAbstractBackend::e_Disconnected);
}

INSTANTIATE_TEST_SUITE_P(Type, VlGeneratorTypes, ::testing::ValuesIn(kTypes),
                         [](const ::testing::TestParamInfo<TypeRow>& info) { return std::string(info.param.name); });

} // namespace
