// The 5-byte backend meets bad answers and bad calls: one table of cases on
// the simulated generator. Waits run on the answering clock: silence and
// short answers cost no real time, and a slow host cannot turn a late
// answer into silence.
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/CComVariant.h"

#include "LegacyFixture.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Puts a 5-byte backend through wrong answers, refusals, silence and invalid arguments, and
// compares the returned code and the number of telegrams that reached the simulated generator.
// Each table row supplies simulator commands and a callable; the parameterized test connects the
// backend if the row wants it, issues the commands, runs the callable and then counts the
// requests. Callables that check more than a code return a different code when that check fails,
// so one comparison covers both. A separate test keeps the line dead over several status polls and
// follows flags, state signals and control requests.
constexpr E_ComErrorCode kOk = TOOL_ERROR_COM_NONE;

// The order of use matters: connect comes first, then the commands, then the call, so a fault
// count such as "checksum 5" is spent on the call and not on the connection. The simulator's log
// is not cleared in between; the rows that connect and expect 0 requests rely on connecting to add
// nothing to it.
struct Case {
    const char* name;
    unsigned type;
    std::vector<std::string> commands; // to the simulator before the call
    bool connect;
    std::function<E_ComErrorCode(CCom5ByteSerialBackend&)> call;
    E_ComErrorCode expected;
    int requests; // telegrams the simulator saw, -1: not checked
};

// The value comes in as a double, so a row can pass what the wire cannot carry, such as 1.5 or
// 70000.
CComParamVal word(int id, double value, CComVariant::E_Type type)
{
    return CComParamVal(id, 1, CComVariant(value, type), 0);
}

// The range rows pass through here. The value word has 16 bits, so 70000 cut to size would arrive
// as 4464 and -1 as 65535; the backend has to refuse both before a telegram goes out.
E_ComErrorCode writeOf(CCom5ByteSerialBackend& b, const CComParamVal& v)
{
    return b.writeParameter(v);
}

// Used where the first failure has to show at once: a backend that is not connected gets none of
// the forgiveness that thirdRead counts on.
E_ComErrorCode readOnce(CCom5ByteSerialBackend& b)
{
    CComParamVal v;
    return b.readParameter(CComParamDef(76, 1, CComVariant::uint16), &v);
}

// Three reads in a row: the first two failures are forgiven.
E_ComErrorCode thirdRead(CCom5ByteSerialBackend& b)
{
    CComParamVal v;
    // The id 12345 is a marker. A forgiven read returns kOk just like a good one, so the unchanged
    // id is what tells that nothing was delivered.
    v.setId(12345);
    for (int i = 0; i < 2; ++i) {
        if (b.readParameter(CComParamDef(76, 1, CComVariant::uint16), &v) != kOk || v.getId() != 12345)
            return TOOL_ERROR_COM_UNINITIALIZED_POINTER; // a forgiven read must leave the record alone
    }
    // The third failure in a row is reported. Each read makes five attempts, so "checksum 15" has
    // to spoil 3 x 5 answers; with 14 the last attempt would get a good one.
    return b.readParameter(CComParamDef(76, 1, CComVariant::uint16), &v);
}

