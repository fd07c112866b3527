// The parameter dump buttons through their process: a dump of the current
// tab and of all tabs through each state into a CSV file that parses back,
// the default file names and the CSV options of "state.ini"; the write
// from a CSV file with its refresh rhythm, Cancel, the abort on a time-out
// and its write log; and the bad input of one table (a refusal, an
// unreadable file, values that do not parse, a file for another device
// type, a target or log that cannot be written, a dot only in a folder
// name, non-ASCII paths, clicks while busy), each reported once, no file
// half written.
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetButtonParamDump.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"
#include "Pkg_Ui/Pkg_UiWidget/WidgetFileChooser.h"
#include "Source_App/CAppDataToCsvInfo.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include "GPF/paramFileHandler.h"
#include "WidgetReportRecorder.h"
#include "fakes/FileButtonFakeBackend.h"
#include "testsupport/PcWaitFor.h"
#include "testsupport/PlainCsvReader.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {
using namespace AppWidgetType;

// The button has no parent, so the returned pointer owns it. The cast gives null if the factory
// made a widget of another class, which is why tests check the result before use.
std::unique_ptr<CGuiWidgetButtonParamDump> dumpButton(int type)
{
    return std::unique_ptr<CGuiWidgetButtonParamDump>(qobject_cast<CGuiWidgetButtonParamDump*>(
        CGuiWidgetCreator::createWidget(type, WIDGET_COL_SPAN_NOT_GIVEN, nullptr, nullptr)));
}

// The chooser answers one path per click and remembers what it was asked.
struct DumpChooser {
    // Puts a function in the place of the file dialog for as long as this object lives. The
    // function holds `this`, so the object must stay where it was made and must not be copied.
    DumpChooser()
    {
        previous = widgetSetFileChooser([this](QWidget*, const QString&, const QString& start, const QString& filter,
                                               bool save) {
            starts << start;
            filters << filter;
            saves.push_back(save);
            // An empty path means that the user cancelled, so a chooser without further answers
            // cancels each dialog that follows.
            return answers.isEmpty() ? QString() : answers.takeFirst();
        });
    }
    // Puts the earlier chooser back. Without it the next click would call a function whose object
    // is gone.
    ~DumpChooser() { widgetSetFileChooser(previous); }
    QStringList answers;
    QStringList starts;
    QStringList filters;
    // True for a click that asked for a save target, false for one that asked for a file to open.
    std::vector<bool> saves;
    WidgetFileChooser previous;
};

// The value is 100 plus the parameter id, so a row can be told from its number: dumpList(30, 5, 2)
// gives parameters 30 to 34 with the values 130 to 134. The tab id is set on the list and on each
// value.
CAppParamValList dumpList(int first, int count, int tabId)
{
    CAppParamValList list;
    list.setTabId(tabId);
    for (int i = 0; i < count; ++i) {
        CAppParamVal value(first + i, 1);
        value.setValue(CComVariant(qint32(100 + first + i), CComVariant::uint16));
        value.setTabId(tabId);
        list.append(value);
    }
    return list;
}

// A file that cannot be opened gives an empty text, so a missing dump shows up as zero rows and
// not as an error of its own.
QString dumpFileText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The rows of a dump whose first cell is a parameter index.
QList<QStringList> dumpRows(const QString& path)
{
    QList<QStringList> rows;
    for (const QStringList& record : plainCsvRecords(dumpFileText(path))) {
        bool number = false;
        // front() must not be called on an empty record. Heading lines fail the conversion to a
        // number and are left out by the same flag.
        if (!record.isEmpty())
            record.front().toInt(&number);
        if (number)
            rows << record;
    }
    return rows;
}

// No work file or temporary file is left anywhere below the folder.
QStringList dumpLeftovers()
{
    QStringList left;
    // Hidden files are included, because a temporary file may have a name that begins with a dot.
    QDirIterator it(QDir::currentPath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(".part") || path.contains(".tmp") || path.contains("~"))
            left << path;
    }
    return left;
}

