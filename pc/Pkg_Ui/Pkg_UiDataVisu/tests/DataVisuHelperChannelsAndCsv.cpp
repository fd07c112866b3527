// The helper's channels from a tab description (names with units, unknown
// keys, one-blank units, a parameter twice, no description), the default
// CSV name and the export through the program's CSV writer: the dialog's
// proposal, a cancelled dialog, channel names and units in the file, scale
// factors, append, and a failed write that leaves no file.
#include "DataVisuTestSupport.h"

#include "Pkg_Ui/Pkg_UiDataVisu/C_UiDataVisuHelper.h"
#include "Source_App/CAppManagement.h"
#include "testsupport/PlainCsvReader.h"
#include "testsupport/TestTextCatalog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Key = C_UiDataVisuHelper::ChannelKey;

// Answers the save dialog with `answer` and keeps what it was asked.
struct DialogAnswer {
    // The chooser is set on the class, not on one helper, so it applies to whichever helper
    // exports while this object lives. The lambda keeps a pointer to this object; it must
    // therefore not be copied or moved away while it is installed.
    explicit DialogAnswer(QString answer)
    {
        C_UiDataVisuHelper::setSaveFileChooser(
            [this, answer](QWidget*, const QString& caption, const QString& proposed, const QString& filter) {
                // The order caption, proposed path, filter is the one the export test compares
                // against.
                asked.append({caption, proposed, filter});
                // An empty string stands for a cancelled dialog.
                return answer;
            });
    }
    // Takes the lambda out again before the object it points to is gone; otherwise a later export
    // would write into a dead asked list.
    ~DialogAnswer() { C_UiDataVisuHelper::setSaveFileChooser(nullptr); }
    QList<QStringList> asked;
};

// Fixes the time for as long as it lives, so that the default file name can be compared as a
// whole. The time 14:05:09 appears in the name as "14-05_09".
struct FixedClock {
    FixedClock() { C_UiDataVisuHelper::setClock([] { return QDateTime(QDate(2024, 1, 31), QTime(14, 5, 9)); }); }
    ~FixedClock() { C_UiDataVisuHelper::setClock(nullptr); }
};

// Puts a device into the global device information and empties it again at the end, so that a
// later test does not inherit it. Type 3 and level 2 become "DevId3_IL2" in the default file name.
struct ConnectedDevice {
    ConnectedDevice(int type, int level)
    {
        CAppManagement::s_connectedDeviceInfo = CComDeviceInfo();
        CAppManagement::s_connectedDeviceInfo.setDevType(type);
        CAppManagement::s_connectedDeviceInfo.setIl(level);
        CAppManagement::s_connectedDeviceInfo.description = QStringLiteral("RF generator");
    }
    ~ConnectedDevice() { CAppManagement::s_connectedDeviceInfo = CComDeviceInfo(); }
};

// Two time stamps and two samples in each channel. The numbers have to agree, since the writer
// refuses a log whose channels do not fit its time stamps.
C_ComDataLog recording()
{
    C_ComDataLog log;
    log.m_timeStamps = {1000000000LL, 1000001000LL};
    C_ComDataLogChannel power(CComParamDef(5103, 1, CComVariant::uint16, QStringLiteral("Forward power (W)")));
    power.m_samples = {10, 20};
    C_ComDataLogChannel voltage(CComParamDef(5104, 1, CComVariant::uint16, QStringLiteral("Voltage")));
    voltage.m_samples = {1, 2};
    log.m_channels = {power, voltage};
    return log;
}

