// The ZR4400 backend meets bad answers and bad calls: one table of cases on
// the simulated generator. Every status word but "done" fails, write answers
// included; incomplete answers are length errors; values the wire cannot
// carry are refused before anything is sent.
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComSystemData.h"
#include "Source_Com/CComVariant.h"

#include "ZR4400Fixture.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

constexpr E_ComErrorCode kZR4400Ok = TOOL_ERROR_COM_NONE;
// Stands for "the code may be right but a side condition failed". The NoStatusRecord row expects
// this same code as a genuine answer, which stays unambiguous because its call makes no inner
// check.
constexpr E_ComErrorCode kWrong = TOOL_ERROR_COM_UNINITIALIZED_POINTER; // a check inside a call failed

// One row is a whole scenario: simulator commands, one backend call, the code it must return and
// the number of frames it may cost. A frame count of 0 proves that the backend refused or answered
// by itself, which the code alone cannot show.
struct ZR4400Case {
    const char* name;
    std::vector<std::string> commands; // to the simulator before the call
    bool connect;
    std::function<E_ComErrorCode(CComZR4400SerialBackend&)> call;
    E_ComErrorCode expected;
    int requests; // frames the simulator saw, -1: not checked
};

// The number arrives as a double whatever the type, so one helper can also build values that the
// wire cannot carry, such as NaN or 3e9.
CComParamVal valueOf(int id, double v, CComVariant::E_Type type)
{
    return CComParamVal(id, 1, CComVariant(v, type), 0);
}

E_ComErrorCode readWord(CComZR4400SerialBackend& b)
{
    CComParamVal v;
    // A marker that differs from the requested id 12. If a failed read wrote anything into the id,
    // 4321 would be gone and the row would report kWrong.
    v.setId(4321);
    const E_ComErrorCode c = b.readParameter(CComParamDef(12, 1, CComVariant::uint16), &v);
    return c == kZR4400Ok || v.getId() == 4321 ? c : kWrong; // a failed read leaves the record alone
}

// Parameter 20 gets 5, while the StatusOfAWrite row first stores 3 there. The two numbers must
// differ, or that row could not tell a refused write from one that was carried out.
E_ComErrorCode writeReal(CComZR4400SerialBackend& b)
{
    return b.writeParameter(valueOf(20, 5, CComVariant::float32));
}

E_ComErrorCode statusRead(CComZR4400SerialBackend& b)
{
    CComGeneratorStatus s;
    return b.readGeneratorStatus(&s);
}

// Relies on a new record having device type 0. A failed read must leave it so, which means that
// the unknown type 0x6803 must not be stored before it is rejected.
E_ComErrorCode deviceType(CComZR4400SerialBackend& b)
{
    CComSystemData d;
    const E_ComErrorCode c = b.readSystemData(&d);
    return c == kZR4400Ok || d.deviceType == 0 ? c : kWrong;
}

// Builds the call for a table row. The arguments are captured by value because the closure runs
// long after this function has returned. The inner check holds that a refused set point 9001 did
// not slip into the process image, from where a later exchange would send it.
std::function<E_ComErrorCode(CComZR4400SerialBackend&)> write(double v, int id = 9001,
                                                               CComVariant::E_Type type = CComVariant::float32)
{
    return [=](CComZR4400SerialBackend& b) {
        const E_ComErrorCode c = b.writeParameter(valueOf(id, v, type));
        return c == kZR4400Ok || b.master()->processData().setPoint1 == 0.0f ? c : kWrong;
    };
}

