// The CSV exports against golden files, one per kind, from records made
// here: parameter lists with every show option, messages of every type,
// events, data logs with nanosecond and microsecond stamps and a scale map,
// and appending. Texts with separators, quotes, line breaks and formula
// signs come out quoted, so a plain CSV reader gives back the cells.
//
// KM_UPDATE_GOLDEN=1 in the environment writes the golden files anew.
#include "Source_App/CAppDataToCsvAdapter.h"
#include "Source_App/CAppUserCheck.h"
#include "Source_Com/CComGlobalErrors.h"
#include "testsupport/PlainCsvReader.h"
#include "testsupport/TestTextCatalog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The macro must expand to a string literal, because it is joined with "/csv/" at compile time.
QString goldenPath(const char* name) { return QStringLiteral(KM_SOURCE_APP_TEST_ASSETS "/csv/") + name; }

// Splits at the line feed only, so a carriage return stays in its line and counts as a difference.
// A final line feed gives an empty last entry ("a\n" becomes "a" and ""), so a missing one is
// noticed too. A file that cannot be read becomes one line that names its path.
QStringList fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<cannot read %1>").arg(path)};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

// Appended with its limits (a copy of a value leaves them out).
void appendWithLimits(CComParamValList& list, int id, int subId, const CComVariant& value, int errorCode,
                      const QString& description, const CComVariant& lower, const CComVariant& upper)
{
    // The element is put into the list first and filled in place, since the limits must be set on
    // the stored value itself. The reference is used up before the next append, which could move
    // the elements.
    list.append(CComParamVal());
    CComParamVal& v = list.last();
    v = CComParamVal(id, subId, value, errorCode, description);
    v.setLowerLimit(lower);
    v.setUpperLimit(upper);
}

CComVariant number(CComVariant::E_Type type, double value) { return CComVariant(value, type); }

CComVariant text(const QString& t)
{
    CComVariant v;
    v.setVectorText(t);
    return v;
}