TEST(DataVisuHelperChannels, NamesUnitsScaleFactorsAndDefinitionsFromTheDescription)
{
    testTextsSet(QStringLiteral("LBL_PI"), QStringLiteral("Forward power"));
    testTextsSet(QStringLiteral("LBL_W"), QStringLiteral("W"));
    testTextsSet(QStringLiteral("LBL_BLANK"), QStringLiteral(" "));
    testTextsSet(QStringLiteral("LBL_U"), QStringLiteral("Voltage"));
    // The unit is added to the name as a blank and the unit in brackets. A key without a text
    // stands for itself, and with the name slot missing the result still starts with the blank, as
    // in " (W)".
    const struct {
        const char* name;
        QString nameKey; // null: no text slot
        QString unitKey;
        QString expected;
    } rows[] = {
        {"name and unit", QStringLiteral("LBL_PI"), QStringLiteral("LBL_W"), QStringLiteral("Forward power (W)")},
        {"one-blank unit adds nothing", QStringLiteral("LBL_U"), QStringLiteral("LBL_BLANK"), QStringLiteral("Voltage")},
        {"no unit slot", QStringLiteral("LBL_U"), QString(), QStringLiteral("Voltage")},
        {"unknown keys lose their mark", QStringLiteral("LBL_NOT_THERE"), QStringLiteral("UNIT_NOT_THERE"),
         QStringLiteral("LBL_NOT_THERE (UNIT_NOT_THERE)")},
        {"no name slot", QString(), QStringLiteral("LBL_W"), QStringLiteral(" (W)")},
        {"no slot at all", QString(), QString(), QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DescriptionTab description;
        description.addChannel(5103, 1, CComVariant::uint16, row.nameKey, row.unitKey, 0.5);
        // A new helper for each row, so that no name or factor is left from the row before.
        C_UiDataVisuHelper helper;
        helper.setChannelDefinitions(&description.tab);
        EXPECT_EQ(helper.getChannelNames().value(Key(5103, 1)), row.expected);
        EXPECT_EQ(helper.getScaleFactors().value(Key(5103, 1)), 0.5);
        ASSERT_EQ(helper.getChannelDefinitions().size(), 1);
        // The definition carries the same finished text as the name map, unit included.
        EXPECT_EQ(helper.getChannelDefinitions().at(0).getDescription(), row.expected);
        EXPECT_EQ(helper.getChannelDefinitions().at(0).getDataType(), CComVariant::uint16);
    }
}

TEST(DataVisuHelperChannels, AParameterTwiceGivesOneMapEntryTheLaterWinsAndTwoDefinitions)
{
    testTextsSet(QStringLiteral("LBL_A"), QStringLiteral("first"));
    testTextsSet(QStringLiteral("LBL_B"), QStringLiteral("second"));
    // The second argument marks the time stamps as nanoseconds, which is read back through
    // isTimeStampsInNs below.
    DescriptionTab description(904, true);
    description.addChannel(5103, 1, CComVariant::uint16, QStringLiteral("LBL_A"), QString(), 2.0);
    description.addChannel(5103, 1, CComVariant::uint16, QStringLiteral("LBL_B"), QString(), 3.0);
    C_UiDataVisuHelper helper;
    helper.setChannelDefinitions(&description.tab);
    // The map is keyed by id and sub-id, so the second 5103/1 replaces the first, while the
    // definition list simply grows to two.
    EXPECT_EQ(helper.getChannelNames(), (C_UiDataVisuHelper::ChannelNameMap{{Key(5103, 1), QStringLiteral("second")}}));
    EXPECT_EQ(helper.getScaleFactors().value(Key(5103, 1)), 3.0);
    EXPECT_EQ(helper.getChannelDefinitions().size(), 2);
    EXPECT_TRUE(helper.isTimeStampsInNs());

    // No description: everything emptied, the time unit kept.
    helper.setChannelDefinitions(nullptr);
    EXPECT_TRUE(helper.getChannelNames().isEmpty());
    EXPECT_TRUE(helper.getScaleFactors().isEmpty());
    EXPECT_TRUE(helper.getChannelDefinitions().isEmpty());
    EXPECT_TRUE(helper.isTimeStampsInNs());
}

TEST(DataVisuHelperCsv, TheDefaultNameHasNoSeparatorBetweenSecondsAndDevice)
{
    FixedClock clock;
    ConnectedDevice device(3, 2);
    C_UiDataVisuHelper helper;
    EXPECT_EQ(helper.getDefaultFileName(), QStringLiteral("20240131_14-05_09DevId3_IL2_dataLog.csv"));
}

TEST(DataVisuHelperCsv, TheExportProposesTheDefaultNameAndWritesNamesUnitsAndScaledSamples)
{
    testTextsSet(QStringLiteral("TOOL_SAVE_DATA_DIALOG_HEADER"), QStringLiteral("Save as CSV file"));
    testTextsSet(QStringLiteral("TOOL_CSV_FILE_TIMESTAMP_US"), QStringLiteral("Time stamp [us]"));
    // Clock, device and dialog have to live until the export is done, because the helper asks for
    // them during the call.
    FixedClock clock;
    ConnectedDevice device(2, 0);
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("recording.csv"));
    DialogAnswer dialog(target);
    DescriptionTab description;
    // Only 5103/1 gets a factor. 5104/1 is in the recording but not described, which tests that
    // such a channel is written unscaled.
    description.addChannel(5103, 1, CComVariant::uint16, QStringLiteral("LBL_PI"), QString(), 0.5);
    C_UiDataVisuHelper helper;
    helper.setChannelDefinitions(&description.tab);
    C_ComDataLog log = recording();

    ASSERT_TRUE(helper.slotExportToFile(&log));
    ASSERT_EQ(dialog.asked.size(), 1);
    // The proposal is the default name in the current folder. The file is then written to the path
    // the dialog returned, not to the proposed one.
    EXPECT_EQ(dialog.asked.at(0),
              (QStringList{QStringLiteral("Save as CSV file"),
                           QDir::currentPath() + QStringLiteral("/20240131_14-05_09DevId2_IL0_dataLog.csv"),
                           QStringLiteral("CSV files (*.csv)")}));
    const QList<QStringList> rows = plainCsvReadFile(target);
    // The heading is searched by its time stamp caption in the second column, so the test does not
    // depend on how many lines stand before it. value(1) gives an empty string for a shorter row,
    // where at(1) would be out of range.
    int heading = -1;
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).value(1) == QLatin1String("Time stamp [us]"))
            heading = i;
    ASSERT_GE(heading, 0);
    // The unit shows that the headings come from the recording's own channels: the helper's
    // description names 5103/1 without a unit.
    EXPECT_EQ(rows.at(heading).mid(2, 2), (QStringList{QStringLiteral("Forward power (W)"), QStringLiteral("Voltage")}));
    // Guards the access to the two sample rows after the heading.
    ASSERT_GT(rows.size(), heading + 2);
    // Row number, time, then the samples: 1000000000 / 1000 = 1000000, 10 * 0.5 = 5, and the
    // voltage 1 without a factor.
    EXPECT_EQ(rows.at(heading + 1).mid(0, 4),
              (QStringList{QStringLiteral("1"), QStringLiteral("1000000"), QStringLiteral("5"), QStringLiteral("1")}));
    EXPECT_EQ(rows.at(heading + 2).mid(2, 2), (QStringList{QStringLiteral("10"), QStringLiteral("2")}));

    // Appending adds the samples without a second heading.
    ASSERT_TRUE(helper.writeDataLogToFile(&log, target, true));
    const QList<QStringList> appended = plainCsvReadFile(target);
    // Two more rows for two samples; a repeated heading would make it at least three.
    EXPECT_EQ(appended.size(), rows.size() + 2);
    // The row number is 2 and not 4, because numbering starts again with each write.
    EXPECT_EQ(appended.last().mid(0, 3), (QStringList{QStringLiteral("2"), QStringLiteral("1000001"), QStringLiteral("10")}));
}

