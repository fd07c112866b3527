// The ZR4400 backend against the simulated generator on a pseudo-terminal:
// the frames of the four request kinds against frames built here from the
// format, the process image's round trip, the condensed status flags, the
// device type and the three id classes.
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComSystemData.h"
#include "Source_Com/CComVariant.h"

#include "ZR4400Fixture.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr E_ComErrorCode kExchangeOk = TOOL_ERROR_COM_NONE;

// Takes a double for every type, so the conversion to the wire format, including cutting off
// fractions and the bytes of negative numbers, is left to the code under test.
CComParamVal zr4400ValueOf(int id, double v, CComVariant::E_Type type)
{
    return CComParamVal(id, 1, CComVariant(v, type), 0);
}

// Comparing just the last request allows a call to make preparing writes first, as the process
// data rows do, without listing their frames.
struct FrameCase {
    const char* name;
    std::vector<std::string> commands;
    std::function<E_ComErrorCode(CComZR4400SerialBackend&)> call;
    Telegram expected; // the last request on the line
};

// Byte 0 is the frame length and byte 1 its complement: 0x0C and 0xF3 for 12 bytes. The last two
// bytes are the sum of everything from byte 2 up to them, high byte first. Reals travel as whole
// numbers, low byte first, cut towards zero: 12.9 becomes 0C 00 00 00 and -3.7 becomes -3, FD FF
// FF FF. Ids and 16-bit values go high byte first. A wrong value inside a call is reported as a
// checksum error, which merely has to differ from kExchangeOk.
const FrameCase kFrames[] = {
    {"ReadUnsigned16",
     {"set 300 4660"},
     [](CComZR4400SerialBackend& b) {
         // Id 300 is 0x012C, seen in the frame as 01 2C. The checksum is 0xFF + 0xFF + 0x61 + 0x22
         // + 0x01 + 0x2C = 0x02AE. The value is checked too, so the answer has to be decoded as
         // well as the request built.
         CComParamVal v;
         const E_ComErrorCode c = b.readParameter(CComParamDef(300, 1, CComVariant::uint16), &v);
         return c == kExchangeOk && v.getValue().toUint32() == 4660u && v.getId() == 300 ? c : TOOL_ERROR_SERIAL_CHECKSUM_ERROR;
     },
     {0x0C, 0xF3, 0xFF, 0xFF, 0x00, 0x00, 0x61, 0x22, 0x01, 0x2C, 0x02, 0xAE}},
    {"ReadInteger8",
     {"set 5 250"},
     [](CComZR4400SerialBackend& b) {
         // The simulator holds the plain byte 250. Read as a signed 8-bit value it must be 250 -
         // 256 = -6, so a missing sign extension shows up here.
         CComParamVal v;
         const E_ComErrorCode c = b.readParameter(CComParamDef(5, 1, CComVariant::sint8), &v);
         return c == kExchangeOk && v.getValue().toSint32() == -6 ? c : TOOL_ERROR_SERIAL_CHECKSUM_ERROR;
     },
     zrFrame(0x61, 0x12, be16(5))},
    {"ReadReal32",
     {"set 20 -17"},
     [](CComZR4400SerialBackend& b) {
         // The value has to come back tagged float32 as requested, not as the integer that the
         // wire carries.
         CComParamVal v;
         const E_ComErrorCode c = b.readParameter(CComParamDef(20, 1, CComVariant::float32), &v);
         return c == kExchangeOk && v.getValue().toFloat64() == -17.0 && v.getDataType() == CComVariant::float32
                    ? c
                    : TOOL_ERROR_SERIAL_CHECKSUM_ERROR;
     },
     zrFrame(0x61, 0x42, be16(20))},
    {"WriteReal32Truncated",
     {},
     [](CComZR4400SerialBackend& b) { return b.writeParameter(zr4400ValueOf(20, 12.9, CComVariant::float32)); },
     {0x10, 0xEF, 0xFF, 0xFF, 0x00, 0x00, 0x61, 0x41, 0x00, 0x14, 0x0C, 0x00, 0x00, 0x00, 0x02, 0xC0}},
    {"WriteNegativeReal32",
     {},
     [](CComZR4400SerialBackend& b) { return b.writeParameter(zr4400ValueOf(21, -3.7, CComVariant::float32)); },
     zrFrame(0x61, 0x41, be16(21) + Telegram{0xFD, 0xFF, 0xFF, 0xFF})},
    {"WriteInteger16",
     {},
     [](CComZR4400SerialBackend& b) { return b.writeParameter(zr4400ValueOf(7, -2, CComVariant::sint16)); },
     zrFrame(0x61, 0x21, be16(7) + be16(0xFFFE))},
    {"WriteUnsigned8",
     {},
     [](CComZR4400SerialBackend& b) { return b.writeParameter(zr4400ValueOf(8, 200, CComVariant::uint8)); },
     zrFrame(0x61, 0x11, be16(8) + Telegram{200})},
    {"DeviceType",
     {"devicetype 0x6904"},
     [](CComZR4400SerialBackend& b) {
         CComSystemData d;
         // A value that must disappear. The protocol's answer supplies the device type, and the
         // read has to reset the version to 0 instead of leaving an old number that looks like a
         // device's answer.
         d.softwareVersion = 7;
         const E_ComErrorCode c = b.readSystemData(&d);
         return c == kExchangeOk && d.deviceType == 0x6904 && d.softwareVersion == 0 ? c : TOOL_ERROR_SERIAL_CHECKSUM_ERROR;
     },
     {0x0A, 0xF5, 0xFF, 0xFF, 0x00, 0x00, 0x61, 0x01, 0x02, 0x60}},
    {"ProcessData",
     {},
     [](CComZR4400SerialBackend& b) {
         // The first write puts 0x22 into the control byte, the second sets 100. The expected
         // frame carries both, 0x64 at index 8 and 0x22 at index 20, because an exchange sends the
         // whole image and not just the changed field.
         const E_ComErrorCode c = b.writeParameter(zr4400ValueOf(9004, 0x22, CComVariant::uint8));
         return c == kExchangeOk ? b.writeParameter(zr4400ValueOf(9001, 100.0, CComVariant::float32)) : c;
     },
     {0x17, 0xE8, 0xFF, 0xFF, 0x00, 0x00, 0x60, 0x40, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x22, 0x03, 0x24}},
    {"ProcessDataBuiltHere",
     {},
     [](CComZR4400SerialBackend& b) {
         // The second frame still contains the -150 from the first write, while the first set
         // point stays 0. Fractions are cut here as well: -150.7 to -150 and 70000.2 to 70000.
         E_ComErrorCode c = b.writeParameter(zr4400ValueOf(9002, -150.7, CComVariant::float32));
         return c == kExchangeOk ? b.writeParameter(zr4400ValueOf(9003, 70000.2, CComVariant::float32)) : c;
     },
     zrFrame(0x60, 0x40, le32(0) + le32(static_cast<std::uint32_t>(-150)) + le32(70000) + Telegram{0})},
};

