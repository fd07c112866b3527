// Event and generator-status records, device identification, interface
// configurations and the common rules of the backend interface.
#include "Source_Com/CComAbstractBackend.h"
#include "Source_Com/CComDeviceIdentification.h"
#include "Source_Com/CComEvent.h"
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComInterfaceConfiguration.h"
#include "Source_Com/ComErrorReport.h"

#include "testsupport/QtPrinters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::Return;

// Positions count from 0, and a position outside the list is answered with an error code or a
// default event, so callers need not check the range first.
TEST(ComEventList, AccessRemovalAndOutOfRange)
{
    CComEventList list;
    EXPECT_EQ(list.removeEvent(0), TOOL_ERROR_EVENT_INVALID_ELEMENT_ID);
    CComEvent event;
    // 60 seconds after the start of 1970, chosen so that the text checked at the end reads one
    // minute past midnight.
    event.setTimeStamp(CComTim96{60, 0});
    event.setEventId(0x20003);
    event.setModuleId(4);
    event.setFunctionId(5);
    EXPECT_EQ(list.addEvent(event), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.getEvent(0).getFunctionId(), 5u);
    // With one event stored only position 0 is valid; -1 and 1 are the nearest positions on either
    // side of it.
    for (int outside : {-1, 1}) {
        const CComEvent e = list.getEvent(outside);
        // An event id of 0 and a time of 0 are all a caller gets to see here, because getEvent
        // returns an event and no error code.
        EXPECT_EQ(e.getEventId(), 0u);
        EXPECT_EQ(e.getTimeStamp().seconds, 0u);
    }
    EXPECT_EQ(list.removeEvent(-1), TOOL_ERROR_EVENT_INVALID_ELEMENT_ID);
    // Removal succeeds with the NONE value of the event codes, while adding and clearing return
    // TOOL_ERROR_COM_NONE. Callers should test with comIsSuccess, which accepts either.
    EXPECT_EQ(list.removeEvent(0), TOOL_ERROR_EVENT_NONE);
    EXPECT_EQ(list.count(), 0);
    list.addEvent(event);
    EXPECT_EQ(list.clear(), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(list.count(), 0);
    // The switch is static and therefore shared by the whole program. It is off only for the one
    // text check, which would otherwise depend on the time zone of the machine, and is left on for
    // the tests that run later.
    CComVariant::setConvertUtcToLocal(false);
    EXPECT_EQ(event.getTimeStampText(), "1970-01-01 00:01:00 UTC");
    CComVariant::setConvertUtcToLocal(true);
}

// Each flag is tied to one bit: 0x80, 0x40, 0x10, 0x08 and 0x04. The row 0x23 sets only bits 5, 1
// and 0, which must not raise any flag, and 0xFF shows that the flags do not exclude each other.
TEST(ComGeneratorStatus, FlagsFromStatusBytes)
{
    struct Row {
        quint8 byte;
        bool bit7, bit6, on, control, bit2;
    } rows[] = {
        {0x00, false, false, false, false, false}, {0x80, true, false, false, false, false},
        {0x40, false, true, false, false, false},  {0x10, false, false, true, false, false},
        {0x08, false, false, false, true, false},  {0x04, false, false, false, false, true},
        {0x23, false, false, false, false, false}, {0xFF, true, true, true, true, true},
    };
    for (const Row& row : rows) {
        // A new object for every row, so a flag that setFromStatusByte failed to set could not
        // pass thanks to the row before.
        CComGeneratorStatus status;
        status.setFromStatusByte(row.byte);
        EXPECT_EQ(status.getStatusBit7(), row.bit7) << int(row.byte);
        EXPECT_EQ(status.getStatusBit6(), row.bit6) << int(row.byte);
        EXPECT_EQ(status.isVuvudOn(), row.on) << int(row.byte);
        EXPECT_EQ(status.isControlActive(), row.control) << int(row.byte);
        EXPECT_EQ(status.getStatusBit2(), row.bit2) << int(row.byte);
    }
    CComGeneratorStatus a, b;
    EXPECT_TRUE(a == b);
    // One differing flag is enough to make two records unequal, and assignment has to carry it
    // over.
    b.setControlActive(true);
    EXPECT_FALSE(a == b);
    a = b;
    EXPECT_TRUE(a == b);
    // Looking a type up by name finds it only once it has been registered, which Qt needs before
    // it can pass the type through queued signals.
    EXPECT_NE(QMetaType::type("CComGeneratorStatus"), int(QMetaType::UnknownType));
}

// Keeps the three reporter arguments that the tests compare; the other two are dropped by
// recordReport.
struct Report {
    QString function;
    qint64 line;
    int code;
};
// Lives outside the fixture because recordReport is a free function and has no object to store its
// calls in.
std::vector<Report> g_reports;
// Must keep the exact parameter list the reporter hook expects, including the two parameters that
// stay unnamed because they are not used.
void recordReport(const QString&, const QString& function, qint64 line, int code, const QString&)
{
    g_reports.push_back({function, line, code});
}

// Redirects error reports into g_reports for the length of one test, so a test can check both what
// a setter refused and that nothing was reported at all.
class ComDeviceInfo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The vector outlives each test, so without clearing it the size checks would count
        // reports from earlier tests.
        g_reports.clear();
        comSetErrorReporter(&recordReport);
    }
    // Runs even after a failed ASSERT in the test body, so the hook does not stay installed for
    // later tests.
    void TearDown() override { comSetErrorReporter(nullptr); }
};