TEST(DataVisuHelperCsv, NothingIsWrittenOnBadInputAndAFailedWriteIsShownOnce)
{
    DataVisuReports reports;
    QTemporaryDir folder;
    C_UiDataVisuHelper helper;
    C_ComDataLog log = recording();
    {
        SCOPED_TRACE("cancelled dialog");
        // Braces are needed: with round brackets this line would declare a function.
        DialogAnswer dialog{QString()};
        EXPECT_FALSE(helper.slotExportToFile(&log));
        EXPECT_EQ(dialog.asked.size(), 1);
    }
    {
        SCOPED_TRACE("no log: no dialog");
        DialogAnswer dialog(folder.filePath(QStringLiteral("x.csv")));
        // The missing log must be noticed before the dialog opens, so that nobody is asked for a
        // file name in vain.
        EXPECT_FALSE(helper.slotExportToFile(nullptr));
        EXPECT_TRUE(dialog.asked.isEmpty());
        EXPECT_FALSE(helper.writeDataLogToFile(nullptr, folder.filePath(QStringLiteral("x.csv")), false));
    }
    // Neither a cancelled dialog nor a missing log counts as an error to show.
    EXPECT_TRUE(reports.shown().empty());
    {
        SCOPED_TRACE("a folder that does not exist");
        // The dialog can return a path whose folder is missing. The write then fails, and the one
        // report names the file in its details.
        DialogAnswer dialog(folder.filePath(QStringLiteral("missing/x.csv")));
        EXPECT_FALSE(helper.slotExportToFile(&log));
        ASSERT_EQ(reports.codes().size(), 1u);
        EXPECT_TRUE(reports.shown().at(0).details.contains(QStringLiteral("x.csv")));
    }
    {
        SCOPED_TRACE("a log whose channels do not fit its time stamps");
        // Emptied so that the count below covers this case alone.
        reports.clear();
        // Gives the first channel three samples for two time stamps.
        log.m_channels[0].m_samples.append(30);
        EXPECT_FALSE(helper.writeDataLogToFile(&log, folder.filePath(QStringLiteral("y.csv")), false));
        EXPECT_EQ(reports.codes().size(), 1u);
    }
    // Directories are listed too, so this also shows that the folder "missing" was not created by
    // the failed export.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
