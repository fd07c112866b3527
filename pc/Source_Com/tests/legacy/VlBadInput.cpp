// The variable-length backend meets bad answers and bad calls: one table of
// cases on the simulated generator, each with the code and the telegrams
// the simulator saw (requests and the PC's acknowledges apart). Waits run on
// the line's answering clock: silence and short answers cost no real time.
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/CComVariant.h"

#include "VlFixture.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each row of the table runs on its own simulated generator: simulator commands set up the fault,
// one backend call meets it, and the simulator's log is then split into requests and acknowledges.
// The pair of counts tells how an answer was taken: five requests and no acknowledge means every
// attempt failed on the link, while one of each means a complete answer arrived, was acknowledged
// and was then judged without a retry. Refused calls must leave both counts at zero. A separate
// test follows one line through several failing status polls, because forgiveness depends on the
// failures that came before.
constexpr E_ComErrorCode kVlOk = TOOL_ERROR_COM_NONE;
// No row expects this code, so a lambda that returns it makes the comparison fail even when the
// backend's own code was the expected one.
constexpr E_ComErrorCode kBadResult = TOOL_ERROR_COM_ACTION_NOT_POSSIBLE; // a check inside a call failed

struct VlCase {
    // Not owned: the text must live as long as the case, which holds for literals; the names built
    // at run time need storage of their own.
    const char* name;
    unsigned type;
    // Given in this order once the line is open. A leading "after N" delays the fault behind it
    // until N telegrams have passed, acknowledges included: "after 2" lets one request and its
    // acknowledge through.
    std::vector<std::string> commands; // to the simulator before the call
    // Gets the connected backend and returns the code to compare, or kBadResult when the data that
    // came back is wrong.
    std::function<E_ComErrorCode(CComVariableLengthSerialBackend&)> call;
    E_ComErrorCode expected;
    // Each attempt counts: a call that gives up after its fifth try has 5 here.
    int requests; // telegrams other than acknowledges
    // A complete answer is acknowledged even if its content is wrong, such as a bad checksum or
    // echo; silence, a refusal byte or a short answer gets none.
    int acks;     // acknowledges
};

CComParamVal value(int command, int count, double v, CComVariant::E_Type type = CComVariant::uint32)
{
    // A double holds every 32-bit integer exactly and also takes -129 or 1.5, so one helper builds
    // both the valid and the out-of-range values.
    return CComParamVal(command, count, CComVariant(v, type), 0);
}

E_ComErrorCode vlControl(CComVariableLengthSerialBackend& b)
{
    // One data byte, so the telegram is 09 22 01 2A: 0x08 | 1, the command, the value, and the XOR
    // of these three.
    return b.writeParameter(value(0x22, 1, 1));
}

// The value read is dropped, so this suits rows where the code alone decides. The requested type
// matters: an answer of 256 is refused for uint8, though it came in complete.
E_ComErrorCode readC5(CComVariableLengthSerialBackend& b, CComVariant::E_Type type = CComVariant::uint32)
{
    CComParamVal v;
    return b.readParameter(CComParamDef(0xC5, 0, type), &v);
}

// Three reads in a row: the first two link failures are forgiven and leave
// the record alone.
E_ComErrorCode vlThirdRead(CComVariableLengthSerialBackend& b)
{
    CComParamVal v;
    // A marker no answer would set: if it is still there after a forgiven read, the record was not
    // touched, although the code says success.
    v.setId(12345);
    for (int i = 0; i < 2; ++i) {
        if (b.readParameter(CComParamDef(0xC5, 0, CComVariant::uint32), &v) != kVlOk || v.getId() != 12345)
            return kBadResult;
    }
    // The third failure in a row is no longer hidden and gives the link's code. With five attempts
    // per read, the three reads make the 15 requests of the row.
    return b.readParameter(CComParamDef(0xC5, 0, CComVariant::uint32), &v);
}