// A refused value leaves the field as it was and sends exactly one report; an accepted one changes
// the field silently.
TEST_F(ComDeviceInfo, NumberTextsAndRefusals)
{
    CComDeviceInfo info;
    // The prefix is accepted in either case and makes the digits hexadecimal; without it they are
    // decimal. All three texts mean 26.
    for (const char* text : {"0x1A", "0X1A", "26"}) {
        info.setDevTypeText(text);
        EXPECT_EQ(info.devType, 26) << text;
    }
    // Empty text counts as 0 and is not refused: the single report counted below comes from "abc".
    info.setDevTypeText("");
    EXPECT_EQ(info.devType, 0);
    info.setDevType(9);
    info.setDevTypeText("abc");
    EXPECT_EQ(info.devType, 9);
    // ASSERT, because the next checks read g_reports[0], which would be out of bounds if nothing
    // had been reported.
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].code, 20717);
    // The call went through setDevTypeText, but the refusal is reported under the name setDevType.
    // Name and line are compared exactly, so changing either in the setter breaks this test.
    EXPECT_EQ(g_reports[0].function, "setDevType");
    EXPECT_EQ(g_reports[0].line, 60);

    info.setIl(3);
    // Only -1 is shown to be refused here, not negative numbers in general: -2 is accepted a few
    // lines below. The earlier 3 must survive the refusal.
    info.setIl(-1);
    EXPECT_EQ(info.il, 3);
    EXPECT_EQ(g_reports.back().code, 20723);
    info.setIl(-2);
    EXPECT_EQ(info.il, -2);
    info.setSwVersion(-1);
    EXPECT_EQ(g_reports.back().code, 20718);
    EXPECT_EQ(g_reports.back().line, 98);
}