// NaN needs a row of its own because it compares false with both range limits: a check written as
// "below minimum or above maximum" would let it through.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The same fault has different codes by operation: a wrong complement is a DATA_LENGTH error for a
// read but INCORRECT_LENGTH for a write. Checksum comes before content, as
// UnknownDeviceTypeWrongChecksum shows. Near 2^31 floats are 128 apart, so LargestSetPoint uses
// 2147483520 = 2^31 - 128, the last one that fits, whereas 2147483647 rounds up to 2^31 and is
// refused.
const ZR4400Case kZR4400Cases[] = {
    {"WrongComplement", {"complement 1"}, true, readWord, TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR, 1},
    {"WrongComplementOfProcessData", {"complement 1"}, true, statusRead, TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR, 1},
    {"WrongComplementOfAWrite", {"complement 1"}, true, writeReal, TOOL_ERROR_SERIAL_INCORRECT_LENGTH, 1},
    {"AnswerShorterThanItsKind", {"shorten 1"}, true, readWord, TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR, 1},
    {"AnswerLongerThanItsKind", {"lengthen 1"}, true, readWord, TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR, 1},
    {"ProcessAnswerShort", {"shorten 1"}, true, statusRead, TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR, 1},
    {"DeviceTypeAnswerLong", {"lengthen 1"}, true, deviceType, TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR, 1},
    {"WriteAnswerShort", {"shorten 1"}, true, writeReal, TOOL_ERROR_SERIAL_INCORRECT_LENGTH, 1},
    {"WrongChecksumOfARead", {"checksum 1"}, true, readWord, TOOL_ERROR_SERIAL_CHECKSUM_ERROR, 1},
    {"WrongChecksumOfAWrite", {"checksum 1"}, true, writeReal, TOOL_ERROR_SERIAL_CHECKSUM_ERROR, 1},
    {"WrongChecksumOfDeviceType", {"checksum 1"}, true, deviceType, TOOL_ERROR_SERIAL_CHECKSUM_ERROR, 1},
    // The process image still takes the answer's contents.
    {"WrongChecksumOfProcessData", {"statusbytes 0x42 0x80 7", "words 9 0 0 0", "checksum 1"}, true,
     [](CComZR4400SerialBackend& b) {
         // The status record is filled as well as the image, although the call returns an error. A
         // caller that looks at the flags must therefore look at the code or the freshness too.
         CComGeneratorStatus s;
         const E_ComErrorCode c = b.readGeneratorStatus(&s);
         const S_ZR4400ProcessData& d = b.master()->processData();
         // 0x42 contains 0x40, the control flag, and 0x80 in the second byte gives status bit 7.
         // The last condition is what protects later decisions: the contents are taken over but
         // not marked fresh.
         return d.statusByte1 == 0x42 && d.statusByte3 == 7 && d.actualWord1 == 9 && s.isControlActive() &&
                        s.getStatusBit7() && !b.master()->isStatusFresh()
                    ? c
                    : kWrong;
     },
     TOOL_ERROR_SERIAL_CHECKSUM_ERROR, 1},
    {"Status4001", {"statusword 0x4001"}, true, readWord, TOOL_ERROR_SERIAL_TRANSMISSION_LENGTH_ERROR, 1},
    {"Status4002", {"statusword 0x4002"}, true, readWord, TOOL_ERROR_SERIAL_CHECK_SUM_ERROR, 1},
    {"Status4004", {"statusword 0x4004"}, true, readWord, TOOL_ERROR_SERIAL_COMMAND_NOT_EXECUTABLE, 1},
    {"Status4006", {"statusword 0x4006"}, true, deviceType, TOOL_ERROR_SERIAL_CHANNEL_ADDRESS_NOT_EXISTS, 1},
    {"Status4010", {"statusword 0x4010"}, true, statusRead, TOOL_ERROR_SERIAL_WRITE_EEPROM_ERROR, 1},
    {"Status4020", {"statusword 0x4020"}, true, readWord, TOOL_ERROR_SERIAL_WRITE_EEPROM_DISABLED_BY_SLAVE_MODE, 1},
    {"Status4030", {"statusword 0x4030"}, true, readWord, TOOL_ERROR_SERIAL_WRITE_EEPROM_DISABLED, 1},
    {"UnlistedStatus4003", {"statusword 0x4003"}, true, readWord, TOOL_ERROR_SERIAL_COMMAND_NOT_ACCEPTED, 1},
    {"UnlistedStatus4031", {"statusword 0x4031"}, true, statusRead, TOOL_ERROR_SERIAL_COMMAND_NOT_ACCEPTED, 1},
    {"UnlistedStatus3FFF", {"statusword 0x3FFF"}, true, deviceType, TOOL_ERROR_SERIAL_COMMAND_NOT_ACCEPTED, 1},
    {"UnlistedStatus0000", {"statusword 0"}, true, readWord, TOOL_ERROR_SERIAL_COMMAND_NOT_ACCEPTED, 1},
    // A write the generator did not carry out is not a success.
    {"StatusOfAWrite", {"set 20 3", "statusword 0x4004"}, true,
     [](CComZR4400SerialBackend& b) { return writeReal(b); }, TOOL_ERROR_SERIAL_COMMAND_NOT_EXECUTABLE, 1},
    {"UnlistedStatusOfAWrite", {"statusword 0x4003"}, true, writeReal, TOOL_ERROR_SERIAL_COMMAND_NOT_ACCEPTED, 1},
    {"ReadAnswerNamesAnotherParameter", {"number 1"}, true, readWord, TOOL_ERROR_SERIAL_IMPERMISSIBLE_PARAMETER, 1},
    {"WriteAnswerNamesAnotherParameter", {"number 1"}, true, writeReal, TOOL_ERROR_PARAM_VALUE_UNKNOWN_ID, 1},
    {"WriteAnswerOfAnotherType", {"wcmd 0x21"}, true, writeReal, TOOL_ERROR_DATA_LOG_WRONG_DATA_TYPE, 1},
    {"WriteAnswerOfNoType", {"wcmd 0x31"}, true, writeReal, TOOL_ERROR_PROTOCOL_UNKNOWN_DATA_TYPE, 1},
    {"UnknownWriteCommand", {"wgroup 0x62"}, true, writeReal, TOOL_ERROR_SERIAL_UNKNOWN_COMMAND, 1},
    {"UnknownDeviceType", {"devicetype 0x6803"}, true, deviceType, TOOL_ERROR_SERIAL_COMMAND_NOT_SUPPORTED, 1},
    {"UnknownDeviceTypeWrongChecksum", {"devicetype 0x6803", "checksum 1"}, true, deviceType,
     TOOL_ERROR_SERIAL_CHECKSUM_ERROR, 1},
    {"ReadOfATypeWithoutCommand", {}, true,
     [](CComZR4400SerialBackend& b) {
         // There is no read command for uint32, so the type is rejected while the request is built
         // and the frame count stays 0.
         CComParamVal v;
         return b.readParameter(CComParamDef(12, 1, CComVariant::uint32), &v);
     },
     TOOL_ERROR_PROTOCOL_UNKNOWN_DATA_TYPE, 0},
    {"WriteOfATypeWithoutCommand", {}, true, write(5, 12, CComVariant::sint32), TOOL_ERROR_PROTOCOL_UNKNOWN_DATA_TYPE,
     0},
    {"WriteOfAFloat64", {}, true, write(5, 12, CComVariant::float64), TOOL_ERROR_PROTOCOL_UNKNOWN_DATA_TYPE, 0},
    {"NaNSetPoint", {}, true, write(kNaN), TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE, 0},
    {"InfiniteSetPoint", {}, true, write(kInf), TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE, 0},
    {"NegativeInfiniteSetPoint", {}, true, write(-kInf), TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE, 0},
    {"SetPointAbove2To31", {}, true, write(3e9), TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE, 0},
    {"SetPointBelowMinus2To31", {}, true, write(-3e9), TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE, 0},
    // 2^31 - 1 becomes 2^31 as a float: out of range on the wire.
    {"SetPointThatRoundsOutOfRange", {}, true, write(2147483647.0, 9002, CComVariant::float64),
     TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE, 0},
    {"LargestSetPoint", {}, true, write(2147483520.0, 9003), kZR4400Ok, 1},
    {"NaNDeviceValue", {}, true, write(kNaN, 20), TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE, 0},
    {"HugeDeviceValue", {}, true, write(-1e12, 20), TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE, 0},
    {"ReadBetweenTheClasses", {}, true,
     [](CComZR4400SerialBackend& b) {
         // 9017 lies just above the process image ids. Reading it succeeds with the id filled in
         // and no type, so a caller has to test the data type before using the value. Writing into
         // the gap is an error instead, as the next row shows with 64999.
         CComParamVal v;
         const E_ComErrorCode c = b.readParameter(CComParamDef(9017, 1, CComVariant::uint16), &v);
         return v.getId() == 9017 && v.getDataType() == CComVariant::none ? c : kWrong;
     },
     kZR4400Ok, 0},
    {"WriteBetweenTheClasses", {}, true, write(1, 64999, CComVariant::uint16), TOOL_ERROR_PARAM_VALUE_UNKNOWN_ID, 0},
    {"LastDeviceParameter", {}, true, write(1, 9000, CComVariant::uint16), kZR4400Ok, 1},
    {"FirstLocalParameter", {}, true, write(1, 65001, CComVariant::uint16), kZR4400Ok, 0},
    {"NoStatusRecord", {}, true, [](CComZR4400SerialBackend& b) { return b.readGeneratorStatus(nullptr); },
     TOOL_ERROR_COM_UNINITIALIZED_POINTER, 0},
    {"NoSystemDataRecord", {}, true, [](CComZR4400SerialBackend& b) { return b.readSystemData(nullptr); },
     TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER, 0},
    {"NotConnected", {}, false, readWord, TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED, 0},
    // A list stops at the first failed process-data exchange.
    {"ListStopsAtAFailedProcessExchange", {"statusword 0x4004"}, true,
     [](CComZR4400SerialBackend& b) {
         // The first set point is refused by the generator. One frame in total means that neither
         // the second set point nor device parameter 12 is sent after that.
         CComParamValList v, r;
         v.append(valueOf(9001, 10, CComVariant::float32));
         v.append(valueOf(9002, 20, CComVariant::float32));
         v.append(valueOf(12, 1, CComVariant::uint16));
         return b.writeParameterValues(v, &r);
     },
     TOOL_ERROR_SERIAL_COMMAND_NOT_EXECUTABLE, 1},
    {"ListWithABadSetPointSendsNothing", {}, true,
     [](CComZR4400SerialBackend& b) {
         // The good device value stands before the NaN on purpose. With no frame sent, the bad set
         // point must have been found before parameter 12 was written, so the generator is not
         // left with half a list.
         CComParamValList v, r;
         v.append(valueOf(12, 1, CComVariant::uint16));
         v.append(valueOf(9001, kNaN, CComVariant::float32));
         return b.writeParameterValues(v, &r);
     },
     TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE, 0},
    // Control is decided on a fresh status only.
    {"TakeControlOnAWrongChecksum", {"statusbytes 0x40 0 0", "checksum 1"}, true,
     [](CComZR4400SerialBackend& b) { return b.takeControl(); }, TOOL_ERROR_SERIAL_CHECKSUM_ERROR, 1},
    {"TakeControlOnARefusedStatus", {"statusbytes 0x40 0 0", "statusword 0x4004"}, true,
     [](CComZR4400SerialBackend& b) { return b.takeControl(); }, TOOL_ERROR_SERIAL_COMMAND_NOT_EXECUTABLE, 1},
    {"TakeControlAlreadyHeld", {"statusbytes 0x40 0 0"}, true,
     [](CComZR4400SerialBackend& b) { return b.takeControl(); }, kZR4400Ok, 1},
    {"ReleaseControlNotHeld", {}, true, [](CComZR4400SerialBackend& b) { return b.releaseControl(); }, kZR4400Ok, 1},
};