// Googletest makes a new fixture object for each test, so the folder and the device start fresh
// each time. The texts and the error registry live outside the object and are therefore set up
// again in SetUp. Tests add records, wrap one adapter call in a lambda and hand it to
// expectGolden.
class CsvExportGoldenFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Static, so one registry is made by the first SetUp and stays until the process ends; its
        // codes are initialised again before each test.
        static CComGlobalErrors registry;
        registry.initErrorCodes();
        // Several of these texts hold separators, quotes or line breaks on purpose, so that the
        // headings have to pass through the same quoting as the data cells.
        const std::pair<const char*, const char*> texts[] = {
            {"TOOL_CSV_FILE_SAMPLE_IDX", "Index"},
            {"TOOL_CSV_FILE_TIMESTAMP", "Time stamp"},
            {"TOOL_CSV_FILE_TIMESTAMP_NS", "Time [ns]"},
            {"TOOL_CSV_FILE_TIMESTAMP_US", "Time [us]"},
            {"TOOL_CSV_FILE_NUM_OF_CHANNEL", "Channels"},
            {"TOOL_CSV_FILE_SAMPLE_RATE_NS", "Sample period [ns]"},
            {"TOOL_CSV_FILE_LOG_TYPE", "Log type"},
            {"TOOL_CSV_FILE_TRIGGER_EVENT_TYPE", "Trigger event"},
            {"TOOL_CSV_FILE_TRIGGER_OFFSET", "Trigger offset"},
            {"TOOL_CSV_FILE_TRIGGER_RESERVE", "Trigger reserve"},
            {"TOOL_CSV_FILE_TRIGGER_SET_TYPE", "Trigger set"},
            {"TOOL_CSV_FILE_NUM_OF_SAMPLE", "Samples"},
            {"TOOL_MESSAGE_HANDLING_ID", "Id"},
            {"TOOL_MESSAGE_HANDLING_TYPE", "Type"},
            {"TOOL_MESSAGE_HANDLING_DESCRIPTION", "Description; \"text\""},
            {"TOOL_MESSAGE_HANDLING_MODULE_ID", "Module"},
            {"TOOL_MESSAGE_HANDLING_ADDITIONAL_INFORAMTION", "Additional\ninformation"},
            {"TOOL_MESSAGE_HANDLING_FUNCTION_ID", "Function\nid"},
            {"TOOL_COMMON_WARNING", "Warning"},
            {"TOOL_COMMON_ALARM", "Alarm"},
            {"TOOL_COMMON_INFORMATION", "Information"},
            {"TOOL_ERROR_PARAM_VALUE_UNKNOWN_ID", "Unknown\nparameter; id"},
            {"TOOL_UR_SERVICE", "-Service-"},
        };
        for (const auto& [key, value] : texts)
            testtexts::entries().insert(QString::fromLatin1(key), QString::fromUtf8(value));
        // In the message test %2 takes the module id and %3 the additional info: module 1 with
        // info 300 reads "Overheat in module 1 (300 K)".
        testtexts::deviceMessages().insert(7, testtexts::DeviceMessage{QStringLiteral("Overheat in module %2 (%3 K)"), QString(), QString(), QStringList()});
        testtexts::deviceMessages().insert(8, testtexts::DeviceMessage{QStringLiteral("=HYPERLINK(\"http://x\")"), QString(), QString(), QStringList()});
        testtexts::deviceMessages().insert(9, testtexts::DeviceMessage{QStringLiteral("two\nlines; and \"quotes\""), QString(), QString(), QStringList()});
        testtexts::deviceMessages().insert(0x10004, testtexts::DeviceMessage{QStringLiteral("Control taken by %2, function %3"), QString(), QString(), QStringList()});
        // Comes after the insertions above, so that all the texts are in place when the catalogues
        // are written.
        ASSERT_TRUE(testtexts::writeCatalogues());
        // The description carries quotes and a separator, so the device part at the top of the
        // file needs quoting as well.
        device.description = QStringLiteral("Generator \"KM09\"; test");
        device.devType = 2;
        device.il = 3;
        device.userRole = 1;
    }
    void TearDown() override { testTextsClear(); }

    // The export into a fresh file, compared line by line with the golden
    // file (or written as it when asked to).
    void expectGolden(const char* name, const std::function<bool(const QString&)>& write,
                      const QByteArray& before = QByteArray())
    {
        SCOPED_TRACE(name);
        const QString path = folder.filePath(QString::fromLatin1(name));
        // The inner scope closes the file, and with it flushes the old content, before the export
        // opens the same path to append.
        if (!before.isEmpty()) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write(before);
        }
        // An ASSERT in a helper leaves only the helper. After a failed export the calling test
        // goes on with its next step, so code that relies on the written file needs its own check.
        ASSERT_TRUE(write(path));
        // The old golden file is removed first because QFile::copy does not overwrite. In this
        // mode the comparison below sees two equal files, so a run that updates says nothing about
        // correctness: look at the changed golden files before keeping them.
        if (qEnvironmentVariableIsSet("KM_UPDATE_GOLDEN")) {
            QFile::remove(goldenPath(name));
            ASSERT_TRUE(QFile::copy(path, goldenPath(name)));
        }
        const QStringList actual = fileLines(path);
        const QStringList golden = fileLines(goldenPath(name));
        for (int i = 0; i < std::max(actual.size(), golden.size()); ++i)
            EXPECT_EQ(actual.value(i, "<none>"), golden.value(i, "<none>")) << "line " << i + 1;
    }

    CAppDataToCsvInfo info(const QString& path) const { return CAppDataToCsvInfo(QFileInfo(path), device); }

    // A log of two channels and three rows; the second channel is unnamed.
    C_ComDataLog log(QVector<qint64> stamps) const
    {
        // Both channels have three samples, so the caller must pass exactly three stamps; a log
        // whose channel and stamp counts differ makes the export raise
        // TOOL_ERROR_GUI_UNEXPECTED_VALUE.
        C_ComDataLog l;
        C_ComDataLogChannel power(CComParamDef(1001, 1, CComVariant::float32, QStringLiteral("Power; \"fwd\"")));
        // One plain number and two that need an exponent at six significant digits: -0.000012345
        // lies below 1e-4 and gives -1.2345e-05, 1234567 has seven digits and gives 1.23457e+06.
        power.m_samples = {1.5, -0.000012345, 1234567.0};
        C_ComDataLogChannel voltage(CComParamDef(412, 1, CComVariant::uint16, QString()));
        voltage.m_samples = {10, 20, 30};
        l.m_channels = {power, voltage};
        l.m_timeStamps = stamps;
        // One millisecond, which is also the distance between the stamps of the nanosecond test.
        // The export of the microsecond test uses the same value although its stamps are not
        // evenly spaced.
        l.m_sampleRateNs = 1000000;
        l.m_logType = 2;
        l.m_triggerEventType = 5;
        l.m_triggerOffset = 2000;
        l.m_triggerReserve = 7;
        l.m_triggerSetType = 1;
        return l;
    }

    QTemporaryDir folder;
    CComDeviceInfo device;
};