// Follows the hex text and the dotted text through setting, copying and assigning, where the two
// do not behave alike.
TEST_F(ComDeviceInfo, SoftwareVersionTexts)
{
    CComDeviceInfo info;
    // Setting 0 on a fresh record leaves both texts empty, whereas the same 0 after another
    // version produces 00.00.00. Code that shows the text must be ready for the empty one.
    info.setSwVersion(0);
    EXPECT_EQ(info.swVersionHex, QString());
    EXPECT_EQ(info.swVersionText, QString());
    // The dotted text takes the upper three bytes, 01, 02 and ab. The lowest byte, cd, appears
    // only in the hex text.
    info.setSwVersion(0x0102ABCD);
    EXPECT_EQ(info.swVersionHex, "0x0102abcd");
    EXPECT_EQ(info.swVersionPart1, "01");
    EXPECT_EQ(info.swVersionPart2, "02");
    EXPECT_EQ(info.swVersionPart3, "ab");
    EXPECT_EQ(info.swVersionText, "01.02.ab");
    info.setSwVersion(0);
    EXPECT_EQ(info.swVersionHex, "0x00000000");
    EXPECT_EQ(info.swVersionText, "00.00.00");
    // Read as 0x00010203: the missing top byte counts as 00 and the lowest byte, 03, is left out
    // of the text.
    info.setSwVersion(0x10203);
    EXPECT_EQ(info.swVersionText, "00.01.02");

    info.setSwVersion(0x0102ABCD);
    // A copy takes over the dotted text but not the hex text, which stays empty.
    const CComDeviceInfo copy(info);
    EXPECT_EQ(copy.swVersionText, "01.02.ab");
    EXPECT_EQ(copy.swVersionHex, QString());
    CComDeviceInfo assigned;
    assigned.setSwVersion(0x05060708);
    // Assignment follows the same rule: the target keeps its own 0x05060708 as hex text while its
    // dotted text changes to that of the source.
    assigned = info;
    EXPECT_EQ(assigned.swVersionHex, "0x05060708");
    EXPECT_EQ(assigned.swVersionText, "01.02.ab");
    CComDeviceInfo copied(copy);
    // Setting 0 on a copy changes nothing, just as on a fresh record, so the copied text remains.
    copied.setSwVersion(0);
    EXPECT_EQ(copied.swVersionText, "01.02.ab");

    CComDeviceInfo dotted;
    // The dots drop out and the digits count as hexadecimal, so three parts fill the upper three
    // bytes and the lowest becomes 00.
    dotted.setSwVersionDottedText("01.02.03");
    EXPECT_EQ(dotted.swVersionText, "01.02.03");
    EXPECT_EQ(dotted.swVersionHex, "0x01020300");
    // Parts are not padded one by one: 1.2.3 becomes the digits 123, which sit right-aligned in
    // the upper three bytes as 00, 01 and 23.
    dotted.setSwVersionDottedText("1.2.3");
    EXPECT_EQ(dotted.swVersionText, "00.01.23");
    // the description files' versions have four parts
    dotted.setSwVersionDottedText("11.08.03.00");
    EXPECT_EQ(dotted.swVersionText, "11.08.03");
    EXPECT_EQ(dotted.swVersionHex, "0x11080300");
    EXPECT_TRUE(g_reports.empty());
}

// Pins the defaults and the order of the constructor arguments. The address is checked only by its
// beginning, the port exactly.
TEST(ComInterfaceConfiguration, DefaultsAndFields)
{
    const CComInterfaceEthernetConfiguration ethernet;
    EXPECT_EQ(ethernet.getPort(), 60001);
    EXPECT_TRUE(ethernet.getIpAddress().startsWith("192.168."));
    EXPECT_EQ(CComInterfaceEthernetConfiguration("10.0.0.2", 5).getPort(), 5);

    const CComInterfaceSerialConfiguration serial;
    EXPECT_EQ(serial.getPortName(), "COM1");
    EXPECT_EQ(serial.getDataBits(), 1);
    EXPECT_EQ(serial.getParity(), 0);
    EXPECT_EQ(serial.getStopBits(), 0);
    EXPECT_EQ(serial.getFlowControl(), 0);
    EXPECT_EQ(serial.getBaudRate(), 9600);
    EXPECT_EQ(serial.getProtocolType(), 0);
    EXPECT_EQ(serial.getGeneratorType(), 1u);
    EXPECT_EQ(serial.getSpareSetting(), 0);
    EXPECT_EQ(serial.getIntegrationLevel(), 0);

    // Nine numbers follow the port name, and swapping two of them would still compile. The order
    // is protocol, baud rate, data bits, parity, stop bits, flow control, generator type, spare
    // setting, integration level.
    const CComInterfaceSerialConfiguration full("COM2", 3, 115200, 0, 2, 1, 2, 7, 7, 2);
    EXPECT_EQ(full.getProtocolType(), 3);
    EXPECT_EQ(full.getBaudRate(), 115200);
    EXPECT_EQ(full.getDataBits(), 0);
    EXPECT_EQ(full.getParity(), 2);
    EXPECT_EQ(full.getStopBits(), 1);
    EXPECT_EQ(full.getFlowControl(), 2);
    EXPECT_EQ(full.getGeneratorType(), 7u);
    EXPECT_EQ(full.getSpareSetting(), 7);
    EXPECT_EQ(full.getIntegrationLevel(), 2);

    CComInterfaceSerialConfiguration named;
    named.setPortName("/dev/ttyUSB0"); // kept as written
    EXPECT_EQ(named.getPortName(), "/dev/ttyUSB0");
    // An unusual rate is stored as given; the setter does not compare it with a list of standard
    // rates.
    named.setBaudRate(12345);
    EXPECT_EQ(named.getBaudRate(), 12345);
    const CComInterfaceSerialConfiguration copy(named);
    EXPECT_EQ(copy.getPortName(), "/dev/ttyUSB0");
}