// A CSV parameter file for device type `deviceType` with uint16 values
// 1000 + i of parameters 6000 + i; `values` replaces single value texts.
QString writeParamFile(const QString& path, int deviceType, int count, const QMap<int, QString>& values = {},
                       const QString& dataType = QStringLiteral("UINT16"), const QMap<int, QString>& types = {})
{
    // The maps are keyed by the position i and not by the parameter id: an entry for 1 changes the
    // row of parameter 6001. Without entries the first row reads 6000;1;UINT16;2;1000; and the
    // length cell stays 2 for any type.
    QString text = QStringLiteral("Parameter file;\r\nDevice type; %1;;\r\n").arg(deviceType);
    text += QStringLiteral("Index;SubIndex;DataType;Length;Value;\r\n");
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("%1;1;%2;2;%3;\r\n")
                    .arg(6000 + i)
                    .arg(types.value(i, dataType))
                    .arg(values.value(i, QString::number(1000 + i)));
    // Creates the folders of the path, so a test can name a nested file without preparing
    // anything.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    // Hands the path back so that a test can write the file and give it to the chooser in one
    // expression.
    return path;
}

class ParameterDumpProcess : public ::testing::Test
{
protected:
    // The buttons find the device through static members of CAppManagement, so a fake backend and
    // a device of type 5 and il 2 are put there. The type is compared with that of a parameter
    // file, and both numbers appear in the proposed file names.
    void SetUp() override
    {
        backend = std::make_unique<FileButtonFakeBackend>();
        backend->state = CComAbstractBackend::e_Connected;
        CAppManagement::s_pBackend = backend.get();
        CAppManagement::s_connectedDeviceInfo.devType = 5;
        CAppManagement::s_connectedDeviceInfo.il = 2;
    }
    // Runs before the members of the fixture are destroyed, so the static pointer is cleared while
    // the backend still exists.
    void TearDown() override
    {
        CAppManagement::s_pBackend = nullptr;
        CAppManagement::s_connectedDeviceInfo = CComDeviceInfo();
    }

    // Every (value, maximum) the window's bar shows, in order.
    void watchBar(CGuiWidgetButtonParamDump* button)
    {
        QProgressBar* bar = button->getProgressDialog()->findChild<QProgressBar*>();
        ASSERT_NE(bar, nullptr);
        // A progress bar signals only real changes, so setting it to the value it already has
        // leaves no entry. The three lists grow together, and equal positions belong to the same
        // change.
        QObject::connect(bar, &QProgressBar::valueChanged, bar, [this, bar](int v) {
            shown.push_back(v);
            writesAtShow.push_back(int(backend->writes.size()));
            maxima.push_back(bar->maximum());
        });
    }

    WidgetReportRecorder reports;
    std::unique_ptr<FileButtonFakeBackend> backend;
    std::vector<int> shown;
    std::vector<int> writesAtShow;
    std::vector<int> maxima;
};