// Holds no state. The test body builds its own generator and backend, so a fault left in the
// simulator by one row cannot affect another.
class ZR4400BadInput : public ::testing::TestWithParam<ZR4400Case>
{
};

// The faults are set after connecting, so they meet the call under test and not the setup. The
// setup steps use ASSERT, because a failed one would make the returned code meaningless.
TEST_P(ZR4400BadInput, AnswersTheCodeAndSendsWhatItShould)
{
    const ZR4400Case& c = GetParam();
    LegacyGenerator generator(0, std::string(), "zr4400");
    ASSERT_TRUE(generator.started());
    AnsweringClock clock(generator.sim());
    CComZR4400SerialBackend backend;
    // The clock is attached to the link layer before configuration and connection, so it is in
    // place before the backend first uses the line.
    clock.serve(backend.master()->linkLayer());
    ASSERT_EQ(backend.setInterfaceConfiguration(legacyConfiguration(generator.link(), 0, kZR4400Protocol)), kZR4400Ok);
    // Left out for the NotConnected row, where the backend is configured but has to refuse by
    // itself.
    if (c.connect) {
        ASSERT_EQ(backend.connectDevice(), kZR4400Ok);
    }
    for (const std::string& command : c.commands) {
        // A misspelt command would leave the simulator healthy and make the row test something
        // else, so any answer but "ok" ends the test here.
        ASSERT_EQ(generator.command(command), "ok") << command;
    }
    EXPECT_EQ(c.call(backend), c.expected) << c.name;
    if (c.requests >= 0) {
        // The request log is not cleared after connecting. The rows that expect 0 therefore also
        // hold that connecting itself sends no frame.
        EXPECT_EQ(static_cast<int>(generator.requests().size()), c.requests) << c.name;
    }
    // This extra check is tied to the row by its name: renaming the row would drop the check
    // without any failure. The simulator was given 3, the call wrote 5 and was answered 0x4004, so
    // 3 must still be there.
    if (std::string(c.name) == "StatusOfAWrite") {
        EXPECT_EQ(generator.command("get 20"), "3") << "not carried out";
    }
}