TEST_F(CsvExportGoldenFiles, ParameterListsWithEveryShowOption)
{
    CComParamValList com;
    // The four values differ in type, in the kind of status code and in the need for quoting, so
    // each row of the golden files covers another path. 0 is the only code here that is not an
    // error number to look up by its hexadecimal form; 8453 below is 0x2105.
    appendWithLimits(com, 100, 1, number(CComVariant::uint32, 42), 0x2100, QStringLiteral("Set point"),
                     number(CComVariant::uint32, 0), number(CComVariant::uint32, 1000));
    // Integer limits of a float parameter take its precision.
    appendWithLimits(com, 101, 2, number(CComVariant::float32, 12.3456), 0, QStringLiteral("=1+2"),
                     CComVariant(qint32(-5), CComVariant::sint32), CComVariant(qint32(50), CComVariant::sint32));
    appendWithLimits(com, 102, 1, number(CComVariant::sint16, -7), 8453, QStringLiteral("Line one\nline two"),
                     number(CComVariant::sint16, -100), number(CComVariant::sint16, 100));
    // A code without a registered text: the Status cell ends in ": ".
    appendWithLimits(com, 103, 3, text(QStringLiteral("-rm; \"x\"")), 0x3F01, QStringLiteral("@name"),
                     CComVariant(), CComVariant());

    CAppParamValList app;
    // The same four values as application parameters. Building one from a list value does not
    // carry the limits over, so they are set by hand.
    for (int i = 0; i < com.count(); ++i) {
        CAppParamVal v(com.at(i));
        v.setLowerLimit(com.at(i).getLowerLimit());
        v.setUpperLimit(com.at(i).getUpperLimit());
        // The tab ids run from 900 to 903 and the access alternates: rows 0 and 2 are writable,
        // rows 1 and 3 are not, so both forms reach the golden file.
        v.setTabId(900 + i);
        v.setWritable(i % 2 == 0);
        app.append(CAppParamVal());
        app.paramValAt(i) = v;
    }
    // The show options stay as the constructor leaves them, so this golden file also pins the
    // default choice of columns.
    expectGolden("param_com_default.csv", [&](const QString& path) {
        const CAppDataToCsvInfo i = info(path);
        return CAppDataToCsvAdapter::writeParamValList(&i, &com);
    });
    expectGolden("param_app_all_shown.csv", [&](const QString& path) {
        CAppDataToCsvInfo i = info(path);
        i.m_showOptions.clear(); // an empty set shows every column
        return CAppDataToCsvAdapter::writeAppParamValList(&i, &app);
    });
    // Every optional column off: Index, SubIndex and Value stay.
    expectGolden("param_app_none_optional.csv", [&](const QString& path) {
        CAppDataToCsvInfo i = info(path);
        i.m_showOptions = {GPF::GPF_FIELD_INDEX, GPF::GPF_FIELD_SUBINDEX, GPF::GPF_FIELD_VALUE};
        return CAppDataToCsvAdapter::writeAppParamValList(&i, &app);
    });
    // One block appended to the file of the one before: rows only.
    expectGolden(
        "param_app_appended.csv",
        [&](const QString& path) {
            CAppDataToCsvInfo i = info(path);
            // Six columns are appended to a file whose heading names three. The export is expected
            // to succeed, and the old heading and row stay as they were.
            i.m_showOptions = {GPF::GPF_FIELD_INDEX, GPF::GPF_FIELD_SUBINDEX, GPF::GPF_FIELD_VALUE,
                               GPF::GPF_FIELD_ACCESS, GPF::GPF_FIELD_TABID, GPF::GPF_FIELD_STATUS};
            i.setAppendMode(true);
            return CAppDataToCsvAdapter::writeAppParamValList(&i, &app);
        },
        "Index;SubIndex;Value;\n1;1;5;\n");
}