// The handler below plays the management and answers inside the emit, so the whole dump has run by
// the time click() returns.
TEST_F(ParameterDumpProcess, AllTabsDumpRunsThroughEachStateIntoAFileThatParsesBack)
{
    auto button = dumpButton(e_wt_ReadAllParamButton);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->getProcessState(), CGuiWidgetButtonParamDump::e_pds_Idle);
    EXPECT_FALSE(button->getPushButton()->accessibleName().isEmpty());
    std::vector<int> states;
    // The management's answers, inside the request's emit.
    QObject::connect(button.get(), &CGuiWidgetButtonParamDump::signalReqSaveAllParams, button.get(), [&] {
        // The state is noted four times: Ready when the request goes out, WaitingToStart once 15
        // values are announced, Ready again after the first packet, and Finished after the end.
        states.push_back(button->getProcessState());
        button->slotStartSaveParam(15, true);
        states.push_back(button->getProcessState());
        button->slotSaveParamList(dumpList(10, 10, 1));
        states.push_back(button->getProcessState());
        // An empty packet in the middle must neither count nor end the dump. The 5 values of tab 2
        // then bring the 10 of tab 1 up to the announced 15.
        button->slotSaveParamList(CAppParamValList());
        button->slotSaveParamList(dumpList(30, 5, 2));
        button->slotEndSaveParam(true);
        states.push_back(button->getProcessState());
    });
    const QString target = QDir::current().filePath("all.csv");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The target exists already, so the test also covers that a finished dump takes the place
        // of an older file.
        old.write("old content\n");
    }
    // Has to come before the click, since the bar runs through all its values inside it.
    watchBar(button.get());
    DumpChooser chooser;
    chooser.answers << target;
    button->getPushButton()->click();
    ASSERT_EQ(chooser.saves.size(), 1u);
    EXPECT_TRUE(chooser.saves[0]);
    EXPECT_EQ(chooser.filters[0], "Parameter files (*.csv);; All files (*.*)");
    EXPECT_EQ(states, (std::vector<int>{CGuiWidgetButtonParamDump::e_pds_Ready,
                                        CGuiWidgetButtonParamDump::e_pds_WaitingToStart,
                                        CGuiWidgetButtonParamDump::e_pds_Ready,
                                        CGuiWidgetButtonParamDump::e_pds_Finished}));
    // The bar starts at 0: the first value it changes to is the first packet.
    EXPECT_EQ(shown, (std::vector<int>{10, 15}));
    EXPECT_EQ(maxima.back(), 15);
    // A finished dump leaves its window open until the user closes it, and the button stays busy
    // that long.
    EXPECT_TRUE(button->getProgressDialog()->isVisible());
    EXPECT_TRUE(reports.reports.empty());

    const QList<QStringList> rows = dumpRows(target);
    ASSERT_EQ(rows.size(), 15);
    // The ids run from 10 to 19 and from 30 to 34, so first and last row together show that both
    // packets arrived in their order.
    EXPECT_EQ(rows.front().value(0), "10");
    EXPECT_EQ(rows.back().value(0), "34");
    // The file library reads it back as a parameter file of the device.
    GPF::paramFileHandler handler;
    // The library takes a path of plain bytes, so the name is encoded as the file system expects
    // it. A result of 0 means that the file was read.
    ASSERT_EQ(handler.readParamCsvFile(QFile::encodeName(target).constData()), 0);
    EXPECT_EQ(handler.m_paramFile.m_deviceType, 5u);
    EXPECT_EQ(handler.m_paramFile.m_entries.size(), 15u);
    EXPECT_TRUE(dumpLeftovers().isEmpty()) << dumpLeftovers().join(" ").toStdString();

    // Finish ends the process; the next click starts a new one.
    button->getProgressDialog()->closeProgressBarDialog();
    EXPECT_FALSE(button->isBusy());
    EXPECT_EQ(button->getProcessState(), CGuiWidgetButtonParamDump::e_pds_Idle);
}