// The row name becomes part of the test name, so it must be unique and may contain only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Case, ZR4400BadInput, ::testing::ValuesIn(kZR4400Cases),
                         [](const ::testing::TestParamInfo<ZR4400Case>& info) { return std::string(info.param.name); });

// A dead line: the first two failed reads are forgiven without a value, the
// third is returned; control is not decided on the last good flags.
TEST(ZR4400DeadLine, ReadsForgivenWithoutValuesAndControlNotDecided)
{
    ZR4400Line line;
    ASSERT_TRUE(line.open());
    ASSERT_EQ(line.generator.command("statusbytes 0x40 0 0"), "ok");
    CComGeneratorStatus status;
    // A good exchange has to come first. It leaves the control flag 0x40 set in the backend, which
    // is the outdated knowledge the later calls must not rely on.
    ASSERT_EQ(line.backend.readGeneratorStatus(&status), kZR4400Ok);
    ASSERT_TRUE(status.isControlActive());

    ASSERT_EQ(line.generator.command("silence 1000"), "ok");
    std::vector<int> states;
    QObject::connect(&line.backend, &CComAbstractBackend::signalConnStateChanged,
                     [&states](CComAbstractBackend::E_ComConnectionState s) { states.push_back(s); });
    // Each list holds one definition, so each round is one failed read. Both return success with
    // an empty list: a caller must check the size, since the code alone does not say that a value
    // arrived.
    for (int i = 0; i < 2; ++i) {
        CComParamValList values;
        CComParamDefList one;
        one.append(CComParamDef(12, 1, CComVariant::uint16));
        EXPECT_EQ(line.backend.readParameterValues(one, &values), kZR4400Ok) << i;
        EXPECT_TRUE(values.isEmpty()) << "nothing made up";
    }
    CComParamVal v;
    // A single read follows two list reads and is the one that reports the failure, so both kinds
    // of call share one count of failures.
    EXPECT_NE(line.backend.readParameter(CComParamDef(12, 1, CComVariant::uint16), &v), kZR4400Ok);

    // With the old flag 0x40 still set, a decision on stored flags would find control already held
    // and return success. The error shows that a new status was needed and did not come.
    EXPECT_NE(line.backend.takeControl(), kZR4400Ok);
    EXPECT_NE(line.backend.releaseControl(), kZR4400Ok);
    EXPECT_NE(line.backend.readGeneratorStatus(&status), kZR4400Ok);
    EXPECT_TRUE(status.isControlActive()) << "the last answer's flags";
    // The flag above stays true after the failed read, so by itself it does not describe the
    // present. Freshness is what separates a current status from a remembered one.
    EXPECT_FALSE(line.master()->isStatusFresh());
}

} // namespace