class ZR4400Frames : public ::testing::TestWithParam<FrameCase>
{
};

// The commands run before the call because the read rows need the value in the simulator to pass
// their own check.
TEST_P(ZR4400Frames, RequestIsTheFormatsFrame)
{
    const FrameCase& c = GetParam();
    ZR4400Line line;
    ASSERT_TRUE(line.open());
    for (const std::string& command : c.commands) {
        ASSERT_EQ(line.generator.command(command), "ok") << command;
    }
    EXPECT_EQ(c.call(line.backend), kExchangeOk);
    const std::vector<Telegram> requests = line.generator.requests();
    // Stops the test before back() is used, which is undefined on an empty vector.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Kind, ZR4400Frames, ::testing::ValuesIn(kFrames),
                         [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

// Each process-image operation is one exchange, and the generator sees it.
TEST(ZR4400ProcessImage, RoundTripOneExchangeEach)
{
    // One session runs through the whole test, and each step builds on the image left by the one
    // before. Moving or removing a step changes the numbers expected further down.
    ZR4400Line line;
    ASSERT_TRUE(line.open());
    LegacyGenerator& g = line.generator;
    CComZR4400SerialBackend& b = line.backend;

    g.clear();
    ASSERT_EQ(b.writeParameter(zr4400ValueOf(9001, 150.7, CComVariant::float32)), kExchangeOk);
    EXPECT_EQ(g.requests().size(), 1u);
    // The answer lists the three set points and the control byte. 150.7 arrives as 150.
    EXPECT_EQ(g.command("process"), "150 0 0 0");

    g.clear();
    ASSERT_EQ(b.setVuvud(true), kExchangeOk);
    EXPECT_EQ(g.requests().size(), 1u);
    // Switching on adds 0x02 to the control byte. The set point 150 is sent again unchanged, since
    // it is part of the same image.
    EXPECT_EQ(g.command("process"), "150 0 0 2");
    CComParamVal actual;
    // Answered from the image without an exchange, so it reflects whatever the last answer brought
    // and would be out of date without one.
    ASSERT_EQ(b.readParameter(CComParamDef(9005, 1, CComVariant::float32), &actual), kExchangeOk);
    EXPECT_EQ(actual.getValue().toFloat64(), 150.0) << "the generator's actual value, from the last answer";

    g.clear();
    ASSERT_EQ(b.takeControl(), kExchangeOk);
    // The status read is needed to decide whether control is already held; if it were, the second
    // frame would be left out. Afterwards the control byte is 0x20 + 0x02 = 34.
    EXPECT_EQ(g.requests().size(), 2u) << "a status read, then the control request";
    EXPECT_EQ(g.command("process"), "150 0 0 34");
    CComGeneratorStatus status;
    ASSERT_EQ(b.readGeneratorStatus(&status), kExchangeOk);
    EXPECT_TRUE(status.isControlActive());
    EXPECT_TRUE(status.isVuvudOn());

    // Gives the generator an error to clear: 0x80 in the second byte appears as status bit 7.
    // Without it the reset below would prove nothing.
    ASSERT_EQ(g.command("statusbytes 0 0x80 0"), "ok");
    ASSERT_EQ(b.readGeneratorStatus(&status), kExchangeOk);
    EXPECT_TRUE(status.getStatusBit7());
    g.clear();
    ASSERT_EQ(b.resetErrors(), kExchangeOk);
    ASSERT_EQ(g.requests().size(), 1u);
    // Index 20 is the control byte: 8 header bytes and three set points of 4 bytes come before it.
    // 0x2A is 0x22 with the reset bit 0x08 added.
    EXPECT_EQ(g.requests()[0][20], 0x2A) << "reset bit with power and control";
    ASSERT_EQ(b.readGeneratorStatus(&status), kExchangeOk);
    EXPECT_FALSE(status.getStatusBit7()) << "the generator cleared its error";
    // If 0x08 stayed in the image, every later exchange would ask for another reset.
    EXPECT_EQ(line.master()->processData().controlByte, 0x22) << "reset bit for one exchange only";

    g.clear();
    ASSERT_EQ(b.setVuvud(false), kExchangeOk);
    ASSERT_EQ(b.releaseControl(), kExchangeOk);
    // The control byte goes from 0x22 back to 0, while the set point 150 stays: switching off and
    // releasing control do not clear it.
    EXPECT_EQ(g.command("process"), "150 0 0 0");
    ASSERT_EQ(b.readGeneratorStatus(&status), kExchangeOk);
    EXPECT_FALSE(status.isVuvudOn());
    EXPECT_FALSE(status.isControlActive());
}

// The command text also serves as the failure message, so a mismatch names the bytes that caused
// it.
struct StatusCase {
    const char* bytes; // statusbytes command
    bool bit7, bit6, power, control, bit2;
};

TEST(ZR4400Status, StatusBytesCondensedIntoTheFlags)
{
    // The fourth row sets all bits except the ones that matter, 0x3D and 0x3F, and expects no
    // flag, so unrelated bits must be masked out. The last row isolates 0x02 as power. 0x80 in the
    // second byte comes with bits 7 and 6 both set, 0x40 there with bit 6 and not bit 7.
    const StatusCase cases[] = {
        {"statusbytes 0 0 0", false, false, false, false, false},
        {"statusbytes 0x42 0x80 0", true, true, true, true, false},
        {"statusbytes 0x80 0x40 0xFF", false, true, false, false, true},
        {"statusbytes 0x3D 0x3F 0", false, false, false, false, false},
        {"statusbytes 0x02 0 0", false, false, true, false, false},
    };
    ZR4400Line line;
    ASSERT_TRUE(line.open());
    // All rows share one connection, so flags set by one row must also fall again: power is on in
    // the second row and off in the third.
    for (const StatusCase& c : cases) {
        ASSERT_EQ(line.generator.command(c.bytes), "ok");
        CComGeneratorStatus status;
        ASSERT_EQ(line.backend.readGeneratorStatus(&status), kExchangeOk) << c.bytes;
        EXPECT_EQ(status.getStatusBit7(), c.bit7) << c.bytes;
        EXPECT_EQ(status.getStatusBit6(), c.bit6) << c.bytes;
        EXPECT_EQ(status.isVuvudOn(), c.power) << c.bytes;
        EXPECT_EQ(status.isControlActive(), c.control) << c.bytes;
        EXPECT_EQ(status.getStatusBit2(), c.bit2) << c.bytes;
    }
}

// Device parameters go on the wire, the process image stays in the PC until
// it is sent, local parameters never leave it.
TEST(ZR4400IdClasses, ReadsAndWritesOfEachClass)
{
    ZR4400Line line;
    ASSERT_TRUE(line.open());
    LegacyGenerator& g = line.generator;
    CComZR4400SerialBackend& b = line.backend;

    // 513 is 0x0201, so swapped bytes would arrive as 258 and be noticed.
    ASSERT_EQ(b.writeParameter(zr4400ValueOf(12, 513, CComVariant::uint16)), kExchangeOk);
    EXPECT_EQ(g.command("get 12"), "513");
    // 9000 is the last device id. The simulator shows the raw byte, so -5 reads as 256 - 5 = 251.
    ASSERT_EQ(b.writeParameter(zr4400ValueOf(9000, -5, CComVariant::sint8)), kExchangeOk);
    EXPECT_EQ(g.command("get 9000"), "251");

    ASSERT_EQ(g.command("words 1 2 3 4"), "ok");
    ASSERT_EQ(g.command("actual4 42"), "ok");
    CComGeneratorStatus status;
    // This exchange brings the words and the fourth actual value into the image. The process ids
    // below are answered from there, so without it they would still show older values.
    ASSERT_EQ(b.readGeneratorStatus(&status), kExchangeOk);
    g.clear();
    CComParamDefList definitions;
    // The ids sit on the borders of the classes: 9000 is the last device parameter, 9017 and 64999
    // are the two ends of a gap, 65000 is local and -1 belongs to no class.
    for (int id : {12, 9000, 9002, 9014, 9015, 9016, 9017, 64999, 65000, -1})
        definitions.append(CComParamDef(id, 1, id == 9000 ? CComVariant::sint8 : CComVariant::uint16));
    CComParamValList values;
    ASSERT_EQ(b.readParameterValues(definitions, &values), kExchangeOk);
    // Each definition gets an entry, even an id that nobody knows, so results can be matched to
    // definitions by position.
    ASSERT_EQ(values.size(), definitions.size());
    EXPECT_EQ(g.requests().size(), 2u) << "only the device parameters on the wire";
    EXPECT_EQ(values[0].getValue().toUint32(), 513u);
    EXPECT_EQ(values[1].getValue().toSint32(), -5);
    // uint16 was requested, but a process image value comes back in its own type, here float32.
    EXPECT_EQ(values[2].getDataType(), CComVariant::float32);
    EXPECT_EQ(values[3].getValue().toUint32(), 3u);
    EXPECT_EQ(values[4].getValue().toFloat64(), 42.0);
    EXPECT_EQ(values[5].getValue().toUint32(), 4u);
    EXPECT_EQ(values[6].getId(), 9017);
    // An id in the gap is no error for a read. The entry carries the id with no type, which is the
    // sign that there is no value.
    EXPECT_EQ(values[6].getDataType(), CComVariant::none);
    EXPECT_EQ(values[7].getId(), 64999);
    EXPECT_EQ(values[7].getDataType(), CComVariant::none);
    EXPECT_EQ(values[8].getId(), 65000);
    EXPECT_FALSE(values[8].getValue().toBit());
    EXPECT_EQ(values[9].getId(), -1);

    g.clear();
    ASSERT_EQ(b.writeParameter(zr4400ValueOf(65000, 1, CComVariant::bit)), kExchangeOk);
    EXPECT_TRUE(g.requests().empty());
    CComParamVal trace;
    ASSERT_EQ(b.readParameter(CComParamDef(65000, 1, CComVariant::bit), &trace), kExchangeOk);
    EXPECT_TRUE(trace.getValue().toBit());
    // Unlike a read, a write into the gap is refused, and still without a frame.
    EXPECT_EQ(b.writeParameter(zr4400ValueOf(9020, 1, CComVariant::uint16)), TOOL_ERROR_PARAM_VALUE_UNKNOWN_ID);
    EXPECT_TRUE(g.requests().empty());
    // Puts the local bit back, so the value set for this check does not stay behind.
    ASSERT_EQ(b.writeParameter(zr4400ValueOf(65000, 0, CComVariant::bit)), kExchangeOk);

    // A list across the classes: the local value itself, an empty value per
    // device write, nothing for the process image.
    CComParamValList list, results;
    // One value of each class, with the local one first. The result list is shorter than the
    // input, so results of a list write cannot be matched to the values by position.
    list.append(zr4400ValueOf(65000, 0, CComVariant::bit));
    list.append(zr4400ValueOf(12, 7, CComVariant::uint16));
    list.append(zr4400ValueOf(9001, 3, CComVariant::float32));
    ASSERT_EQ(b.writeParameterValues(list, &results), kExchangeOk);
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].getId(), 65000);
    // The id -1 marks the empty entry for the device write. Success is known from the return code,
    // not from this entry.
    EXPECT_EQ(results[1].getId(), -1);
    EXPECT_EQ(g.command("get 12"), "7");
    EXPECT_EQ(g.command("process"), "3 0 0 0");
}

// Writing the three status bytes at once splits the value; reading joins it.
TEST(ZR4400IdClasses, StatusBytesAsOneValue)
{
    // A bare master without a line is enough, because writing a process parameter here changes
    // just the image in memory.
    CComZR4400SerialMaster master;
    // Three different bytes make a wrong order visible: the lowest byte 0x11 goes to the first
    // status byte and 0x33 to the third. The top byte is 0, since there is no fourth status byte
    // to hold it and the joined value could not return it.
    ASSERT_EQ(master.writeProcessParameter(zr4400ValueOf(9011, 0x00332211, CComVariant::uint32)), kExchangeOk);
    EXPECT_EQ(master.processData().statusByte1, 0x11);
    EXPECT_EQ(master.processData().statusByte2, 0x22);
    EXPECT_EQ(master.processData().statusByte3, 0x33);
    const CComParamVal joined = master.readProcessParameter(CComParamDef(9011, 1, CComVariant::uint32));
    EXPECT_EQ(joined.getValue().toUint32(), 0x00332211u);
}

} // namespace