TEST_F(ParameterDumpProcess, DefaultFileNamesAndTheCsvOptionsOfStateIni)
{
    // A fixed time makes the names predictable: 1 March, 9:30 gives 0301-09-30, without the year.
    // The dump of all tabs ignores the tab id, and the file to be written to the device has no
    // time in its name.
    const QDateTime march1(QDate(2024, 3, 1), QTime(9, 30));
    EXPECT_EQ(CGuiWidgetButtonParamDump::defaultFileNameOf(e_wt_ReadCurTabParamButton, 12, 5, 2, march1),
              "Dev5_IL2_Tab12_0301-09-30.csv");
    EXPECT_EQ(CGuiWidgetButtonParamDump::defaultFileNameOf(e_wt_ReadCurTabParamButton, -1, 5, 2, march1),
              "Dev5_IL2_Tab-1_0301-09-30.csv");
    EXPECT_EQ(CGuiWidgetButtonParamDump::defaultFileNameOf(e_wt_ReadAllParamButton, 3, 5, 2,
                                                           QDateTime(QDate(2024, 3, 7), QTime(14, 5))),
              "Dev5_IL2_All_0307-14-05.csv");
    EXPECT_EQ(CGuiWidgetButtonParamDump::defaultFileNameOf(e_wt_WriteParamButton, 3, 5, 2, march1),
              "Dev5_IL2_ParamValueList.csv");

    // The proposal of a click, before and after the tab set its id.
    auto button = dumpButton(e_wt_ReadCurTabParamButton);
    ASSERT_TRUE(button);
    DumpChooser chooser; // cancels every dialog
    button->getPushButton()->click();
    button->setTabId(12);
    button->getPushButton()->click();
    ASSERT_EQ(chooser.starts.size(), 2);
    // Just the beginning is compared, because the rest of the name comes from the current time. An
    // id of -1 goes into the name as it is.
    EXPECT_TRUE(chooser.starts[0].startsWith(QDir::currentPath() + "/Dev5_IL2_Tab-1_"));
    EXPECT_TRUE(chooser.starts[1].startsWith(QDir::currentPath() + "/Dev5_IL2_Tab12_"));
    EXPECT_FALSE(button->isBusy());
    EXPECT_TRUE(reports.reports.empty());

    // "--Show_EntryCounter" in the read group shows the entry count in the
    // read dumps only; every key of a group is written back.
    ASSERT_EQ(writeSettingsValue("--Show_EntryCounter", "ParamDump_Read", true), TOOL_ERROR_SETTINGS_NONE);
    auto read = dumpButton(e_wt_ReadAllParamButton);
    auto write = dumpButton(e_wt_WriteParamButton);
    EXPECT_TRUE(read->getCsvInfo()->m_showOptions.contains(GPF::GPF_FIELD_NUMBER_OF_ENTRIES));
    EXPECT_FALSE(write->getCsvInfo()->m_showOptions.contains(GPF::GPF_FIELD_NUMBER_OF_ENTRIES));
    EXPECT_FALSE(write->getCsvInfo()->m_showOptions.contains(GPF::GPF_FIELD_MINVALUE));
    QSettings settings("state.ini", QSettings::IniFormat);
    // The value set above has to survive the writing back; a button that stored plain defaults
    // would have turned it to false.
    EXPECT_TRUE(settings.value("ParamDump_Read/--Show_EntryCounter").toBool());
    for (const char* key : {"--Show_EntryCounter", "--Show_MinValue", "--Show_MaxValue", "--Show_Access",
                            "--Show_TabId"}) {
        SCOPED_TRACE(key);
        // The test wrote nothing to this group, so the keys are there because the buttons put them
        // there. contains() is needed as well, since a key that does not exist would also read as
        // false.
        EXPECT_TRUE(settings.contains(QStringLiteral("ParamDump_Write/") + key));
        EXPECT_FALSE(settings.value(QStringLiteral("ParamDump_Write/") + key).toBool());
    }
}

