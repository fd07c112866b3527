// The 5-byte backend against the simulated legacy generator, one table over
// the generator types: reads, writes, save, error reset, power, control,
// status and messages, with the telegrams the simulator logged compared to
// telegrams built from the protocol's format; the connection states.
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/CComVariant.h"

#include "LegacyFixture.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Runs a whole session of backend operations for each generator type in a table and checks the
// return codes together with the exact telegrams the simulator logged. The fixture sets up
// generator, clock and backend, and sent() hands out the requests since the previous step and
// empties the log. The steps of the long test build on one another: the status read last decides
// what an error reset sends, and words set in the simulator stay for later steps. A shorter test
// follows the acknowledge word over two alarms.
constexpr E_ComErrorCode kTypesOk = TOOL_ERROR_COM_NONE;
constexpr E_ComErrorCode kNotSupported = TOOL_ERROR_SERIAL_COMMAND_NOT_SUPPORTED;

// Types 14 and 16 have neither group flag and take the branches where save, status and error reset
// are not supported. Type 15 shares the group of type 9 but not its command value.
struct TypeRow {
    unsigned type;
    bool group9;   // 9 and 15: status and control words, alarms and warnings
    bool group18;  // 18 to 20
    bool hasCommandValue;
};

// The order counts: the acknowledge tests pick their rows by position, 4 to 6, which must remain
// types 18, 19 and 20.
const TypeRow kTypes[] = {
    {9, true, false, true},   {15, true, false, false}, {14, false, false, false}, {16, false, false, false},
    {18, false, true, false}, {19, false, true, false}, {20, false, true, false},
};

class FiveByteGeneratorTypes : public ::testing::TestWithParam<TypeRow>
{
protected:
    void SetUp() override
    {
        generator = std::make_unique<LegacyGenerator>(GetParam().type);
        ASSERT_TRUE(generator->started());
        clock = std::make_unique<AnsweringClock>(generator->sim());
        clock->serve(backend.master()->linkLayer());
        ASSERT_EQ(backend.setInterfaceConfiguration(legacyConfiguration(generator->link(), GetParam().type)), kTypesOk);
        // Hooked up before connectDevice, so states begins with e_Connected.
        QObject::connect(&backend, &CComAbstractBackend::signalConnStateChanged,
                         [this](CComAbstractBackend::E_ComConnectionState s) { states.push_back(s); });
    }

    // The requests since the last look.
    std::vector<Telegram> sent()
    {
        // Copy first, then clear: each step compares its own telegrams only. Called without using
        // the result, it drops telegrams that the next comparison should not see.
        std::vector<Telegram> r = generator->requests();
        generator->clear();
        return r;
    }

    // Members are destroyed in reverse order, so the backend goes before the clock its port uses,
    // and the clock before the simulator it refers to. Keep these declarations in this order.
    std::unique_ptr<LegacyGenerator> generator;
    std::unique_ptr<AnsweringClock> clock; // outlives the backend's last exchange
    CCom5ByteSerialBackend backend;
    std::vector<int> states;
};