// Replaces the device-facing calls so that the base class's own logic, such as readParameterLimit,
// can be tested alone. A new pure virtual method in the base needs a line here, or this class
// stays abstract and the tests no longer compile; override catches changed signatures.
class MockBackend : public CComAbstractBackend
{
public:
    MOCK_METHOD(E_ComConnectionState, getConnectionState, (), (override));
    MOCK_METHOD(E_ComErrorCode, getUserRole, (int*), (override));
    MOCK_METHOD(E_ComErrorCode, setUserRole, (int), (override));
    MOCK_METHOD(E_ComErrorCode, connectDevice, (), (override));
    MOCK_METHOD(E_ComErrorCode, disconnectDevice, (), (override));
    MOCK_METHOD(E_ComErrorCode, readParameter, (const CComParamDef&, CComParamVal*), (override));
    MOCK_METHOD(E_ComErrorCode, readParameterValues, (const CComParamDefList&, CComParamValList*), (override));
    MOCK_METHOD(E_ComErrorCode, readLowerLimits, (const CComParamDefList&, CComParamValList*), (override));
    MOCK_METHOD(E_ComErrorCode, readUpperLimits, (const CComParamDefList&, CComParamValList*), (override));
    MOCK_METHOD(E_ComErrorCode, writeParameter, (const CComParamVal&), (override));
    MOCK_METHOD(E_ComErrorCode, writeParameterValues, (const CComParamValList&, CComParamValList*), (override));
    MOCK_METHOD(E_ComErrorCode, takeControl, (), (override));
    MOCK_METHOD(E_ComErrorCode, releaseControl, (), (override));
    MOCK_METHOD(E_ComErrorCode, getActiveInterface, (quint8*), (override));
    MOCK_METHOD(E_ComErrorCode, readGeneratorStatus, (CComGeneratorStatus*), (override));
    MOCK_METHOD(E_ComErrorCode, readSystemData, (CComSystemData*), (override));
    MOCK_METHOD(E_ComErrorCode, downloadFile, (const QString&, const QString&), (override));
    MOCK_METHOD(E_ComErrorCode, uploadFile, (const QString&, const QString&), (override));
    MOCK_METHOD(E_ComErrorCode, updateSoftware, (const QString&), (override));
    MOCK_METHOD(E_ComErrorCode, getFileTransferStatus, (int*), (override));
    MOCK_METHOD(E_ComErrorCode, startSoftwareUpdate, (), (override));
    MOCK_METHOD(E_ComErrorCode, getSoftwareUpdateProgress, (int*), (override));
    MOCK_METHOD(E_ComErrorCode, setVuvud, (bool), (override));
    MOCK_METHOD(E_ComErrorCode, writeCommandValue, (quint8), (override));
    MOCK_METHOD(E_ComErrorCode, resetParameters, (), (override));
    MOCK_METHOD(E_ComErrorCode, saveParameters, (), (override));
    MOCK_METHOD(E_ComErrorCode, readPendingMessages, (int, CComMessageList*), (override));
    MOCK_METHOD(E_ComErrorCode, readMessageHistory, (int, CComMessageList*), (override));
    MOCK_METHOD(E_ComErrorCode, readEventHistory, (CComEventList*), (override));
    MOCK_METHOD(E_ComErrorCode, readDataLog, (const QString&, C_ComDataLog*), (override));
    MOCK_METHOD(E_ComErrorCode, readCyclicParamLog, (CComLoggedParameterList*), (override));
    MOCK_METHOD(E_ComErrorCode, resetErrors, (), (override));
};