// A bad checksum, a short answer or silence makes the master repeat a write up to five telegrams,
// hence the 5 in both the command and the count. A refusal or a wrong echo ends the write after
// one telegram. Failed writes are reported on the first call, while failed reads are forgiven
// twice.
const Case kCases[] = {
    {"WrongChecksumOfAWrite", 9, {"checksum 5"}, true,
     [](CCom5ByteSerialBackend& b) { return writeOf(b, word(76, 1, CComVariant::uint16)); },
     TOOL_ERROR_SERIAL_CHECKSUM_ERROR, 5},
    {"WrongChecksumOfReads", 9, {"checksum 15"}, true, thirdRead, TOOL_ERROR_SERIAL_CHECKSUM_ERROR, 15},
    {"ShortAnswer", 9, {"short 5"}, true,
     [](CCom5ByteSerialBackend& b) { return writeOf(b, word(76, 1, CComVariant::uint16)); },
     TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE, 5},
    {"Silence", 9, {"silence 5"}, true,
     [](CCom5ByteSerialBackend& b) { return writeOf(b, word(76, 1, CComVariant::uint16)); },
     TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE, 5},
    {"RefusedWrite", 9, {"refuse 1"}, true,
     [](CCom5ByteSerialBackend& b) { return writeOf(b, word(76, 1, CComVariant::uint16)); },
     TOOL_ERROR_SERIAL_NOT_ACKNOWLEDGE_RESPONSE, 1},
    {"WrongEchoOfAWrite", 9, {"echo 1"}, true,
     [](CCom5ByteSerialBackend& b) { return writeOf(b, word(76, 1, CComVariant::uint16)); },
     TOOL_ERROR_SERIAL_UNKNOWN_FUNCTION_CODE, 1},
    {"StrayBytesBeforeARequest", 9, {"set 76 7", "stray 11 22 33"}, true,
     [](CCom5ByteSerialBackend& b) {
         // The stray bytes are on the PC's side of the line before it asks.
         b.master()->linkLayer()->waitForBytesAvailable(2000, 3);
         CComParamVal v;
         const E_ComErrorCode c = b.readParameter(CComParamDef(76, 1, CComVariant::uint16), &v);
         // The three stray bytes must not be taken for the start of the five-byte answer. A failed
         // read would be forgiven with kOk, so the value 7 is checked as well as the code.
         return c == kOk && v.getValue().toUint32() == 7u ? kOk : TOOL_ERROR_SERIAL_CHECKSUM_ERROR;
     },
     kOk, 1},
    {"UnknownGeneratorType", 12, {}, true, [](CCom5ByteSerialBackend& b) { return b.saveParameters(); },
     TOOL_ERROR_SERIAL_GENERATOR_TYPE_NOT_SUPPORTED, 0},
    {"OperationTheTypeLacks", 15, {}, true, [](CCom5ByteSerialBackend& b) { return b.writeCommandValue(1); },
     TOOL_ERROR_SERIAL_COMMAND_NOT_SUPPORTED, 0},
    {"ControlOnTypesWithout", 19, {}, true, [](CCom5ByteSerialBackend& b) { return b.takeControl(); },
     TOOL_ERROR_SERIAL_COMMAND_NOT_SUPPORTED, 3},
    {"LocalTraceSwitchStaysLocal", 9, {}, true,
     [](CCom5ByteSerialBackend& b) {
         if (b.writeParameter(word(65000, 1, CComVariant::bit)) != kOk)
             return TOOL_ERROR_SERIAL_CHECKSUM_ERROR;
         CComParamVal on, other;
         b.readParameter(CComParamDef(65000, 3, CComVariant::uint16), &on);
         b.readParameter(CComParamDef(65001, 1, CComVariant::uint16), &other);
         // The read of 65000 returns the sub id it asked for, 3, although the write used 1. The
         // read of 65001 has to leave its record at id -1 and send nothing.
         return on.getValue().toBit() && on.getSubId() == 3 && other.getId() == -1 ? kOk
                                                                                     : TOOL_ERROR_SERIAL_CHECKSUM_ERROR;
     },
     kOk, 0},
    {"NegativeIdIsLocal", 9, {}, true,
     [](CCom5ByteSerialBackend& b) { return writeOf(b, word(-5, 1, CComVariant::uint16)); }, kOk, 0},
    {"EmptyReadList", 9, {}, false,
     [](CCom5ByteSerialBackend& b) {
         // The backend is not connected here, yet the empty list is what gets reported: that check
         // comes before the one for the connection.
         CComParamValList v;
         return b.readParameterValues(CComParamDefList(), &v);
     },
     TOOL_ERROR_COM_PARAM_DEFINITION_LIST_EMPTY, 0},
    {"EmptyWriteList", 9, {}, true,
     [](CCom5ByteSerialBackend& b) {
         CComParamValList r;
         return b.writeParameterValues(CComParamValList(), &r);
     },
     TOOL_ERROR_COM_PARAM_DEFINITION_LIST_EMPTY, 0},
    {"NoResultList", 9, {}, true,
     [](CCom5ByteSerialBackend& b) {
         CComParamDefList d;
         // The definition list is valid, so the null result pointer alone decides the code.
         d.append(CComParamDef(76, 1, CComVariant::uint16));
         return b.readParameterValues(d, nullptr);
     },
     TOOL_ERROR_COM_RETURN_POINTER_NOT_NULL, 0},
    {"ResultListNotEmpty", 9, {}, true,
     [](CCom5ByteSerialBackend& b) {
         CComParamDefList d;
         d.append(CComParamDef(76, 1, CComVariant::uint16));
         CComParamValList v;
         // One default entry is enough: the read wants an empty result list and refuses this one
         // before it sends anything.
         v.append(CComParamVal());
         return b.readParameterValues(d, &v);
     },
     TOOL_ERROR_COM_UNINITIALIZED_POINTER, 0},
    // A read whose telegram is a write of 0 is never sent.
    {"ReadOf128IsNotAWriteOf0", 9, {}, true,
     [](CCom5ByteSerialBackend& b) {
         CComParamVal v;
         // This error shows on the first read, unlike a failed exchange, which would be forgiven.
         return b.readParameter(CComParamDef(128, 1, CComVariant::uint16), &v);
     },
     TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE, 0},
    // In a list such a parameter is marked as unreadable (8 in its entry);
    // the others are read, 128 and 300 never go out.
    {"ListReadsAroundTheUnreadable128And300", 9, {"set 76 7"}, true,
     [](CCom5ByteSerialBackend& b) {
         CComParamDefList d;
         d.append(CComParamDef(128, 1, CComVariant::uint16));
         d.append(CComParamDef(76, 1, CComVariant::uint16));
         d.append(CComParamDef(300, 1, CComVariant::uint16));
         CComParamValList v;
         const E_ComErrorCode c = b.readParameterValues(d, &v);
         // The result has one entry per definition in the order asked, so the marked ones sit at 0
         // and 2. The call as a whole still returns kOk, and the one telegram counted is the read
         // of 76.
         const bool marked = v.size() == 3 && v[0].getId() == 128 && v[2].getId() == 300 &&
                             v[0].getErrorCode() == TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE &&
                             v[2].getErrorCode() == TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE &&
                             v[1].getId() == 76 && v[1].getErrorCode() == 0 && v[1].getValue().toUint32() == 7;
         return marked ? c : TOOL_ERROR_SERIAL_DEFINITION_UNEQUAL_VALUE_LIST;
     },
     kOk, 1},
    {"ReadsAbove128WithTheTopBitSetStillGoOut", 9, {"set 97 5"}, true,
     [](CCom5ByteSerialBackend& b) {
         CComParamVal v;
         const E_ComErrorCode c = b.readParameter(CComParamDef(225, 1, CComVariant::uint16), &v);
         // 225 is 97 + 128, so the simulator answers from parameter 97, but the record has to
         // carry the id that was asked for. The id also tells a delivered value from a forgiven
         // failure.
         return c == kOk && v.getId() == 225 ? kOk : TOOL_ERROR_SERIAL_CHECKSUM_ERROR;
     },
     kOk, 1},
    {"NotConnected", 9, {}, false, [](CCom5ByteSerialBackend& b) { return readOnce(b); },
     TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED, 0},
    {"ValueAboveTheWireRange", 9, {}, true,
     [](CCom5ByteSerialBackend& b) { return writeOf(b, word(76, 70000, CComVariant::uint32)); },
     TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE, 0},
    {"NegativeValueOfAWideType", 9, {}, true,
     [](CCom5ByteSerialBackend& b) { return writeOf(b, word(76, -1, CComVariant::sint32)); },
     TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE, 0},
    {"Fraction", 9, {}, true,
     [](CCom5ByteSerialBackend& b) { return writeOf(b, word(76, 1.5, CComVariant::float32)); },
     TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE, 0},
    {"ListWithOneValueOutOfRangeSendsNothing", 9, {}, true,
     [](CCom5ByteSerialBackend& b) {
         CComParamValList v, r;
         v.append(word(76, 1, CComVariant::uint16));
         // 65536 is one above the largest 16-bit value. The good value in front of it must not go
         // out either, so the whole list has to be checked before the first telegram.
         v.append(word(77, 65536, CComVariant::uint32));
         return b.writeParameterValues(v, &r);
     },
     TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE, 0},
    {"ListStopsAtTheRefusedWrite", 9, {"after 1", "refuse 1"}, true,
     [](CCom5ByteSerialBackend& b) {
         CComParamValList v, r;
         for (int id : {70, 71, 72})
             v.append(word(id, 1, CComVariant::uint16));
         const E_ComErrorCode c = b.writeParameterValues(v, &r);
         // 70 is accepted, 71 is refused and 72 is never sent, which makes the 2 telegrams. The
         // result list must hold a single entry with id -1.
         return r.size() == 1 && r[0].getId() == -1 ? c : TOOL_ERROR_SERIAL_CHECKSUM_ERROR;
     },
     TOOL_ERROR_SERIAL_NOT_ACKNOWLEDGE_RESPONSE, 2},
    // A failed message entry fails the read; the entries before it stay.
    {"FailedMessageEntry", 9, {"alarm 101 102", "after 3", "checksum 5"}, true,
     [](CCom5ByteSerialBackend& b) {
         CComMessageList m;
         const E_ComErrorCode c = b.readPendingMessages(2, &m);
         // Three telegrams open the read and bring alarm 101; the next five are the attempts at
         // the entry for 102, so 3 + 5 = 8.
         return m.count() == 1 && m.getMessage(0).getMessageId() == 101 ? c : TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
     },
     TOOL_ERROR_SERIAL_CHECKSUM_ERROR, 8},
    // The acknowledge word that cannot be read is not written.
    {"UnreadableAcknowledgeWord", 18, {"alarm 5", "set 65 0x00F0", "after 3", "silence 5"}, true,
     [](CCom5ByteSerialBackend& b) {
         CComMessageList m;
         // Three telegrams bring the alarm, then the read of word 65 is tried five times in vain:
         // 8. A ninth would write a word whose other bits are unknown.
         return b.readPendingMessages(2, &m);
     },
     TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE, 8},
    // A refused write midway: the word is written back as it was.
    {"AcknowledgeRestoredAfterAFailure", 18, {"alarm 5", "set 65 0x00F4", "after 4", "refuse 1"}, true,
     [](CCom5ByteSerialBackend& b) {
         CComMessageList m;
         // Telegram 4 reads the word, telegram 5 writes it with 0x04 cleared and is refused,
         // telegram 6 puts 0x00F4 back. The call still reports the refusal, not the success of the
         // write-back.
         return b.readPendingMessages(2, &m);
     },
     TOOL_ERROR_SERIAL_NOT_ACKNOWLEDGE_RESPONSE, 6},
};

