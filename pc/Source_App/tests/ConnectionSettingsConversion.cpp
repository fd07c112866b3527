// The connection settings record and its conversion into the serial
// configuration: known values pass, unknown ones are reported once each and
// replaced by the fallback.
#include "Source_App/CAppConnectionSettings.h"
#include "Source_App/CAppConnectionSettingsConverter.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include "ReportRecorder.h"
#include "testsupport/QtPrinters.h"

#include <QMetaType>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The record checks only the selected interface when storing. The baud rate is kept as given, even
// an unknown 12345, and is judged later by the converter.
TEST(ConnectionSettingsRecord, DefaultsCopiesAndInterfaceRule)
{
    const CAppConnectionSettings d;
    EXPECT_EQ(d.getSelectedInterface(), 0);
    EXPECT_EQ(d.getDataSettings(), 1);
    EXPECT_EQ(d.getParity(), 0);
    EXPECT_EQ(d.getStopBit(), 0);
    EXPECT_EQ(d.getFlowControl(), 0);
    EXPECT_EQ(d.getBaudRate(), 115200);
    EXPECT_EQ(d.getSerialProtocol(), 0);
    EXPECT_EQ(d.getBackendType(), 0);
    EXPECT_EQ(d.getPort(), 60001);
    EXPECT_TRUE(d.getComPort().isEmpty());
    EXPECT_TRUE(d.getGeneratorDescription().isEmpty());
    EXPECT_EQ(d.getIpAddress(), CAppConnectionSettings::defaultIpAddress());

    // 0, 1 and 2 are stored as given. Everything else tried becomes 1, not the default 0, for
    // example 3 and -1.
    const struct {
        int given;
        int stored;
    } interfaces[] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {-1, 1}, {1000, 1}};
    for (const auto& row : interfaces) {
        CAppConnectionSettings s;
        s.setSelectedInterface(row.given);
        EXPECT_EQ(s.getSelectedInterface(), row.stored) << row.given;
    }

    CAppConnectionSettings original;
    original.setComPort("/dev/ttyS0");
    original.setGeneratorDescription("first");
    original.setBaudRate(12345);
    CAppConnectionSettings copy(original);
    // Changing the copy must not reach the original, whose texts are compared below.
    copy.setComPort("/dev/ttyS1");
    copy.setGeneratorDescription("second");
    EXPECT_EQ(original.getComPort(), "/dev/ttyS0");
    EXPECT_EQ(original.getGeneratorDescription(), "first");
    EXPECT_EQ(original.getBaudRate(), 12345);

    // The type is registered under its class name. The record then travels through a QVariant and
    // must compare equal when taken out again.
    const int id = CAppConnectionSettings::registerMetaType();
    EXPECT_EQ(id, QMetaType::type("CAppConnectionSettings"));
    const QVariant carried = QVariant::fromValue(original);
    EXPECT_EQ(carried.value<CAppConnectionSettings>(), original);
}

using Conversion = std::function<int(const CAppConnectionSettingsConverter&, int)>;

// One converter method with its known and unknown inputs. The name must be spelled exactly like
// the method, because it is also searched for in the report text.
struct ConverterRow {
    const char* name;
    Conversion convert;
    std::vector<int> known;
    std::vector<int> unknown;
    int fallback;
    const char* report; // with %1
};

// The lambdas give the methods one common signature, so both tests below can run through the same
// table. The fallback is 0 except for the baud rate, where 14400, 12345, 0 and -9600 all give
// 9600.
const ConverterRow kRows[] = {
    {"convertDataSettings", [](const CAppConnectionSettingsConverter& c, int v) { return c.convertDataSettings(v); },
     {0, 1}, {2, -1}, 0, "Unknown data settings value: %1"},
    {"convertParity", [](const CAppConnectionSettingsConverter& c, int v) { return c.convertParity(v); },
     {0, 1, 2}, {3, -7}, 0, "Unknown parity value: %1"},
    {"convertStopBit", [](const CAppConnectionSettingsConverter& c, int v) { return c.convertStopBit(v); },
     {0, 1}, {2}, 0, "Unknown stop bit value: %1"},
    {"convertFlowControl", [](const CAppConnectionSettingsConverter& c, int v) { return c.convertFlowControl(v); },
     {0, 1, 2}, {3}, 0, "Unknown flow control value: %1"},
    {"convertBaudRate", [](const CAppConnectionSettingsConverter& c, int v) { return c.convertBaudRate(v); },
     {9600, 19200, 38400, 57600, 115200}, {14400, 12345, 0, -9600}, 9600, "Unknown Baudrate %1!"},
    {"convertSerialProtocolType",
     [](const CAppConnectionSettingsConverter& c, int v) { return c.convertSerialProtocolType(v); }, {0, 1, 2, 3},
     {4, -1}, 0, "Unknown protocol type: %1"},
};

// One recorder spans all rows, so a single report for any known value fails the check at the end.
TEST(SettingsConverter, KnownValuesPassWithoutReport)
{
    ReportRecorder recorder;
    const CAppConnectionSettingsConverter converter;
    for (const ConverterRow& row : kRows)
        for (int value : row.known)
            EXPECT_EQ(row.convert(converter, value), value) << row.name;
    EXPECT_TRUE(recorder.reports.empty());
}

TEST(SettingsConverter, EachUnknownValueGivesFallbackAndOneReport)
{
    const CAppConnectionSettingsConverter converter;
    for (const ConverterRow& row : kRows) {
        for (int value : row.unknown) {
            // A new recorder for each value makes the count of one apply to this conversion alone.
            ReportRecorder recorder;
            EXPECT_EQ(row.convert(converter, value), row.fallback) << row.name << " " << value;
            ASSERT_EQ(recorder.reports.size(), 1u) << row.name << " " << value;
            EXPECT_EQ(recorder.reports[0].code, TOOL_ERROR_GUI_UNEXPECTED_VALUE);
            const QString details = recorder.reports[0].details;
            // The value replaces %1, so parity -7 must give "Unknown parity value: -7". The line
            // break appended here makes sure that nothing else stands on the first line.
            EXPECT_TRUE(details.startsWith(QString::fromLatin1(row.report).arg(value) + "\n")) << details.toStdString();
            EXPECT_TRUE(details.contains("- file: Source_App\\CAppConnectionSettingsConverter ")) << details.toStdString();
            // The blank after the name marks its end, so a longer method name with the same
            // beginning would not match.
            EXPECT_TRUE(details.contains(QString("- function: %1 ").arg(row.name))) << details.toStdString();
        }
    }
}

} // namespace