// Carries 8448, the NONE value of the parameter value codes, so the item itself counts as
// successful.
CComParamVal limitAnswer(int id, qint32 limit)
{
    return CComParamVal(id, 1, CComVariant(limit, CComVariant::sint32), 8448);
}

// readParameterLimit wraps the definition in a list of one, asks for lower limits when its last
// argument is true and for upper limits when it is false, and hands over the item only if the call
// succeeded.
TEST(ComAbstractBackend, ReadParameterLimitAsksTheRightListAndKeepsTargetOnFailure)
{
    MockBackend backend;
    const CComParamDef definition(22, 1, CComVariant::sint32);
    EXPECT_CALL(backend, readUpperLimits(_, _))
        .WillOnce([](const CComParamDefList& definitions, CComParamValList* values) {
            EXPECT_EQ(definitions.size(), 1);
            EXPECT_EQ(definitions.first().getId(), 22);
            values->append(limitAnswer(22, 900));
            return TOOL_ERROR_PARAM_VALUE_NONE; // a NONE value is success
        });
    CComParamVal value;
    // The backend's NONE value is passed on unchanged and not turned into 0, so comparing the
    // result with TOOL_ERROR_COM_NONE would miss this success.
    EXPECT_EQ(backend.readParameterLimit(definition, &value, false), TOOL_ERROR_PARAM_VALUE_NONE);
    EXPECT_EQ(value.getValue().toSint32(), 900);
    EXPECT_EQ(value.getId(), 22);

    EXPECT_CALL(backend, readLowerLimits(_, _))
        .WillOnce([](const CComParamDefList&, CComParamValList* values) {
            // The list gets an item although the call fails, which proves that the return code and
            // not the presence of an item decides whether the target is written.
            values->append(limitAnswer(22, -5));
            return TOOL_ERROR_ETHERNET_CONNECTION_REFUSED;
        });
    CComParamVal untouched(7, 3, CComVariant(qint32(77), CComVariant::sint32), 0);
    EXPECT_EQ(backend.readParameterLimit(definition, &untouched, true), TOOL_ERROR_ETHERNET_CONNECTION_REFUSED);
    EXPECT_EQ(untouched.getId(), 7);
    EXPECT_EQ(untouched.getValue().toSint32(), 77);
}

// These members are not mocked, so the calls reach the base class: aborting with no transfer
// running must be harmless, and the role field starts at 0.
TEST(ComAbstractBackend, DefaultsOfTheInterface)
{
    MockBackend backend;
    backend.abortFileTransfer();
    EXPECT_FALSE(backend.isFileTransferActive());
    EXPECT_EQ(backend.getUserRoleField(), 0);
    // At least four lower-case digits with leading zeros, so 5 becomes 0x0005.
    EXPECT_EQ(CComAbstractBackend::toHexText(26), "0x001a");
    EXPECT_EQ(CComAbstractBackend::toHexText(65535), "0xffff");
    EXPECT_EQ(CComAbstractBackend::toHexText(5), "0x0005");
    EXPECT_TRUE(comIsSuccess(256));
    EXPECT_TRUE(comIsSuccess(8448));
    // Success is not a matter of range: 384 lies above the NONE value 256 and is still a failure.
    EXPECT_FALSE(comIsSuccess(384));
}

} // namespace