// Switches one column off per pass and compares the heading with the column order minus that
// column. This catches an option that hides the wrong column or more than one, which the golden
// files with fixed sets could miss.
TEST_F(CsvExportGoldenFiles, EachOptionalColumnSwitchesOffAlone)
{
    CAppParamValList app;
    app.append(CAppParamVal(7, 1));
    for (GPF::e_GPF_FIELD column : CAppDataToCsvInfo::exportColumnOrder()) {
        // An empty key marks a column that has no option of its own and so cannot be switched off.
        if (CAppDataToCsvInfo::showOptionKey(column).isEmpty())
            continue;
        SCOPED_TRACE(column);
        // A new info in each pass brings the default options back, so exactly one column is
        // missing and the removals do not add up.
        CAppDataToCsvInfo i = info(folder.filePath("one.csv"));
        i.m_showOptions.remove(column);
        ASSERT_TRUE(CAppDataToCsvAdapter::writeAppParamValList(&i, &app));
        const QList<QStringList> records = plainCsvReadFile(folder.filePath("one.csv"));
        // Seven records about the file and device, one heading and one parameter row. The heading
        // is therefore record 7 and the row record 8, counted from 0.
        ASSERT_EQ(records.size(), 7 + 1 + 1);
        QStringList expected;
        for (GPF::e_GPF_FIELD shown : CAppDataToCsvInfo::exportColumnOrder()) {
            if (shown != column)
                expected.append(QString::fromStdString(GPF::getFieldName(static_cast<std::int32_t>(shown))));
        }
        EXPECT_EQ(records.at(7), expected);
        // Ten cells remain of eleven columns. The row is counted apart from the heading, so a
        // column dropped from only one of them is noticed.
        EXPECT_EQ(records.at(8).size(), 10);
    }
}