std::vector<VlCase> cases()
{
    std::vector<VlCase> c = {
        {"RefusalByteOfAWrite", 13, {"refuse 5"}, vlControl, TOOL_ERROR_SERIAL_NOT_ACKNOWLEDGE_RESPONSE, 5, 0},
        {"RefusalByteOfReads", 13, {"refuse 15"}, vlThirdRead, TOOL_ERROR_SERIAL_NOT_ACKNOWLEDGE_RESPONSE, 15, 0},
        // The short answer is not acknowledged; the next attempt gets a whole one.
        {"ShorterThanTheHeaderAnnounces", 13, {"short 1"}, vlControl, kVlOk, 2, 1},
        {"Silence", 13, {"silence 5"}, vlControl, TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE, 5, 0},
        {"ExtendedCountAtTheBound", 13, {"fill 0xC5 127"},
         [](CComVariableLengthSerialBackend& b) {
             // 127 elements are the most that is accepted, and they come back as a vector although
             // uint32 was asked for; one more gives the length error of the next row.
             CComParamVal v;
             const E_ComErrorCode code = b.readParameter(CComParamDef(0xC5, 0, CComVariant::uint32), &v);
             return v.getValue().getType() == CComVariant::vector && v.getValue().getSize() == 127 ? code : kBadResult;
         },
         kVlOk, 1, 1},
        {"ExtendedCountBeyondTheBound", 13, {"fill 0xC5 128"},
         [](CComVariableLengthSerialBackend& b) { return readC5(b); }, TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR, 1, 1},
        {"ExtendedCountFar", 13, {"fill 0xC5 255"}, [](CComVariableLengthSerialBackend& b) { return readC5(b); },
         TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR, 1, 1},
        {"WrongEchoOfARead", 13, {"echo 1"}, [](CComVariableLengthSerialBackend& b) { return readC5(b); },
         TOOL_ERROR_SERIAL_IMPERMISSIBLE_PARAMETER, 1, 1},
        {"WrongEchoOfAWrite", 13, {"echo 1"}, vlControl, TOOL_ERROR_SERIAL_IMPERMISSIBLE_PARAMETER, 1, 1},
        {"WrongChecksumOfARead", 13, {"checksum 1"},
         [](CComVariableLengthSerialBackend& b) { return readC5(b); },
         TOOL_ERROR_SERIAL_CHECKSUM_ERROR, 1, 1},
        {"WrongChecksumOfAWrite", 13, {"checksum 1"}, vlControl, TOOL_ERROR_SERIAL_CHECKSUM_ERROR, 1, 1},
        {"FortyEightBitsForUnsigned32", 13, {"set 0xC5 0x010000000000 6"},
         [](CComVariableLengthSerialBackend& b) { return readC5(b); }, TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE, 1, 1},
        {"SixtyFourBitsForUnsigned32", 13, {"set 0xC5 0x100000000 8"},
         [](CComVariableLengthSerialBackend& b) { return readC5(b); }, TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE, 1, 1},
        {"SixtyFourBitsForUnsigned8", 13, {"set 0xC5 256 8"},
         [](CComVariableLengthSerialBackend& b) { return readC5(b, CComVariant::uint8); },
         TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE, 1, 1},
        {"FortyEightBitsThatFit", 13, {"set 0xC5 0x000000012345 6"},
         [](CComVariableLengthSerialBackend& b) { return readC5(b); }, kVlOk, 1, 1},
        {"MoreDataBytesThanAllowed", 13, {},
         [](CComVariableLengthSerialBackend& b) { return b.writeParameter(value(0x30, 5, 1)); },
         TOOL_ERROR_SERIAL_INCORRECT_NUMBER_OF_DATABYTES, 0, 0},
        {"ValueAboveItsBytes", 13, {},
         [](CComVariableLengthSerialBackend& b) { return b.writeParameter(value(0x22, 1, 256)); },
         TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE, 0, 0},
        {"NegativeSignedValueInTwosComplement", 13, {},
         [](CComVariableLengthSerialBackend& b) { return b.writeParameter(value(0x40, 2, -1, CComVariant::sint32)); },
         kVlOk, 1, 1},
        {"NegativeBeyondItsBytes", 13, {},
         [](CComVariableLengthSerialBackend& b) { return b.writeParameter(value(0x40, 1, -129, CComVariant::sint32)); },
         TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE, 0, 0},
        {"FractionalValue", 13, {},
         [](CComVariableLengthSerialBackend& b) { return b.writeParameter(value(0x40, 2, 1.5, CComVariant::float32)); },
         TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE, 0, 0},
        {"ListWithOneBadValueSendsNothing", 13, {},
         [](CComVariableLengthSerialBackend& b) {
             // 70000 does not fit two bytes (at most 65535). The first value is valid, so zero
             // requests shows that the whole list is checked before anything is sent.
             CComParamValList v, r;
             v.append(value(0x40, 2, 1));
             v.append(value(0x41, 2, 70000));
             return b.writeParameterValues(v, &r);
         },
         TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE, 0, 0},
        {"ListStopsAtTheRefusedWrite", 13, {"after 2", "wstatus 7"},
         [](CComVariableLengthSerialBackend& b) {
             // The first write and its acknowledge use up "after 2", so status 7 meets the second
             // write. The result list keeps only the write that succeeded, with status 0, and 0x42
             // is never sent: two requests, two acknowledges.
             CComParamValList v, r;
             for (int command : {0x40, 0x41, 0x42})
                 v.append(value(command, 1, 1));
             const E_ComErrorCode code = b.writeParameterValues(v, &r);
             return r.size() == 1 && r[0].getId() == 0x40 && r[0].getValue().toSint32() == 0 ? code : kBadResult;
         },
         TOOL_ERROR_SERIAL_AT_LEAST_ONe_err_MESSAGE_IS_PENDING, 2, 2},
        {"SaveStopsWhenItsFirstCommandFails", 13, {"wstatus 4"},
         [](CComVariableLengthSerialBackend& b) { return b.saveParameters(); }, TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE,
         1, 1},
        {"TypeWithoutTableReads", 15, {}, [](CComVariableLengthSerialBackend& b) { return readC5(b); },
         TOOL_ERROR_COM_PARAM_DEFINITION_LIST_EMPTY, 0, 0},
        {"TypeWithoutTableMessages", 15, {},
         [](CComVariableLengthSerialBackend& b) {
             // Type 15 has no command table, so the call is refused before any traffic.
             CComMessageList m;
             return b.readPendingMessages(4, &m);
         },
         TOOL_ERROR_COM_PARAM_DEFINITION_LIST_EMPTY, 0, 0},
        {"TypeWithoutTablePower", 15, {}, [](CComVariableLengthSerialBackend& b) { return b.setVuvud(true); },
         TOOL_ERROR_SERIAL_COMMAND_NOT_SUPPORTED, 0, 0},
        {"EmptyDefinitionList", 13, {},
         [](CComVariableLengthSerialBackend& b) {
             CComParamValList v;
             return b.readParameterValues(CComParamDefList(), &v);
         },
         TOOL_ERROR_COM_PARAM_DEFINITION_LIST_EMPTY, 0, 0},
        {"EmptyValueList", 13, {},
         [](CComVariableLengthSerialBackend& b) {
             CComParamValList r;
             return b.writeParameterValues(CComParamValList(), &r);
         },
         TOOL_ERROR_COM_PARAM_DEFINITION_LIST_EMPTY, 0, 0},
        {"NoResultList", 13, {},
         [](CComVariableLengthSerialBackend& b) {
             // The definition itself is valid, so that the missing result list is the only reason
             // for the refusal.
             CComParamDefList d;
             d.append(CComParamDef(0xC5, 0, CComVariant::uint32));
             return b.readParameterValues(d, nullptr);
         },
         TOOL_ERROR_COM_RETURN_POINTER_NOT_NULL, 0, 0},
        {"LocalParametersStayLocal", 13, {},
         [](CComVariableLengthSerialBackend& b) {
             // 65000 is kept in the PC: neither the write nor the reads put a telegram on the
             // line.
             if (b.writeParameter(value(65000, 1, 1, CComVariant::bit)) != kVlOk)
                 return kBadResult;
             // The value comes from the write, but the sub-id from the reading definition: 3, not
             // the 1 that was written. An id never written, or a negative one, comes back as a
             // record with id -1.
             CComParamVal on, other, negative;
             b.readParameter(CComParamDef(65000, 3, CComVariant::uint16), &on);
             b.readParameter(CComParamDef(65001, 1, CComVariant::uint16), &other);
             b.readParameter(CComParamDef(-1, 1, CComVariant::uint16), &negative);
             return on.getValue().toBit() && on.getSubId() == 3 && other.getId() == -1 && negative.getId() == -1
                        ? kVlOk
                        : kBadResult;
         },
         kVlOk, 0, 0},
        // A read whose telegram would be a bare write command (2: power on;
        // 300 goes out as 0x2C) is never sent: its entry is marked as not
        // readable (8), the rest of the list is read; alone it answers 8.
        {"ReadsThatWouldBeWriteCommandsAreNotSent", 13, {"set 0xC5 9"},
         [](CComVariableLengthSerialBackend& b) {
             // The readable command stands between the two others, to show that a marked entry
             // neither ends the list nor shifts the places of its neighbours. The single read of 2
             // further down sends nothing either, so 0xC5 accounts for the only request.
             CComParamDefList d;
             for (int index : {2, 0xC5, 300})
                 d.append(CComParamDef(index, 1, CComVariant::uint32));
             CComParamValList v;
             const E_ComErrorCode code = b.readParameterValues(d, &v);
             CComParamVal single;
             const bool marked = v.size() == 3 && v[0].getId() == 2 && v[2].getId() == 300 &&
                                 v[0].getErrorCode() == TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE &&
                                 v[2].getErrorCode() == TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE &&
                                 v[1].getErrorCode() == 0 && v[1].getValue().toUint32() == 9 &&
                                 b.readParameter(CComParamDef(2, 1, CComVariant::uint32), &single) ==
                                     TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
             return marked ? code : kBadResult;
         },
         kVlOk, 1, 1},
        // A forgiven failure midway ends the list read with the records before it.
        {"ForgivenFailureMidList", 13, {"after 2", "silence 5"},
         [](CComVariableLengthSerialBackend& b) {
             // 0xC5 takes one request and one acknowledge, then 0xC6 fails five times: 6 requests,
             // 1 acknowledge, and 0xC7 is not tried. The code is still success, so only the length
             // of the list shows a caller that records are missing.
             CComParamDefList d;
             for (int command : {0xC5, 0xC6, 0xC7})
                 d.append(CComParamDef(command, 0, CComVariant::uint32));
             CComParamValList v;
             const E_ComErrorCode code = b.readParameterValues(d, &v);
             return v.size() == 1 && v[0].getId() == 0xC5 ? code : kBadResult;
         },
         kVlOk, 6, 1},
        // A message read that fails appends nothing for it.
        {"FailedMessageReadAppendsNothing", 13, {"alarm 101 102", "after 6", "silence 5"},
         [](CComVariableLengthSerialBackend& b) {
             // Three answered requests with their acknowledges use up "after 6", the third of them
             // bringing alarm 101. The read of 102 then fails five times: 3 + 5 = 8 requests.
             // Unlike a parameter read, this failure is reported at once, and the message already
             // read stays in the list.
             CComMessageList m;
             const E_ComErrorCode code = b.readPendingMessages(2, &m);
             return m.count() == 1 && m.getMessage(0).getMessageId() == 101 ? code : kBadResult;
         },
         TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE, 8, 3},
        {"ControlNotDecidedOnAStaleStatus", 13, {"silence 10"},
         [](CComVariableLengthSerialBackend& b) { return b.takeControl(); }, TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE, 10,
         0},
    };
    // Every write status: the listed ones by their codes, the others 540.
    const std::pair<int, E_ComErrorCode> statuses[] = {
        {2, TOOL_ERROR_SERIAL_VUVUD_IS_SWITCHED_ON},
        {4, TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE},
        {5, TOOL_ERROR_SERIAL_IMPERMISSIBLE_PARAMETER},
        {7, TOOL_ERROR_SERIAL_AT_LEAST_ONe_err_MESSAGE_IS_PENDING},
        {9, TOOL_ERROR_SERIAL_INCORRECT_NUMBER_OF_DATABYTES},
        {0x22, TOOL_ERROR_SERIAL_UNKNOWN_COMMAND},
        {0x99, TOOL_ERROR_SERIAL_UNKNOWN_COMMAND},
        {1, TOOL_ERROR_SERIAL_COMMAND_NOT_ACCEPTED},
        {3, TOOL_ERROR_SERIAL_COMMAND_NOT_ACCEPTED},
        {0x80, TOOL_ERROR_SERIAL_COMMAND_NOT_ACCEPTED},
    };
    // The cases keep bare pointers into these strings, and the tests run long after this function
    // has returned, so the strings must be static.
    static std::vector<std::string> names;
    // Room for all names up front: if the vector grew while being filled, the strings would move
    // and the pointers already taken could dangle.
    names.reserve(std::size(statuses));
    for (const auto& s : statuses) {
        names.push_back("WriteStatus" + std::to_string(s.first));
        // The status goes to the simulator and into the name in decimal: 0x22 becomes "wstatus 34"
        // and WriteStatus34. An answer carrying an error status is still a complete one, hence one
        // acknowledge and no second attempt.
        c.push_back({names.back().c_str(), 13, {"wstatus " + std::to_string(s.first)}, vlControl, s.second, 1, 1});
    }
    return c;
}