class FiveByteBadInput : public ::testing::TestWithParam<Case>
{
};

TEST_P(FiveByteBadInput, AnswersTheCodeAndSendsWhatItShould)
{
    const Case& c = GetParam();
    LegacyGenerator generator(c.type);
    ASSERT_TRUE(generator.started());
    // the clock outlives the backend, whose end still talks on the line
    AnsweringClock clock(generator.sim());
    CCom5ByteSerialBackend backend;
    // Installed before the configuration and the connection, so the waits of both already run on
    // this clock.
    clock.serve(backend.master()->linkLayer());
    ASSERT_EQ(backend.setInterfaceConfiguration(legacyConfiguration(generator.link(), c.type)), kOk);
    if (c.connect) {
        ASSERT_EQ(backend.connectDevice(), kOk);
    }
    for (const std::string& command : c.commands) {
        // A command that was not accepted would leave the generator behaving normally, and the
        // case would test nothing.
        ASSERT_EQ(generator.command(command), "ok") << command;
    }
    EXPECT_EQ(c.call(backend), c.expected) << c.name;
    // The log is complete only after the simulator has taken the last bytes; counting earlier
    // could miss a telegram.
    clock.waitUntilAnswered();
    if (c.requests >= 0) {
        EXPECT_EQ(static_cast<int>(generator.requests().size()), c.requests) << c.name;
    }
    // The count shows that a sixth telegram went out but not what it held, so the word itself is
    // read back.
    if (std::string(c.name) == "AcknowledgeRestoredAfterAFailure") {
        EXPECT_EQ(generator.command("get 65"), "244") << "0x00F4 as it was";
    }
}