// The answer is given inside the emit, so the 25 writes are done when click() returns. The lists
// filled by watchBar() then tell when the window was refreshed.
TEST_F(ParameterDumpProcess, WriteFromCsvRefreshesEveryElevenWritesAndLogsEveryWrite)
{
    auto button = dumpButton(e_wt_WriteParamButton);
    ASSERT_TRUE(button);
    QObject::connect(button.get(), &CGuiWidgetButtonParamDump::signalReqWriteParams, button.get(),
                     [&] { button->slotStartWriteParam(true); });
    // The name has two dots. Just the last suffix may go, so the log has to be called
    // set.old_writeLog.csv and lie in the same folder.
    const QString file = writeParamFile(QDir::current().filePath("cfg/set.old.csv"), 5, 25);
    watchBar(button.get());
    DumpChooser chooser;
    chooser.answers << file;
    button->getPushButton()->click();
    ASSERT_EQ(chooser.saves.size(), 1u);
    EXPECT_FALSE(chooser.saves[0]);
    // Ends the test if the count is wrong, before writes[0] is read.
    ASSERT_EQ(backend->writes.size(), 25u);
    EXPECT_EQ(backend->writes[0].getId(), 6000);
    EXPECT_EQ(backend->writes[0].getValue().toFloat64(), 1000.0);
    EXPECT_EQ(backend->writes[0].getDataType(), CComVariant::uint16);
    // Refreshes after the 12th and the 23rd write, then the end.
    std::vector<int> refreshWrites;
    // Leaves out the changes before the first write and the one after the last. What remains are
    // the refreshes in between, 12 and 23, which are eleven writes apart.
    for (size_t i = 0; i < shown.size(); ++i)
        if (writesAtShow[i] > 0 && writesAtShow[i] < 25)
            refreshWrites.push_back(writesAtShow[i]);
    EXPECT_EQ(refreshWrites, (std::vector<int>{12, 23}));
    EXPECT_EQ(shown.back(), 25);
    EXPECT_EQ(button->getProcessState(), CGuiWidgetButtonParamDump::e_pds_Finished);
    EXPECT_TRUE(reports.reports.empty());
    const QString log = QDir::current().filePath("cfg/set.old_writeLog.csv");
    const QList<QStringList> rows = dumpRows(log);
    // The log has one row for each write, in the order of the file.
    ASSERT_EQ(rows.size(), 25);
    EXPECT_EQ(rows.front().value(0), "6000");
    button->getProgressDialog()->closeProgressBarDialog();
    EXPECT_FALSE(button->isBusy());
}