class VlBadInput : public ::testing::TestWithParam<VlCase>
{
};

TEST_P(VlBadInput, AnswersTheCodeAndSendsWhatItShould)
{
    const VlCase& c = GetParam();
    // A new line for each case, so failures forgiven in one row do not count towards the limit in
    // the next.
    VlLine line(c.type);
    ASSERT_TRUE(line.open());
    // A command the simulator does not accept ends the case here; otherwise the call would run
    // without its fault and mislead.
    for (const std::string& command : c.commands)
        ASSERT_EQ(line.generator.command(command), "ok") << command;
    // Nothing clears the log between open() and this call, so a telegram sent on connecting would
    // also show up in the counts.
    EXPECT_EQ(c.call(line.backend), c.expected);
    int requests = 0;
    int acks = 0;
    // An acknowledge is the single byte 0x06; whatever else was logged counts as a request,
    // repeats included.
    for (const Telegram& t : line.sent())
        (t == kVlAck ? acks : requests)++;
    EXPECT_EQ(requests, c.requests);
    EXPECT_EQ(acks, c.acks);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Case, VlBadInput, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<VlCase>& info) { return std::string(info.param.name); });

// A dead line under status polls: the first failures are forgiven, the flags
// stay as the last fresh status left them, the fourth poll reports the line
// (state 7) with the link's code; control is not decided meanwhile.
TEST(VlDeadLine, FlagsStayAndTheFourthPollReportsTheLine)
{
    VlLine line(13);
    ASSERT_TRUE(line.open());
    std::vector<int> states;
    // Connected only after open(), so the change to the connected state is not recorded and the
    // list starts empty.
    QObject::connect(&line.backend, &CComAbstractBackend::signalConnStateChanged,
                     [&states](CComAbstractBackend::E_ComConnectionState s) { states.push_back(s); });
    // 0x9000 sets bits 15 and 12, which this type's layout reads as status bit 7 and power on. All
    // the flags checked later thus start as true, and a reset to the default would show.
    line.generator.command("status 0x9000");
    line.generator.command("control 1");
    // The same object is passed to every poll, as the test is about what a failed poll leaves in
    // it.
    CComGeneratorStatus status;
    ASSERT_EQ(line.backend.readGeneratorStatus(&status), kVlOk);
    ASSERT_TRUE(status.isVuvudOn());
    ASSERT_TRUE(status.isControlActive());
    // Empties the log too: the check at the end expects no acknowledge, and these two would break
    // it.
    line.sent(); // two reads, two acknowledges

    // Far more than the calls below can use up, so the line stays dead to the end of the test.
    line.generator.command("silence 1000");
    // Status polls hide three failures in a row, one more than the parameter reads above.
    for (int poll = 0; poll < 3; ++poll) {
        EXPECT_EQ(line.backend.readGeneratorStatus(&status), kVlOk) << poll;
        // The code says success, so this flag is how a caller learns that the status is an old
        // one.
        EXPECT_FALSE(line.master()->isStatusFresh());
        EXPECT_TRUE(status.isVuvudOn()) << "never made up as off";
        EXPECT_TRUE(status.isControlActive());
        EXPECT_TRUE(status.getStatusBit7());
    }
    // Forgiven failures are not signalled either; the state changes only together with the first
    // reported code.
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(line.backend.readGeneratorStatus(&status), TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE);
    EXPECT_EQ(states, std::vector<int>{CComAbstractBackend::e_LinkFailing});
    // Releasing reads the status first to see who holds control; as that read fails, the call ends
    // before its write.
    EXPECT_NE(line.backend.releaseControl(), kVlOk);
    // The log now holds everything sent since the line went silent, the attempt to release
    // included.
    for (const Telegram& t : line.generator.requests()) {
        EXPECT_NE(t, kVlAck) << "no acknowledge without an answer";
        // The second byte of a request is its command; 0x22 is the one that takes or releases
        // control.
        EXPECT_NE(t[1], 0x22) << "no control write on a dead line";
    }
}

} // namespace