TEST_F(CsvExportGoldenFiles, MessagesOfEveryTypeAndEvents)
{
    CComMessageList messages;
    // Type 4 has no text of its own and is expected to read "nothing"; likewise id 10 has no entry
    // in the message catalogue, so the last row covers both fallbacks.
    const int types[] = {1, 2, 3, 4};
    const int ids[] = {7, 8, 9, 10};
    for (int i = 0; i < 4; ++i) {
        CComMessage m;
        m.setTimeStamp(CComTim96{quint64(1700000000 + i), quint32(250000 * i)});
        m.setMessageType(types[i]);
        m.setMessageId(ids[i]);
        m.setModuleId(i + 1);
        m.setAdditionalInfo(300 + i);
        messages.addMessage(m);
    }
    expectGolden("messages.csv", [&](const QString& path) {
        const CAppDataToCsvInfo i = info(path);
        return CAppDataToCsvAdapter::writeMessageList(&i, &messages);
    });

    CComEventList events;
    // The first two ids have an entry in the device messages, 11 has none. Id 8 is the formula
    // text, so disarming is covered for events too.
    const quint32 eventIds[] = {0x10004, 8, 11};
    for (int i = 0; i < 3; ++i) {
        CComEvent e;
        e.setTimeStamp(CComTim96{quint64(1700000100 + i), 0});
        e.setEventId(eventIds[i]);
        e.setModuleId(4);
        e.setFunctionId(2 + i);
        events.addEvent(e);
    }
    expectGolden("events.csv", [&](const QString& path) {
        const CAppDataToCsvInfo i = info(path);
        return CAppDataToCsvAdapter::writeEventList(&i, &events);
    });

    // A spreadsheet's reading gives the cells back: the description with its
    // separator, quotes and line break in one cell, the formula disarmed.
    const QList<QStringList> records = plainCsvReadFile(folder.filePath("messages.csv"));
    ASSERT_EQ(records.size(), 7 + 1 + 4);
    const QStringList heading = records.at(7);
    // The heading text was set with a line break between "Additional" and "information"; it comes
    // out as a space, as does the break in the third message's description.
    EXPECT_EQ(heading, QStringList({"Index", "Time stamp", "Id", "Type", "Description; \"text\"", "Module",
                                    "Additional information"}));
    const QStringList expectedTypes = {"Warning", "Alarm", "Information", "nothing"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QStringList row = records.at(8 + i);
        ASSERT_EQ(row.size(), 7);
        EXPECT_EQ(row[0], QString::number(i + 1));
        EXPECT_EQ(row[2], QString::number(ids[i]));
        EXPECT_EQ(row[3], expectedTypes[i]);
        EXPECT_EQ(row[5], QString::number(i + 1));
        EXPECT_EQ(row[6], QString::number(300 + i));
    }
    EXPECT_EQ(records.at(8)[4], "Overheat in module 1 (300 K)");
    EXPECT_EQ(records.at(9)[4], "'=HYPERLINK(\"http://x\")");
    EXPECT_EQ(records.at(10)[4], "two lines; and \"quotes\"");
    // The id appears in hexadecimal: 10 becomes "a".
    EXPECT_EQ(records.at(11)[4], "Errorcode: a");
}

TEST_F(CsvExportGoldenFiles, DataLogsInNanosecondsAndMicrosecondsWithScaleFactors)
{
    auto factors = QSharedPointer<CAppComDataLogToCsvInfo::ScaleFactorMap>::create();
    // The key is the pair of parameter id and subindex. The unnamed channel is 412 with subindex 1
    // and takes 0.1; channel 1001 has no entry.
    factors->insert(qMakePair(qint32(412), quint32(1)), 0.1);
    factors->insert(qMakePair(qint32(412), quint32(2)), 1000.0); // another subindex: not used
    // These stamps have 19 digits, more than a double can hold exactly, so the golden file would
    // show changed last digits if the export ever passed them through floating point.
    const C_ComDataLog nanoseconds = log({1700000000123456789LL, 1700000000124456789LL, 1700000000125456789LL});
    expectGolden("datalog_ns.csv", [&](const QString& path) {
        CAppComDataLogToCsvInfo i(QFileInfo(path), factors, true);
        i.m_deviceInfo = device;
        return CAppDataToCsvAdapter::writeDataLog(&i, &nanoseconds);
    });
    // Microseconds: divided toward zero (-1500 ns is -1 us).
    const C_ComDataLog microseconds = log({-1500, 0, 2999});
    expectGolden("datalog_us.csv", [&](const QString& path) {
        CAppComDataLogToCsvInfo i(QFileInfo(path), nullptr, false);
        i.m_deviceInfo = device;
        return CAppDataToCsvAdapter::writeDataLog(&i, &microseconds);
    });
    // Appended: sample lines only, numbered from 1 again, after the old
    // content.
    QFile first(goldenPath("datalog_us.csv"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray before = first.readAll();
    expectGolden(
        "datalog_appended.csv",
        [&](const QString& path) {
            // No device is set here, since appending writes sample lines only. The scale factors
            // are new compared with the old content, so the appended voltage column differs from
            // the one above it.
            CAppComDataLogToCsvInfo i(QFileInfo(path), factors, false);
            i.setAppendMode(true);
            return CAppDataToCsvAdapter::writeDataLog(&i, &microseconds);
        },
        before);
}

} // namespace