// Two ways to stop a write of 40 values. Both end in the same report, but they take effect at
// different moments.
TEST_F(ParameterDumpProcess, CancelStopsTheWriteAtTheNextRefreshAndATimeOutAtOnce)
{
    struct Row {
        const char* what;
        bool cancel;
        int timeoutAt;
        size_t writes;
    };
    // The click comes with the 5th write but is handled at the first refresh, after the 12th, so
    // 12 values go out. A time-out needs no refresh and ends the process with the failed 3rd
    // write.
    const Row rows[] = {{"cancel after the 5th write", true, 0, 12}, {"time-out at the 3rd write", false, 3, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new backend for each row, so that counted writes, callback and planned results start
        // empty. The assignment frees the old one, so the static pointer has to be set again
        // before anything uses it.
        backend = std::make_unique<FileButtonFakeBackend>();
        backend->state = CComAbstractBackend::e_Connected;
        CAppManagement::s_pBackend = backend.get();
        reports.reports.clear();
        auto button = dumpButton(e_wt_WriteParamButton);
        QObject::connect(button.get(), &CGuiWidgetButtonParamDump::signalReqWriteParams, button.get(),
                         [&] { button->slotStartWriteParam(true); });
        if (row.cancel) {
            backend->onWrite = [&](int position) {
                if (position != 5)
                    return;
                // The user's click, delivered when the window lets events in.
                QPushButton* cancel = nullptr;
                // Looks for the button the user could press at this moment: visible and enabled.
                for (QPushButton* b : button->getProgressDialog()->findChildren<QPushButton*>())
                    if (b->isVisible() && b->isEnabled())
                        cancel = b;
                ASSERT_NE(cancel, nullptr);
                // Queued, so the click is not handled inside the write but when the process lets
                // events in. A direct call would not show at which write Cancel takes effect.
                QMetaObject::invokeMethod(cancel, "click", Qt::QueuedConnection);
            };
        } else {
            // Gives the third write a time-out as its result; the others keep the result the
            // backend gives by itself.
            backend->writeResults.insert(row.timeoutAt, TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
        }
        const QString file = writeParamFile(QDir::current().filePath("set.csv"), 5, 40);
        DumpChooser chooser;
        chooser.answers << file;
        button->getPushButton()->click();
        EXPECT_EQ(backend->writes.size(), row.writes);
        ASSERT_EQ(reports.reports.size(), 1u);
        EXPECT_EQ(reports.reports.front().code, TOOL_ERROR_GUI_PARAM_DUMP_ABORTED);
        EXPECT_TRUE(reports.reports.front().details.contains("Write process is aborted"));
        // An aborted process closes its window itself, unlike a finished one, which waits for the
        // user.
        EXPECT_FALSE(button->getProgressDialog()->isVisible());
        EXPECT_FALSE(button->isBusy());
        const QList<QStringList> logged = dumpRows(QDir::current().filePath("set_writeLog.csv"));
        // The log is kept on an abort too and has a row for each write that was tried, including
        // the failed one.
        ASSERT_EQ(logged.size(), int(row.writes));
        // The timed-out write has to be the last row and to show its error code in hexadecimal.
        if (!row.cancel)
            EXPECT_TRUE(logged.back().join(";").contains("0x185"))
                << logged.back().join(";").toStdString();
    }
}

TEST_F(ParameterDumpProcess, BadInputIsReportedOnceAndLeavesNoFileHalfWritten)
{
    enum class Kind { Write, Dump };
    // One row of the table: which button is clicked, how the path comes about, and what must be
    // reported, sent to the device and logged afterwards.
    struct Row {
        const char* what;
        Kind kind;
        // Called in the loop just before the click. It may create files and folders, and an empty
        // result stands for a cancelled dialog.
        std::function<QString()> prepare; // the chosen path
        bool refuse;                      // the management refuses
        int code;                         // of the one report; 0: none
        const char* text;                 // in the report
        int deviceWrites;
        // An empty text means that no log is looked for. The path is relative to the current
        // folder.
        const char* log;                  // the write log expected (relative), or empty
        int logRows;
    };
    const QString here = QDir::currentPath();
    const Row rows[] = {
        {"cancelled chooser", Kind::Write, [] { return QString(); }, false, 0, "", 0, "", 0},
        {"management refuses the write", Kind::Write,
         [&] { return writeParamFile(here + "/r/a.csv", 5, 3); }, true, TOOL_ERROR_GUI_PARAM_DUMP_NOT_READY,
         "requires RF off and active control", 0, "", 0},
        {"management refuses the dump", Kind::Dump, [&] { return here + "/r/dump.csv"; }, true,
         TOOL_ERROR_GUI_PARAM_DUMP_NOT_READY, "requires RF off and active control", 0, "", 0},
        {"unreadable file", Kind::Write,
         [&] {
             QDir().mkpath(here + "/u");
             QFile f(here + "/u/junk.csv");
             f.open(QIODevice::WriteOnly);
             f.write("this is no parameter file\n");
             return f.fileName();
         },
         false, TOOL_ERROR_GUI_PARAM_DUMP_READ_PARAM_FAILED, "Unknown CSV File Format", 0, "", 0},
        {"missing file", Kind::Write, [&] { return here + "/u/none.csv"; }, false,
         TOOL_ERROR_GUI_PARAM_DUMP_READ_PARAM_FAILED, "File Open Failed", 0, "", 0},
        {"file of another device type", Kind::Write, [&] { return writeParamFile(here + "/t/seven.csv", 7, 3); },
         false, TOOL_ERROR_GUI_PARAM_DUMP_ABORTED, "parameter file is for device type 7 but type 5 is expected", 0,
         "", 0},
        {"values that do not parse", Kind::Write,
         [&] {
             // Parameters 6001 and 6002 get an unknown type while 6000 and 6003 stay good. The
             // good ones are written, both bad ones share one report, and the log lists all 4.
             return writeParamFile(here + "/p/mixed.csv", 5, 4, {}, QStringLiteral("UINT16"),
                                   {{1, QStringLiteral("UINT99")}, {2, QStringLiteral("UINT99")}});
         },
         false, TOOL_ERROR_VARIANT_UNKNOWN_DATA_TYPE, "2 value(s)", 2, "p/mixed_writeLog.csv", 4},
        {"unknown data type", Kind::Write, [&] { return writeParamFile(here + "/p/odd.csv", 5, 2, {}, QStringLiteral("UINT99")); }, false,
         TOOL_ERROR_VARIANT_UNKNOWN_DATA_TYPE, "2 value(s)", 0, "p/odd_writeLog.csv", 2},
        {"log that cannot be written", Kind::Write,
         [&] {
             // A folder with the name of the log makes it impossible to open the log file. Both
             // values still reach the device, and the failure of the log is what gets reported.
             QDir().mkpath(here + "/l/set_writeLog.csv");
             return writeParamFile(here + "/l/set.csv", 5, 2);
         },
         false, TOOL_ERROR_GUI_PARAM_DUMP_ABORTED, "set_writeLog.csv could not be written", 2, "", 0},
        {"dump target that cannot be opened", Kind::Dump, [&] { return here + "/no/such/folder/dump.csv"; }, false,
         TOOL_ERROR_GUI_PARAM_DUMP_ABORTED, "Save parameters to file", 0, "", 0},
        {"dot only in a folder name", Kind::Write, [&] { return writeParamFile(here + "/my.dir/settings", 5, 2); },
         false, 0, "", 2, "my.dir/settings_writeLog.csv", 2},
        {"non-ASCII path", Kind::Write,
         [&] { return writeParamFile(here + QString::fromUtf8("/Ünïcødé/参数 set.csv"), 5, 2); }, false, 0, "", 2,
         "Ünïcødé/参数 set_writeLog.csv", 2},
        {"empty parameter file", Kind::Write, [&] { return writeParamFile(here + "/e/empty.csv", 5, 0); }, false, 0,
         "", 0, "e/empty_writeLog.csv", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        backend = std::make_unique<FileButtonFakeBackend>();
        backend->state = CComAbstractBackend::e_Connected;
        CAppManagement::s_pBackend = backend.get();
        reports.reports.clear();
        auto button = dumpButton(row.kind == Kind::Write ? e_wt_WriteParamButton : e_wt_ReadAllParamButton);
        // Both requests are connected for each row; the kind of button decides which of them is
        // sent.
        QObject::connect(button.get(), &CGuiWidgetButtonParamDump::signalReqWriteParams, button.get(),
                         [&] { button->slotStartWriteParam(!row.refuse); });
        QObject::connect(button.get(), &CGuiWidgetButtonParamDump::signalReqSaveAllParams, button.get(), [&] {
            if (row.refuse) {
                // A refusal is the whole answer: no packet and no end follow it, and the button
                // has to go back to idle on this call alone.
                button->slotStartSaveParam(0, false);
                return;
            }
            button->slotStartSaveParam(2, true);
            button->slotSaveParamList(dumpList(10, 2, 1));
            button->slotEndSaveParam(true);
        });
        const QString path = row.prepare();
        DumpChooser chooser;
        chooser.answers << path;
        // A process that finished still shows its window, so the second click must not open the
        // chooser. After a failure or a cancelled dialog the button is idle and asks again, gets
        // no answer and stops there without another report.
        button->getPushButton()->click();
        // A click while the process shows its end is ignored.
        button->getPushButton()->click();
        EXPECT_EQ(chooser.starts.size(), button->isBusy() ? 1 : 2);

        EXPECT_EQ(int(reports.reports.size()), row.code ? 1 : 0);
        // The count was checked without ending the test, so the list may be empty here and front()
        // has to be guarded.
        if (row.code && !reports.reports.empty()) {
            EXPECT_EQ(reports.reports.front().code, row.code);
            EXPECT_TRUE(reports.reports.front().details.contains(QString::fromUtf8(row.text)))
                << reports.reports.front().details.toStdString();
        }
        EXPECT_EQ(int(backend->writes.size()), row.deviceWrites);
        // The good values start at 1000, so a 0 can only come from a text that was not converted.
        for (const CComParamVal& written : backend->writes)
            EXPECT_NE(written.getValue().toFloat64(), 0.0) << "a value that did not parse went out as 0";
        if (*row.log) {
            const QString log = here + "/" + QString::fromUtf8(row.log);
            ASSERT_TRUE(QFile::exists(log)) << log.toStdString();
            EXPECT_EQ(dumpRows(log).size(), row.logRows);
        }
        // Each dump in the table fails, one refused and one without a folder to write to, so
        // neither may leave a file at its target.
        if (row.kind == Kind::Dump)
            EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(dumpLeftovers().isEmpty()) << dumpLeftovers().join(" ").toStdString();
        // A process that failed as a whole has closed its window by itself. The row with two bad
        // values is reported too, but it ran to its end and has log rows, so it is left out here.
        if (row.code && row.logRows == 0) {
            EXPECT_FALSE(button->isBusy());
            EXPECT_FALSE(button->getProgressDialog()->isVisible());
        }
        // Ends the processes that finished. For the others it must change nothing, and afterwards
        // the button is idle in each row.
        button->getProgressDialog()->closeProgressBarDialog();
        EXPECT_FALSE(button->isBusy());
    }
}

// A dump that does not reach a good end must leave the existing file as it was, which means that
// the target may be replaced only at the end.
TEST_F(ParameterDumpProcess, AbortedDumpKeepsTheOldTargetAndFinishedNeverFollowsAWriterFailure)
{
    const QString target = QDir::current().filePath("keep.csv");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content\n");
    }
    struct Row {
        const char* what;
        // The answers of the management for this row, given inside the request's emit.
        std::function<void(CGuiWidgetButtonParamDump*)> answers;
        int state;
        int reports;
    };
    const Row rows[] = {
        {"end with a failed read", [](CGuiWidgetButtonParamDump* b) {
             // Two of the four announced values arrive before the end says that a read failed. The
             // part already received must not reach the target.
             b->slotStartSaveParam(4, true);
             b->slotSaveParamList(dumpList(10, 2, 1));
             b->slotEndSaveParam(false);
         }, CGuiWidgetButtonParamDump::e_pds_Idle, 0},
        {"end without any packet", [](CGuiWidgetButtonParamDump* b) {
             // The end says success although no packet came. Without values there is nothing to
             // save, so the button goes back to idle instead of Finished.
             b->slotStartSaveParam(4, true);
             b->slotEndSaveParam(true);
         }, CGuiWidgetButtonParamDump::e_pds_Idle, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        reports.reports.clear();
        auto button = dumpButton(e_wt_ReadAllParamButton);
        // Holds the row and the button by reference, which is enough because the request is sent
        // and answered inside the click below.
        QObject::connect(button.get(), &CGuiWidgetButtonParamDump::signalReqSaveAllParams, button.get(),
                         [&] { row.answers(button.get()); });
        DumpChooser chooser;
        chooser.answers << target;
        button->getPushButton()->click();
        EXPECT_EQ(button->getProcessState(), row.state);
        EXPECT_FALSE(button->isBusy());
        EXPECT_FALSE(button->getProgressDialog()->isVisible());
        // The button adds no report of its own in these cases; it just closes its window and
        // becomes idle.
        EXPECT_EQ(int(reports.reports.size()), row.reports);
        // The file is written once before the loop and not renewed, so the second row also depends
        // on the first having left it alone.
        EXPECT_EQ(dumpFileText(target), "old content\n");
        EXPECT_TRUE(dumpLeftovers().isEmpty()) << dumpLeftovers().join(" ").toStdString();
    }
}

} // namespace
