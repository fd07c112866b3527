// The user and developer configuration tabs over "state.ini" in the test's
// own folder: the stored choices loaded at construction, a click applied at
// once and stored, read back by the next tab; the time stamps of the event
// log following the user tab's switch; the developer switches with their
// defaults on a fresh file and honoured by the debug writer; and one table
// of bad settings files and values.
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticEventLog.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticPulvoConfigDevel_Gui.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticPulvoConfigUser_Gui.h"
#include "Source_App/CAppDebugSwitches.h"
#include "Source_App/CAppDebugWriter.h"
#include "Source_Com/CComVariant.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "fakes/TabFakeMessageManagement.h"
#include "fakes/TabReportRecorder.h"
#include "testsupport/TestTextCatalog.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QSettings>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

// The relative path is resolved against the working directory, and every test here shares this one
// file. Tests running at the same time in the same folder would overwrite each other's settings.
const QString kIni = QStringLiteral("state.ini");

// A missing file, an empty one and a folder of that name all give an empty array. Comparing two
// results therefore shows a changed text, while existence needs a check of its own.
QByteArray iniText()
{
    QFile file(kIni);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole file; the text is on disk when the QFile closes at the end of the function. A
// failed ASSERT leaves only this helper, so the calling test records the failure and runs on.
void writeIni(const QByteArray& text)
{
    QFile file(kIni);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A click on the check box's indicator (its middle may lie past the text).
void clickBox(QCheckBox* box)
{
    // On a null box the helper returns before the click, with the failure recorded in the calling
    // test.
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
}

// A fresh start: no state.ini, every switch at its default, conversion on.
class ConfigurationTabs : public ::testing::Test
{
protected:
    // The debug switches, the time conversion and the test texts belong to the process, not to a
    // tab, so a test before this one may have changed them. They are set back here and again in
    // TearDown.
    void SetUp() override
    {
        removeIni();
        testTextsClear();
        testTextsSet("TOOL_PULVO_CONFIG_CHECKBOX_TIMECONVERSION", "Local time");
        testTextsSet("TOOL_PULVO_CONFIG_USER_TAB_TITLE", "User");
        testTextsSet("TOOL_PULVO_CONFIG_DEVEL_TAB_TITLE", "Developer");
        resetAppDebugSwitches();
        CComVariant::setConvertUtcToLocal(true);
    }
    void TearDown() override
    {
        QFile::setPermissions(kIni, QFile::ReadOwner | QFile::WriteOwner);
        removeIni();
        resetAppDebugSwitches();
        CComVariant::setConvertUtcToLocal(true);
        testTextsClear();
    }
    // Undoes whatever a test left under the name: write permission returns first for a read-only
    // file, remove() deletes a file, and rmdir() deletes the empty folder made by
    // prepareUnreadable(). Steps that do not fit simply fail, so it may also be called when
    // nothing is there.
    static void removeIni()
    {
        QFile::setPermissions(kIni, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(kIni);
        QDir().rmdir(kIni);
    }
    // Finds the box by its object name in the form and gives null if there is none; most callers
    // use the result without a check.
    static QCheckBox* userBox(C_UiTabStaticPulvoConfigUser_Gui& tab)
    {
        return tab.findChild<QCheckBox*>("m_pCheckBoxTimeConversion");
    }
    // Reads one key through a QSettings object of its own, not through the tab. A missing key
    // gives an invalid QVariant, whose toInt() is 0 and whose toString() is empty.
    static QVariant stored(const QString& group, const QString& key)
    {
        QSettings settings(kIni, QSettings::IniFormat);
        return settings.value(group + '/' + key);
    }
};

// One stored text and the conversion expected after loading it.
struct UserCase {
    const char* stored; // null: no key
    bool converts;
};

TEST_F(ConfigurationTabs, UserTabLoadsTheStoredChoice)
{
    // The text is read as a number and anything but 0 means on: "2" converts, while "abc" and the
    // empty text count as 0 and do not. Only a missing key falls back to the default, on.
    const std::vector<UserCase> cases = {
        {nullptr, true}, {"0", false}, {"1", true}, {"2", true}, {"abc", false}, {"", false},
    };
    // Counts the rows that write a file and sets the length of a line of semicolons, which an INI
    // file treats as a comment. Semicolons and value together take 2, 3, 4, 7 and 5 characters, so
    // no two files have the same size.
    int row = 0;
    for (const UserCase& c : cases) {
        removeIni();
        // The flag outlives the tab of the row before, so each row starts from on and an expected
        // off must come from the loading.
        CComVariant::setConvertUtcToLocal(true);
        // Qt keeps a parsed file while its size and time stay: each row's
        // file differs in size.
        if (c.stored)
            writeIni(QByteArray(++row, ';') + "\n[PulvoUserSettings]\n--ConvertUtcToLocal=" + c.stored + "\n");
        const QByteArray before = iniText();
        C_UiTabStaticPulvoConfigUser_Gui tab;
        EXPECT_EQ(CComVariant::getConvertUtcToLocal(), c.converts) << (c.stored ? c.stored : "none");
        EXPECT_EQ(userBox(tab)->isChecked(), c.converts);
        EXPECT_EQ(iniText(), before) << "loading writes nothing";
        // This bears only on the row without a key: making a tab must not create the file.
        EXPECT_FALSE(QFile::exists(kIni) && !c.stored);
    }
}

TEST_F(ConfigurationTabs, UserTabFormAndRoundTrip)
{
    C_UiTabStaticPulvoConfigUser_Gui tab;
    EXPECT_EQ(tab.getTabKind(), C_UiTab::e_tk_Other);
    EXPECT_EQ(tab.objectName(), "C_UiTabStaticPulvoConfigUser_Gui_ui");
    EXPECT_EQ(tab.windowTitle(), "C_UiTabStaticPulvoConfigUser_Gui");
    EXPECT_EQ(tab.getTitle(), "User");
    EXPECT_EQ(userBox(tab)->text(), "Local time");
    EXPECT_EQ(userBox(tab)->accessibleName(), "Local time");
    EXPECT_EQ(userBox(tab)->property("LabelRole").toString(), "default");
    EXPECT_EQ(tab.findChild<QFrame*>("frame")->property("BkgndRole").toString(), "inner");

    // Showing the tab lays it out, and clickBox() needs the height the box gets from that.
    tab.show();
    clickBox(userBox(tab));
    EXPECT_FALSE(CComVariant::getConvertUtcToLocal());
    EXPECT_EQ(stored("PulvoUserSettings", "--ConvertUtcToLocal").toInt(), 0);
    // The flag is turned back on behind the tab's back, so the off seen by the next tab can only
    // come from the file.
    CComVariant::setConvertUtcToLocal(true);
    {
        C_UiTabStaticPulvoConfigUser_Gui again;
        EXPECT_FALSE(CComVariant::getConvertUtcToLocal());
        EXPECT_FALSE(userBox(again)->isChecked());
    }
    // The first tab's box is still unchecked, so this second click turns the conversion on again.
    clickBox(userBox(tab));
    EXPECT_TRUE(CComVariant::getConvertUtcToLocal());
    EXPECT_EQ(stored("PulvoUserSettings", "--ConvertUtcToLocal").toInt(), 1);
    // Language changes do not reach the tab.
    testTextsSet("TOOL_PULVO_CONFIG_CHECKBOX_TIMECONVERSION", "Ortszeit");
    EXPECT_EQ(userBox(tab)->text(), "Local time");
}

TEST_F(ConfigurationTabs, UserSwitchChangesTheEventLogStampsAtOnce)
{
    const QByteArray zone = qgetenv("TZ");
    // In a POSIX zone text the sign is reversed: CET-1 lies one hour ahead of UTC, with no summer
    // time. The event's 86400 seconds are 1970-01-02 00:00:00 UTC, hence 01:00:00 local time.
    qputenv("TZ", "CET-1");
    // Makes the C library take over the changed TZ variable.
    tzset();
    testTextsSetDevMsg(30002, "Power on");
    C_UiTabStaticPulvoConfigUser_Gui user;
    C_UiTabStaticEventLog events;
    CComEventList list;
    list.addEvent(tabFakeEvent(30002, 86400));
    // Looks up the view, model and first cell anew on each call, so it reads what the latest fill
    // put there.
    auto firstStamp = [&events] {
        return events.findChild<QTableView*>("m_pTableView")->model()->index(0, 0).data().toString();
    };
    user.show();
    events.slotShowEvents(list);
    EXPECT_EQ(firstStamp(), "1970-01-02 01:00:00");
    clickBox(userBox(user));
    // The list is shown again after each click, so that the stamps checked are written under the
    // new setting.
    events.slotShowEvents(list);
    EXPECT_EQ(firstStamp(), "1970-01-02 00:00:00 UTC");
    clickBox(userBox(user));
    events.slotShowEvents(list);
    EXPECT_EQ(firstStamp(), "1970-01-02 01:00:00");
    qputenv("TZ", zone);
    tzset();
}

// The switches that are on when nothing is stored; the other ten of the tab's fourteen are off.
const char* const kOnByDefault[] = {"--ShowDebug_Info", "--ShowDebug_Warn", "--ShowDebug_Err",
                                    "--ShowDebug_DemoBknd"};

// An exact match of the whole key, dashes included. The test below uses it for the flag, the box
// and the stored text alike.
bool onByDefault(const QString& key)
{
    for (const char* on : kOnByDefault)
        if (key == QLatin1String(on))
            return true;
    return false;
}

TEST_F(ConfigurationTabs, DeveloperTabOnAFreshStateIniStoresEveryDefault)
{
    C_UiTabStaticPulvoConfigDevel_Gui tab;
    EXPECT_EQ(tab.getTitle(), "Developer");
    const QList<S_DebugConfigEntry*>& entries = tab.getEntries();
    // Stops the test on a wrong count, because the loop below indexes expectedOrder by entry.
    ASSERT_EQ(entries.size(), 14);
    const QStringList expectedOrder = {
        "--ShowDebug_Info",     "--ShowDebug_Warn",    "--ShowDebug_Err",        "--ShowDebug_App",
        "--ShowDebug_Gui",      "--ShowDebug_Xml",     "--ShowDebug_DataVisu",   "--ShowDebug_Asip",
        "--ShowDebug_DemoBknd", "--ShowDebug_ComTrace", "--ShowDebug_Script",    "--ShowDebug_FcnEntryExit",
        "--DisableDebug_FcnEntryExitBeforeStartup", "--ShowDebug_GuiWidgetInfo"};
    auto* grid = tab.findChild<QGridLayout*>("m_pLayoutGridChboxGroup");
    ASSERT_NE(grid, nullptr);
    // Grid row expected for the next box that follows the naming rule. Entries 0 to 10 take rows 2
    // to 12; 11 and 12 are skipped without advancing it, so entry 13 is expected in row 13.
    int createdRow = 2;
    for (int i = 0; i < entries.size(); ++i) {
        const S_DebugConfigEntry* entry = entries.at(i);
        EXPECT_EQ(entry->key, expectedOrder.at(i));
        EXPECT_EQ(entry->flag->load(), onByDefault(entry->key)) << entry->key.toStdString();
        EXPECT_EQ(entry->checkBox->isChecked(), onByDefault(entry->key));
        // Making the tab writes a missing key with its default, as the text "true" or "false".
        EXPECT_EQ(stored("SpecialTabs", entry->key).toString(), onByDefault(entry->key) ? "true" : "false");
        // the look is prepared before the tab creates its boxes
        EXPECT_EQ(entry->checkBox->property("QLabelTextWhite").toBool(), i == 11 || i == 12);
        EXPECT_FALSE(entry->checkBox->accessibleName().isEmpty());
        // The two entry/exit boxes have names and texts of their own, two of which are checked
        // after the loop; the rules below do not hold for them.
        if (i == 11 || i == 12)
            continue;
        EXPECT_EQ(entry->checkBox->objectName(), "m_pCheckBox" + entry->key);
        // remove() changes the string it is called on, so it works on a copy of the key.
        EXPECT_EQ(entry->checkBox->text(), QString(entry->key).remove("--"));
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(grid->indexOf(entry->checkBox), &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(row, createdRow++);
        EXPECT_EQ(columnSpan, 2);
    }
    EXPECT_EQ(entries.at(11)->checkBox->objectName(), "m_pCheckBoxEnblDbgFcnEntryExit");
    EXPECT_EQ(entries.at(11)->checkBox->text(), "Function entry/exit");
    EXPECT_EQ(entries.at(12)->checkBox->text(), "Disable before startup");
}

TEST_F(ConfigurationTabs, DeveloperSwitchesStoredReadBackAndHonouredByTheDebugWriter)
{
    // Each of the two stored values is the opposite of its default, and Warn is left out to show
    // that a missing key still gets its default, on.
    writeIni("[SpecialTabs]\n--ShowDebug_Info=false\n--ShowDebug_GuiWidgetInfo=true\n");
    {
        C_UiTabStaticPulvoConfigDevel_Gui tab;
        EXPECT_FALSE(isAppDebugSwitchOn(E_AppDebugSwitch::Info));
        EXPECT_TRUE(isAppDebugSwitchOn(E_AppDebugSwitch::GuiWidgetInfo));
        EXPECT_TRUE(isAppDebugSwitchOn(E_AppDebugSwitch::Warn));
        EXPECT_EQ(stored("SpecialTabs", "--ShowDebug_Info").toString(), "false");

        // The debug writer drops what the switches turn off.
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_TRUE(out && err);
        CAppDebugWriter::setConsoleStreams(out, err);
        // The Info switch governs debug messages and the Warn switch warnings, so with Info off
        // and Warn on only the second line may come through.
        CAppDebugWriter::writeMessage(QtDebugMsg, "hidden debug line");
        CAppDebugWriter::writeMessage(QtWarningMsg, "shown warning line");
        tab.show();
        auto* warn = tab.findChild<QCheckBox*>("m_pCheckBox--ShowDebug_Warn");
        auto* info = tab.findChild<QCheckBox*>("m_pCheckBox--ShowDebug_Info");
        // Each click flips one switch: Warn goes off and Info goes on, so the next two messages
        // swap their fates.
        clickBox(warn);
        clickBox(info);
        EXPECT_FALSE(isAppDebugSwitchOn(E_AppDebugSwitch::Warn));
        EXPECT_TRUE(isAppDebugSwitchOn(E_AppDebugSwitch::Info));
        CAppDebugWriter::writeMessage(QtWarningMsg, "hidden warning line");
        CAppDebugWriter::writeMessage(QtDebugMsg, "shown debug line");
        // The writer lets go of the two files before contents() closes them; a later message would
        // otherwise go to a closed stream.
        CAppDebugWriter::setConsoleStreams(nullptr, nullptr);
        // Reads a stream from its start and then closes it, so it can be called only once per
        // file. Lines longer than 255 characters arrive in pieces and are joined again.
        auto contents = [](std::FILE* file) {
            std::rewind(file);
            QByteArray text;
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, file))
                text += buffer;
            std::fclose(file);
            return text;
        };
        const QByteArray errText = contents(err);
        const QByteArray outText = contents(out);
        // Both dropped messages begin with "hidden", so one word covers them in either stream.
        EXPECT_FALSE(outText.contains("hidden"));
        EXPECT_FALSE(errText.contains("hidden"));
        EXPECT_TRUE(errText.contains("Warning: shown warning line"));
        EXPECT_TRUE(outText.contains("Debug: shown debug line"));

        EXPECT_EQ(stored("SpecialTabs", "--ShowDebug_Warn").toString(), "false");
        EXPECT_EQ(stored("SpecialTabs", "--ShowDebug_Info").toString(), "true");
    }
    // A restart: the switches come back from the file.
    resetAppDebugSwitches();
    // The switches were reset to their defaults just before. Warn off and GuiWidgetInfo on differ
    // from those defaults, so they must have been read from the file.
    C_UiTabStaticPulvoConfigDevel_Gui again;
    EXPECT_FALSE(isAppDebugSwitchOn(E_AppDebugSwitch::Warn));
    EXPECT_TRUE(isAppDebugSwitchOn(E_AppDebugSwitch::Info));
    EXPECT_TRUE(isAppDebugSwitchOn(E_AppDebugSwitch::GuiWidgetInfo));
}

// Bad settings: what the tabs make of them, what is reported and that no
// stored setting is lost.
struct BadCase {
    const char* name;
    // sets the folder up; answers false when the case cannot be made here
    bool (*prepare)();
    // The three flags are the states expected right after both tabs are made, before any click.
    bool userConverts;
    bool infoOn;
    bool warnOn;
    int reports; // settings failures reported at construction and one click each
};

// Nothing to do: the loop has already removed the file.
bool prepareMissing()
{
    return true;
}

bool prepareUnreadable()
{
    // root reads every file: a folder of that name can be neither read nor written
    return QDir().mkdir(kIni);
}

bool prepareUnwritable()
{
    // Permission bits do not stop root from writing, so the case cannot be made there and is
    // skipped.
    if (geteuid() == 0)
        return false;
    // Both stored values are off, unlike the defaults, which shows that a file that cannot be
    // written is still read.
    writeIni("[PulvoUserSettings]\n--ConvertUtcToLocal=0\n[SpecialTabs]\n--ShowDebug_Info=false\n");
    return QFile::setPermissions(kIni, QFile::ReadOwner);
}

// Texts that are neither a plain number nor true or false, an empty value, and a further key that
// has to survive the tabs' writing.
bool prepareOddValues()
{
    writeIni("[PulvoUserSettings]\n--ConvertUtcToLocal=yes\n[SpecialTabs]\n--ShowDebug_Info=abc\n"
             "--ShowDebug_Warn=\n--ConfigDevel=true\n");
    return true;
}

TEST_F(ConfigurationTabs, BadSettingsFilesAndValues)
{
    // The folder in place of the file gives 4 reports: two for making the tabs and two for the
    // clicks. The read-only file gives 3, since loading the user tab writes nothing while the
    // developer tab has missing defaults to store.
    const std::vector<BadCase> cases = {
        {"missing", prepareMissing, true, true, true, 0},
        {"unreadable", prepareUnreadable, true, true, true, 4},
        {"unwritable", prepareUnwritable, false, false, true, 3},
        // a text that is no number is 0 for the user switch; a developer
        // switch is on unless empty, "0" or "false"
        {"odd values", prepareOddValues, false, true, false, 0},
    };
    for (const BadCase& c : cases) {
        // SetUp runs once for the whole table, so each row needs its own fresh start.
        removeIni();
        resetAppDebugSwitches();
        CComVariant::setConvertUtcToLocal(true);
        if (!c.prepare())
            continue;
        const QByteArray before = iniText();
        // Made before the tabs, so that it also catches what they report during construction.
        TabReportRecorder reports;
        {
            C_UiTabStaticPulvoConfigUser_Gui user;
            C_UiTabStaticPulvoConfigDevel_Gui devel;
            EXPECT_EQ(CComVariant::getConvertUtcToLocal(), c.userConverts) << c.name;
            EXPECT_EQ(isAppDebugSwitchOn(E_AppDebugSwitch::Info), c.infoOn) << c.name;
            EXPECT_EQ(isAppDebugSwitchOn(E_AppDebugSwitch::Warn), c.warnOn) << c.name;
            user.show();
            devel.show();
            clickBox(userBox(user));
            // The click must take effect even when the choice cannot be stored.
            EXPECT_EQ(CComVariant::getConvertUtcToLocal(), !c.userConverts) << c.name << ": applied in memory";
            // App is off by default and set by none of the cases, so one click turns it on in
            // every row.
            auto* app = devel.findChild<QCheckBox*>("m_pCheckBox--ShowDebug_App");
            clickBox(app);
            EXPECT_TRUE(isAppDebugSwitchOn(E_AppDebugSwitch::App)) << c.name;
        }
        // Events still queued are delivered before the reports are counted.
        QCoreApplication::processEvents();
        const int failures = reports.count(TOOL_ERROR_SETTINGS_ACCESS) + reports.count(TOOL_ERROR_SETTINGS_FORMAT);
        EXPECT_EQ(failures, c.reports) << c.name;
        if (c.reports > 0) {
            // For the read-only file this compares the real text; for the folder both sides are
            // empty.
            EXPECT_EQ(iniText(), before) << c.name << ": nothing lost";
        } else if (QString(c.name) == "odd values") {
            EXPECT_EQ(stored("SpecialTabs", "--ConfigDevel").toString(), "true") << "other keys stay";
            EXPECT_EQ(stored("SpecialTabs", "--ShowDebug_App").toString(), "true");
        }
    }
}

} // namespace