TEST_P(FiveByteGeneratorTypes, EveryOperationOnTheWire)
{
    const TypeRow row = GetParam();
    ASSERT_EQ(backend.connectDevice(), kTypesOk);
    EXPECT_EQ(backend.getConnectionState(), CComAbstractBackend::e_Connected);
    EXPECT_EQ(states, std::vector<int>{CComAbstractBackend::e_Connected});

    // Reads: parameter 76 with 0xCC, 225 with 0xE1; the requested ids come back.
    generator->command("set 76 0x1234");
    // Id 225 reads the status word, so this value comes back below as 0x40.
    generator->command("status 0x0040");
    CComParamValList values;
    CComParamDefList definitions;
    // A read sends the id with 128 set: 76 becomes 204, which is 0xCC, while 225 has that bit
    // already and stays 0xE1.
    definitions.append(CComParamDef(76, 1, CComVariant::sint16));
    definitions.append(CComParamDef(225, 1, CComVariant::uint32));
    ASSERT_EQ(backend.readParameterValues(definitions, &values), kTypesOk);
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[0].getId(), 76);
    EXPECT_EQ(values[0].getSubId(), 1);
    EXPECT_EQ(values[0].getValue().toSint32(), 0x1234);
    EXPECT_EQ(values[1].getId(), 225);
    EXPECT_EQ(values[1].getValue().toUint32(), 0x40u);
    EXPECT_EQ(sent(), (std::vector<Telegram>{telegram(0xCC), telegram(0xE1)}));
    // A read that names no type (a widget's check request) gives the word.
    generator->command("set 73 0xC8FF");
    CComParamValList untyped;
    CComParamDefList untypedDefinitions;
    untypedDefinitions.append(CComParamDef(73, 3, CComVariant::none));
    ASSERT_EQ(backend.readParameterValues(untypedDefinitions, &untyped), kTypesOk);
    ASSERT_EQ(untyped.size(), 1);
    // 0xC8FF is 51455, above the sint16 maximum of 32767, so the unsigned type keeps it from
    // turning negative.
    EXPECT_EQ(untyped[0].getValue().getType(), CComVariant::uint16);
    EXPECT_EQ(untyped[0].getValue().toUint32(), 0xC8FFu);
    EXPECT_EQ(sent(), std::vector<Telegram>{telegram(0xC9)});

    // Writes: parameter 76 = 1 is 00 4C 00 01 4D; INTEGER16 -2 goes as FFFE.
    ASSERT_EQ(backend.writeParameter(CComParamVal(76, 1, CComVariant(qint32(1), CComVariant::uint16), 0)), kTypesOk);
    ASSERT_EQ(backend.writeParameter(CComParamVal(30, 1, CComVariant(qint32(-2), CComVariant::sint16), 0)), kTypesOk);
    EXPECT_EQ(sent(), (std::vector<Telegram>{telegram(0x4C, 1), telegram(0x1E, 0xFFFE)}));
    // -2 is stored as 65536 - 2, and the simulator prints the word unsigned.
    EXPECT_EQ(generator->command("get 30"), "65534");

    // Command value.
    if (row.hasCommandValue) {
        EXPECT_EQ(backend.writeCommandValue(0x34), kTypesOk);
        EXPECT_EQ(sent(), std::vector<Telegram>{telegram(0x4B, 0x34)});
    } else {
        // The backend refuses by itself: the empty log shows that the generator was not asked.
        EXPECT_EQ(backend.writeCommandValue(0x34), kNotSupported);
        EXPECT_TRUE(sent().empty());
    }

    // Save.
    if (row.group18) {
        EXPECT_EQ(backend.saveParameters(), kTypesOk);
        EXPECT_EQ(sent(), std::vector<Telegram>{telegram(0x16, 1)});
    } else if (row.group9) {
        EXPECT_EQ(backend.saveParameters(), kTypesOk);
        // The same telegram as the write of parameter 76 = 1 above; types 18 to 20 save through
        // parameter 22 (0x16) instead.
        EXPECT_EQ(sent(), std::vector<Telegram>{telegram(0x4C, 1)});
    } else {
        EXPECT_EQ(backend.saveParameters(), kNotSupported);
        EXPECT_TRUE(sent().empty());
    }

    // Error reset while the power is off: the types whose reset is the
    // power-on telegram send nothing.
    generator->command("status 0");
    CComGeneratorStatus status;
    // The code is kept for the status section, since types 14 and 16 refuse this call. For types 9
    // and 15 this read also tells the backend that the power is off, which the reset below depends
    // on.
    const E_ComErrorCode statusCode = backend.readGeneratorStatus(&status);
    sent();
    if (row.group18) {
        EXPECT_EQ(backend.resetErrors(), kTypesOk);
        EXPECT_EQ(sent(), std::vector<Telegram>{telegram(0x51, 1)});
    } else {
        EXPECT_EQ(backend.resetErrors(), kNotSupported);
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(generator->command("get 225"), "0") << "the output stays off";
    }

    // Power on.
    ASSERT_EQ(backend.setVuvud(true), kTypesOk);
    // Type 18 alone moves parameter 79 to 0 and then to 1 before it sets 80 to 1. Its power-off
    // further down sends 79 = 0 and 80 = 0, without the 1 in between.
    if (row.type == 18)
        EXPECT_EQ(sent(), (std::vector<Telegram>{telegram(0x4F, 0), telegram(0x4F, 1), telegram(0x50, 1)}));
    else
        EXPECT_EQ(sent(), std::vector<Telegram>{telegram(0x50, 1)});
    // The 0 set before the reset has become 2, the value that marks the power as on.
    EXPECT_EQ(generator->command("get 225"), "2");

    // Status.
    if (row.group9) {
        EXPECT_EQ(statusCode, kTypesOk);
        generator->command("status 0x0042");
        generator->command("control 3");
        CComGeneratorStatus s;
        ASSERT_EQ(backend.readGeneratorStatus(&s), kTypesOk);
        // These types spread the flags over two words: 225 for the status and 78, read as 0xCE,
        // for control.
        EXPECT_EQ(sent(), (std::vector<Telegram>{telegram(0xE1), telegram(0xCE)}));
        EXPECT_TRUE(s.getStatusBit7());
        EXPECT_TRUE(s.getStatusBit6());
        EXPECT_TRUE(s.isVuvudOn());
        EXPECT_TRUE(s.getStatusBit2());
        EXPECT_TRUE(s.isControlActive());
        // Error reset now that the power shows on.
        EXPECT_EQ(backend.resetErrors(), kTypesOk);
        // No status request goes out with it: resetErrors goes by the status read just before.
        // This is the power-on telegram, so it is sent only when the power already shows on.
        EXPECT_EQ(sent(), std::vector<Telegram>{telegram(0x50, 1)});
    } else if (row.group18) {
        EXPECT_EQ(statusCode, kTypesOk);
        generator->command("status 0x0302");
        CComGeneratorStatus s;
        ASSERT_EQ(backend.readGeneratorStatus(&s), kTypesOk);
        // Three reads make up a status here, and isControlActive is filled without reading the
        // control word 0xCE.
        EXPECT_EQ(sent(), (std::vector<Telegram>{telegram(0xE3), telegram(0xE1), telegram(0xE1)}));
        EXPECT_FALSE(s.getStatusBit7());
        EXPECT_FALSE(s.getStatusBit6());
        EXPECT_TRUE(s.getStatusBit2());
        EXPECT_TRUE(s.isVuvudOn());
        EXPECT_TRUE(s.isControlActive());
    } else {
        EXPECT_EQ(statusCode, kNotSupported);
        CComGeneratorStatus s;
        EXPECT_EQ(backend.readGeneratorStatus(&s), kNotSupported);
        EXPECT_TRUE(sent().empty());
    }

    // Control: take when released, nothing when held.
    if (row.group9) {
        // 1 means released and 3 held. takeControl reads both words before it decides; the
        // simulator keeps the 3 it wrote, so the second call ends after the two reads.
        // releaseControl then writes 1.
        generator->command("control 1");
        EXPECT_EQ(backend.takeControl(), kTypesOk);
        EXPECT_EQ(sent(), (std::vector<Telegram>{telegram(0xE1), telegram(0xCE), telegram(0x4E, 3)}));
        EXPECT_EQ(backend.takeControl(), kTypesOk);
        EXPECT_EQ(sent(), (std::vector<Telegram>{telegram(0xE1), telegram(0xCE)}));
        EXPECT_EQ(backend.releaseControl(), kTypesOk);
        EXPECT_EQ(sent(), (std::vector<Telegram>{telegram(0xE1), telegram(0xCE), telegram(0x4E, 1)}));
    } else {
        EXPECT_EQ(backend.releaseControl(), kNotSupported);
        // A type may read its status before it refuses, so the log is dropped without a
        // comparison; left in, those telegrams would spoil the power-off check.
        sent();
    }

    // Power off.
    ASSERT_EQ(backend.setVuvud(false), kTypesOk);
    if (row.type == 18)
        EXPECT_EQ(sent(), (std::vector<Telegram>{telegram(0x4F, 0), telegram(0x50, 0)}));
    else
        EXPECT_EQ(sent(), std::vector<Telegram>{telegram(0x50, 0)});

    // Messages: alarm 317, warning 5.
    generator->command("alarm 317");
    generator->command("warning 5");
    CComMessageList messages;
    // The limit of 4 is above the number of messages waiting, so the count shows what the type
    // delivers: alarm and warning for 9 and 15, the alarm alone for the others.
    ASSERT_EQ(backend.readPendingMessages(4, &messages), kTypesOk);
    if (row.group9) {
        ASSERT_EQ(messages.count(), 2);
        EXPECT_EQ(messages.getMessage(0).getMessageId(), 317);
        EXPECT_EQ(messages.getMessage(0).getMessageType(), 2);
        EXPECT_EQ(messages.getMessage(1).getMessageId(), 5);
        EXPECT_EQ(messages.getMessage(1).getMessageType(), 1);
        // One opening read and a pair of 0xE4 and 0xE5 per message: 1 + 2 x 2 = 5 telegrams.
        EXPECT_EQ(sent(), (std::vector<Telegram>{telegram(0xE3), query(0xE4, 1, 0), query(0xE5, 1, 0),
                                                 query(0xE4, 0, 0), query(0xE5, 0, 0)}));
    } else if (row.group18) {
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.getMessage(0).getMessageId(), 317);
        const std::vector<Telegram> wire = sent();
        // One opening read, two queries and four telegrams to acknowledge: word 65 is read (0xC1)
        // and written (0x41), then both again. The size is asserted first because the lines below
        // index into the log.
        ASSERT_EQ(wire.size(), 7u);
        EXPECT_EQ(wire[0], telegram(0xE3));
        EXPECT_EQ(wire[1], query(0xE4, 0, 0));
        EXPECT_EQ(wire[2], query(0xE5, 0, 0));
        EXPECT_EQ(wire[3], telegram(0xC1));
        EXPECT_EQ(wire[5], telegram(0xC1));
        // The acknowledge word keeps its other bits: bit 2 cleared, then set.
        EXPECT_EQ(wire[4][1], 0x41);
        EXPECT_EQ(wire[6][1], 0x41);
        // Byte 3 is the low half of the word, where 0x04 sits.
        EXPECT_EQ(wire[6][3] & 0x04, 0x04);
        EXPECT_EQ(wire[4][3] & 0x04, 0x00);
    } else {
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.getMessage(0).getMessageId(), 317);
        // These types need no opening read and no second query: one telegram brings the alarm.
        EXPECT_EQ(sent(), std::vector<Telegram>{query(0xDA, 0, 0)});
    }

    // Disconnect: state 5.
    EXPECT_EQ(backend.disconnectDevice(), kTypesOk);
    // The state to query ends as e_NotConnected, while the last one signalled is e_Disconnected;
    // the two differ by design of this check.
    EXPECT_EQ(backend.getConnectionState(), CComAbstractBackend::e_NotConnected);
    EXPECT_EQ(states.back(), CComAbstractBackend::e_Disconnected);
}