// The row names become test names, which GoogleTest wants unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Case, FiveByteBadInput, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A dead line: the failure counters forgive, but the flags stay as the last
// fresh status left them, and control is not decided on them.
TEST(FiveByteDeadLine, FlagsStayAndControlIsNotDecided)
{
    LegacyGenerator generator(9);
    ASSERT_TRUE(generator.started());
    // the clock outlives the backend, whose end still talks on the line
    AnsweringClock clock(generator.sim());
    CCom5ByteSerialBackend backend;
    clock.serve(backend.master()->linkLayer());
    ASSERT_EQ(backend.setInterfaceConfiguration(legacyConfiguration(generator.link(), 9)), kOk);
    ASSERT_EQ(backend.connectDevice(), kOk);
    std::vector<int> states;
    // Hooked up after connectDevice, so e_Connected is not in the list and the comparison below
    // sees the dead line's changes alone.
    QObject::connect(&backend, &CComAbstractBackend::signalConnStateChanged,
                     [&states](CComAbstractBackend::E_ComConnectionState s) { states.push_back(s); });
    // 0x0042 contains the value 2 that a power-on leaves in the status word, and 3 is what
    // takeControl writes. One good read brings both into status before the line dies.
    generator.command("status 0x0042");
    generator.command("control 3");
    CComGeneratorStatus status;
    ASSERT_EQ(backend.readGeneratorStatus(&status), kOk);
    ASSERT_TRUE(status.isVuvudOn());
    ASSERT_TRUE(status.isControlActive());

    generator.command("silence 1000");
    // Clearing the log here leaves only telegrams of the dead line for the loop at the end.
    generator.clear();
    for (int poll = 0; poll < 3; ++poll) {
        EXPECT_EQ(backend.readGeneratorStatus(&status), kOk) << poll;
        EXPECT_TRUE(status.isVuvudOn()) << "never made up as off";
        EXPECT_TRUE(status.isControlActive());
        EXPECT_TRUE(status.getStatusBit7());
    }
    // Three failed status polls are forgiven and the fourth is reported; a plain parameter read is
    // already reported on its third.
    EXPECT_EQ(backend.readGeneratorStatus(&status), TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE);
    // The change is signalled once, not again with each failed poll.
    EXPECT_EQ(states, std::vector<int>{CComAbstractBackend::e_LinkFailing});
    EXPECT_TRUE(status.isVuvudOn());
    // The flags still show control as held. Going by them, takeControl would have nothing to do
    // and return kOk, so the error shows that it wanted a fresh status.
    EXPECT_NE(backend.takeControl(), kOk);
    EXPECT_NE(backend.releaseControl(), kOk);
    // Byte 1 is the command. 0x4E writes the control word; its read, 0xCE, may appear here.
    for (const Telegram& t : generator.requests())
        EXPECT_NE(t[1], 0x4E) << "no control write on a dead line";
}

} // namespace