// Types 18 to 20 acknowledge each alarm through a word whose other bits stay.
class FiveByteAcknowledgeWord : public FiveByteGeneratorTypes
{
};

TEST_P(FiveByteAcknowledgeWord, KeepsItsOtherBits)
{
    ASSERT_EQ(backend.connectDevice(), kTypesOk);
    generator->command("alarm 1203 7");
    generator->command("set 65 0x00F0");
    CComMessageList messages;
    ASSERT_EQ(backend.readPendingMessages(2, &messages), kTypesOk);
    ASSERT_EQ(messages.count(), 2);
    EXPECT_EQ(messages.getMessage(0).getMessageId(), 1203);
    EXPECT_EQ(messages.getMessage(1).getMessageId(), 7);
    const std::vector<Telegram> wire = sent();
    // Each alarm takes two queries and four acknowledge telegrams, so 1 + 2 x 6 = 13, and the
    // second alarm starts at index 7.
    ASSERT_EQ(wire.size(), 13u);
    EXPECT_EQ(wire[1], query(0xE4, 1, 0));
    // 0x00F0 already has 0x04 clear, so the first write repeats it and the next sets the bit,
    // 0x00F4. At index 10 the bit is cleared again, so the second alarm gets its own change from 0
    // to 1.
    EXPECT_EQ(wire[4], telegram(0x41, 0x00F0));
    EXPECT_EQ(wire[6], telegram(0x41, 0x00F4));
    EXPECT_EQ(wire[7], query(0xE4, 1, 1));
    EXPECT_EQ(wire[10], telegram(0x41, 0x00F0));
    // 244 is 0x00F4: the bit stays set after the last alarm.
    EXPECT_EQ(generator->command("get 65"), "244");
}

std::string typeName(const ::testing::TestParamInfo<TypeRow>& info)
{
    return "Type" + std::to_string(info.param.type);
}

INSTANTIATE_TEST_SUITE_P(Type, FiveByteGeneratorTypes, ::testing::ValuesIn(kTypes), typeName);
// Rows 4 up to but not including 7, the end of the table.
INSTANTIATE_TEST_SUITE_P(Type, FiveByteAcknowledgeWord, ::testing::ValuesIn(kTypes + 4, kTypes + 7), typeName);

} // namespace
