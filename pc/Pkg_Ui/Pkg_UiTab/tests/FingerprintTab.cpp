// The fingerprint tab against a fake management that answers inside the
// request's emit, as the main window wires the real one: a master file made
// from the shipped template passes its check and a comparison with the same
// device; a changed value fails on its row alone; verdicts follow the
// table of states; the report matches its golden file; texts follow the
// language; and bad files, answers and targets are refused without losing
// an approved master.
#include "Pkg_Description/CAppXmlCrcGenerator.h"
#include "Pkg_Description/CAppXmlErrorBox.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticFingerprint_Gui.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/FingerprintMasterFile.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/FingerprintReport.h"
#include "Source_App/CAppManagement.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "fakes/FingerprintFakeManagement.h"
#include "fakes/TabReportRecorder.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/TestTextCatalog.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Runs the fingerprint tab through creating a master file, comparing it with a device and saving a
// report, with constant time, dialogs and device values. createMaster fills the template with the
// fake device's values, using request tags 4 and 5; compareWith reads the file back, checks its
// code and requests the same parameters with tags 1 and 2. A test therefore creates the master
// first and changes the device afterwards. The dialog, box and clock hooks, the connected device
// and the texts are shared by the process, so the fixture sets them before each test and puts them
// back after it.
const QDateTime kNow(QDate(2024, 3, 5), QTime(10, 20));

QByteArray readAll(const QString& path)
{
    // A file that cannot be opened gives an empty array, the same as an empty file, so callers
    // that need the content check for that.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    // The parent folder is created first, because opening a file for writing does not create it.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A short write counts as a failure, not only a failed open.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Writes the integrity code of a fingerprint file.
void stamp(const QString& path)
{
    // After an edit this makes the code fit again, so a test gets past the authenticity check and
    // reaches the checks behind it. The key and the checksum are outputs nobody needs here; the
    // write option puts the code into the file.
    QString key;
    quint16 checksum = 0;
    int options = CAppXmlCrcGenerator::kOptionWrite;
    CAppXmlCrcGenerator::generateCrc(path, QLatin1String(FINGERPRINT_SCOPE_ELEMENT), key, checksum, options);
}

void setTexts(const QString& suffix = QString())
{
    // Starting from an empty catalogue lets a second call with another suffix act as a change of
    // language.
    testTextsClear();
    const char* keys[][2] = {
        {"TOOL_FINGERPRINT_TAB_TITLE", "Fingerprint"},
        {"TOOL_FINGERPRINT_LABEL_RESULT_PASSED", "PASSED"},
        {"TOOL_FINGERPRINT_LABEL_RESULT_FAILED", "FAILED"},
        {"TOOL_FINGERPRINT_LABEL_SERVICE_PARAMS", "Service parameters"},
        {"TOOL_FINGERPRINT_LABEL_USER_PARAMS", "User parameters"},
        {"TOOL_FINGERPRINT_FAILURE_TYPE", "Kind"},
        {"TOOL_FINGERPRINT_FAILURE_DESCRIPTION", "Failure"},
        {"TOOL_FINGERPRINT_PARAM_ID", "Id"},
        {"TOOL_FINGERPRINT_PARAM_DESCRIPTION", "Parameter"},
        {"TOOL_FINGERPRINT_EXPECTED_VALUE", "Master value"},
        {"TOOL_FINGERPRINT_ACTUAL_VALUE", "Device value"},
        {"TOOL_FINGERPRINT_FAILURE_MISMATCH", "Value differs"},
        {"TOOL_FINGERPRINT_BTN_COMPARE", "Compare"},
        {"TOOL_FINGERPRINT_BTN_BROWSE", "Browse"},
        {"TOOL_FINGERPRINT_BTN_SAVE_RESULTS", "Save results"},
        {"TOOL_FINGERPRINT_BTN_CREATE_MASTER_FILE", "Create master file"},
        {"TOOL_FINGERPRINT_LABEL_RESULT", "Result"},
        {"TOOL_FINGERPRINT_LABEL_SELECTED_FILE", "Master file"},
        {"TOOL_FINGERPRINT_DEVICE_INFO", "Device"},
        {"TOOL_FINGERPRINT_DEVICE_TYPE", "Device type"},
        {"TOOL_FINGERPRINT_INTEGRATION_LEVEL", "Integration level"},
        {"TOOL_ERROR_FILE_WRITE_SUCCESSFUL", "File written"},
    };
    // The suffix goes onto every text, so \"Compare\" becomes \"Compare (de)\" and a text that was
    // not read again stands out.
    for (const auto& key : keys)
        testTextsSet(key[0], QString::fromUtf8(key[1]) + suffix);
}

// Holds the tab, the fake management and what the replaced dialogs were asked. Tests script the
// dialogs through answers and read proposed, filters and boxes afterwards.
class FingerprintTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setTexts();
        m_folder = QDir::currentPath() + QStringLiteral("/fingerprint-data");
        // Clears what an aborted run may have left, so no test finds an old master file.
        QDir(m_folder).removeRecursively();
        // Tests edit and even delete the template, so they work on a copy in their own folder and
        // the shipped one stays as it is.
        ASSERT_TRUE(writeAll(templatePath(), readAll(QStringLiteral(KM_PC_DATA_DIR "/Fingerprint/FP_Master_Template.fsd"))));
        CComDeviceInfo device;
        device.devType = 2;
        device.il = 4;
        // The space and the slash are there on purpose: proposed file names must drop them and
        // give RF123.
        device.description = QStringLiteral("RF 12/3");
        device.swVersionText = QStringLiteral("11.8.3");
        // Master files take the device identity from this shared value; the tab itself is built
        // with an empty device info.
        CAppManagement::s_connectedDeviceInfo = device;
        // Each setter returns the hook it replaces, kept for TearDown. The replacements hold a
        // pointer to this fixture and must not outlive it.
        m_previousChooser = C_UiTabStaticFingerprint::setFileChooser(
            [this](int kind, QWidget*, const QString&, const QString& start, const QString& filter) {
                proposed.append(start);
                filters.append(filter);
                // A kind without an entry gives an empty string, which the tab takes as a
                // cancelled dialog.
                return answers.value(kind);
            });
        m_previousBox = C_UiTabStaticFingerprint::setInformationBox(
            [this](QWidget*, const CGuiMessage& message) { boxes.append(message.getDetails().join(QString())); });
        m_previousClock = C_UiTabStaticFingerprint::setClock([] { return kNow; });
        m_previousPresenter = CAppXmlErrorBox::setPresenter([this](const QString&, const QString&) { ++xmlBoxes; });
        tab = std::make_unique<C_UiTabStaticFingerprint>(nullptr, CComDeviceInfo());
        tab->setDataFolder(m_folder);
        management.connectTab(tab.get());
        // 105, 15, 6 and 5126 are in the template's service list, in that order; 5100 and 562 are
        // in its user list. Tests pick the id to change by the list they want to fail.
        management.set(105, CComVariant(qint32(2), CComVariant::sint32));
        management.set(15, CComVariant(quint32(0), CComVariant::uint32));
        management.set(6, CComVariant(QStringLiteral("build 42"), CComVariant::vector));
        management.set(5126, CComVariant(quint32(1), CComVariant::uint8));
        management.set(5100, CComVariant(quint32(120), CComVariant::uint16));
        management.set(562, CComVariant(quint32(1000), CComVariant::uint32));
    }
    void TearDown() override
    {
        // The tab goes first, while the hooks it may still call are in place.
        tab.reset();
        C_UiTabStaticFingerprint::setFileChooser(m_previousChooser);
        C_UiTabStaticFingerprint::setInformationBox(m_previousBox);
        C_UiTabStaticFingerprint::setClock(m_previousClock);
        CAppXmlErrorBox::setPresenter(m_previousPresenter);
        // Back to an empty device, so that later tests in the same process do not inherit this
        // one.
        CAppManagement::s_connectedDeviceInfo = CComDeviceInfo();
        QDir(m_folder).removeRecursively();
        testTextsClear();
    }

    QString templatePath() const { return m_folder + QStringLiteral("/Fingerprint/FP_Master_Template.fsd"); }
    QString path(const QString& name) const { return m_folder + '/' + name; }

    template <typename T>
    T* child(const char* name) const
    {
        // Gives null when the name or the type does not fit, so names in the tests must match the
        // page's object names exactly.
        return tab->findChild<T*>(QLatin1String(name));
    }
    // Uses isHidden because most tests never show the tab: isVisible would then be false for every
    // child, hidden or not.
    bool shown(const char* name) const { return !child<QWidget>(name)->isHidden(); }
    QString verdict() const { return child<QLabel>("m_pLabelResultColored")->text(); }
    QStringList rowIds(const char* table) const
    {
        QStringList ids;
        QAbstractItemModel* model = child<QTableView>(table)->model();
        // Column 2 holds the id. Cells are padded with leading blanks, which trimmed takes off so
        // that tests can compare bare numbers.
        for (int row = 0; row < model->rowCount(); ++row)
            ids << model->index(row, 2).data().toString().trimmed();
        return ids;
    }

    // Creates a master file through the save dialog's follow-up.
    void createMaster(const QString& target)
    {
        // The answer must be set before the dialog opens, since the replaced chooser reads it
        // during the call.
        answers[C_UiTabStaticFingerprint::e_dk_saveMasterFile] = target;
        tab->openFileDialog(C_UiTabStaticFingerprint::e_dk_saveMasterFile);
    }
    void compareWith(const QString& master)
    {
        // Goes the user's way, path first and then a real click, so the button's connection is
        // tested too.
        child<QLineEdit>("m_pLineEditFilePath")->setText(master);
        QTest::mouseClick(child<QPushButton>("m_pButtonCompare"), Qt::LeftButton);
    }

    TabReportRecorder reports;
    FingerprintFakeManagement management;
    std::unique_ptr<C_UiTabStaticFingerprint> tab;
    QMap<int, QString> answers;
    QStringList proposed;
    QStringList filters;
    QStringList boxes;
    int xmlBoxes = 0;
    QString m_folder;

private:
    C_UiTabStaticFingerprint::FileChooser m_previousChooser;
    C_UiTabStaticFingerprint::InformationBox m_previousBox;
    C_UiTabStaticFingerprint::Clock m_previousClock;
    CAppXmlErrorBox::Presenter m_previousPresenter;
};

} // namespace

TEST_F(FingerprintTabTest, PageAfterConstruction)
{
    EXPECT_EQ(tab->getTitle(), "Fingerprint");
    EXPECT_EQ(tab->getDescription(), "Fingerprint");
    EXPECT_EQ(tab->getTabKind(), C_UiTab::e_tk_Other);
    for (const char* hidden : {"m_pTableViewServiceParameters", "m_pTableViewUserParameters", "m_pLabelServiceParams",
                               "m_pLabelUserParams", "m_pLabelResult", "m_pLabelResultColored"})
        EXPECT_FALSE(shown(hidden)) << hidden;
    EXPECT_FALSE(child<QPushButton>("m_pButtonSaveResults")->isEnabled());
    for (QWidget* widget : tab->findChildren<QWidget*>()) {
        // Only widgets a user can operate need an accessible name; frames and labels are left out.
        if (qobject_cast<QPushButton*>(widget) || qobject_cast<QLineEdit*>(widget) || qobject_cast<QTableView*>(widget))
            EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
    }
    EXPECT_EQ(tab->columnTitles(),
              QStringList({"Kind", "Failure", "Id", "Parameter", "Master value", "Device value"}));
    // The device table is exactly as wide as its header and its column: no
    // empty strip at its right.
    auto* info = child<QTableView>("m_pTableViewDeviceInfo");
    // Widths are settled only once the widget is shown and its pending layout events have run, so
    // both must come before the comparison.
    tab->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(info->viewport()->width(), info->horizontalHeader()->length());
}

TEST_F(FingerprintTabTest, MasterFromTheTemplatePassesItsCheckAndTheComparison)
{
    const QString master = path("approved.fsd");
    createMaster(master);
    // One box with the full path is the sign that the file was saved. If it fails, the number of
    // reports is printed as a first hint.
    ASSERT_EQ(boxes, QStringList({"File saved as " + master})) << reports.reports.size();
    // no file chosen yet: the run folder, not the root of the file system
    EXPECT_EQ(proposed.value(0), QDir::currentPath() + "/RF123_IL4_2024-03-05");
    // The name dialog and its filter are recorded by the same call, so equal positions in both
    // lists belong to one dialog.
    EXPECT_EQ(filters.value(0), "FSD files (*.fsd)");
    EXPECT_TRUE(tab->checkAuthCode(master, C_UiTabStaticFingerprint::kAuthCodeMatches));
    // Creation asks for the service list with tag 4 and then for the user list with tag 5.
    EXPECT_EQ(management.requestTags, QList<int>({4, 5}));

    const CAppSmartStorageFingerprint read = tab->readFingerprintDataFromXmlFile(master);
    // Both lists must be there before they are used below, since a file without one gives a null
    // pointer.
    ASSERT_NE(read.getServiceParameters(), nullptr);
    ASSERT_NE(read.getUserParameters(), nullptr);
    EXPECT_EQ(read.getServiceParameters()->size(), 4);
    EXPECT_EQ(read.getServiceParameters()->at(2).getValue().toText(), "build 42");
    // Numbers are written with three decimals, so the value 120 reads back as 120.000.
    EXPECT_EQ(read.getUserParameters()->at(0).getValue().toText(), "120.000");
    const QByteArray text = readAll(master);
    EXPECT_TRUE(text.contains("<Generator id=\"2\" description=\"RF 12/3\">")) << text.constData();
    EXPECT_TRUE(text.contains("<!--- Master Template generated by Pulsaro Vorir on 2024-03-05")) << text.constData();
    // A placeholder left in the file would mean that a template key had no value.
    EXPECT_FALSE(text.contains("$${"));

    // Drops tags 4 and 5 from the creation, so that only the comparison's requests are checked.
    management.requestTags.clear();
    compareWith(master);
    EXPECT_EQ(management.requestTags, QList<int>({1, 2}));
    for (QObject* requester : management.requesters)
        EXPECT_EQ(requester, tab.get());
    EXPECT_EQ(verdict(), "PASSED");
    EXPECT_TRUE(shown("m_pLabelResultColored"));
    EXPECT_FALSE(shown("m_pTableViewServiceParameters"));
    EXPECT_FALSE(shown("m_pTableViewUserParameters"));
    EXPECT_FALSE(child<QPushButton>("m_pButtonSaveResults")->isEnabled());
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(reports.reports.empty()) << reports.reports.front().details.toStdString();
}

TEST_F(FingerprintTabTest, OneChangedValueFailsOnItsRowAlone)
{
    const QString master = path("approved.fsd");
    createMaster(master);
    // The master already holds 120, so only the device side moves to 121.
    management.set(5100, CComVariant(quint32(121), CComVariant::uint16));
    compareWith(master);
    EXPECT_EQ(verdict(), "FAILED");
    EXPECT_FALSE(shown("m_pTableViewServiceParameters"));
    EXPECT_TRUE(shown("m_pTableViewUserParameters"));
    EXPECT_EQ(rowIds("m_pTableViewUserParameters"), QStringList({"5100"}));
    QAbstractItemModel* model = child<QTableView>("m_pTableViewUserParameters")->model();
    // The two leading blanks belong to the cell text; the raw cells are compared here, unlike in
    // rowIds.
    EXPECT_EQ(model->index(0, 1).data().toString(), "  Value differs");
    EXPECT_EQ(model->index(0, 4).data().toString(), "  120.000");
    EXPECT_EQ(model->index(0, 5).data().toString(), "  121.000");
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), "Parameter");
    EXPECT_TRUE(child<QPushButton>("m_pButtonSaveResults")->isEnabled());
}

// Answers come inside the request's emit: when the emit returns, the rows
// of that set are there and the answer named the tab as its requester.
TEST_F(FingerprintTabTest, RowsExistWhenTheRequestReturns)
{
    const QString master = path("approved.fsd");
    createMaster(master);
    // Parameter 105 is in the service list and now differs from the master's 2, which gives one
    // service row and no user row.
    management.set(105, CComVariant(qint32(3), CComVariant::sint32));
    QList<int> rowsAfterEmit;
    QObject probe;
    // Slots run in the order they were connected. The fixture connected the management earlier, so
    // by the time this one runs the answer has already been handled and the rows can be counted.
    QObject::connect(tab.get(), &C_UiTabStaticFingerprint::signalRequestParamValues, &probe,
                     [&](CComParamDefList, int tag) {
                         rowsAfterEmit << (tag == 1 ? tab->serviceResults().size() : tab->userResults().size());
                     });
    compareWith(master);
    // The service request comes first and leaves one row; the user request then finds no
    // difference and leaves none.
    EXPECT_EQ(rowsAfterEmit, QList<int>({1, 0}));
    EXPECT_EQ(management.requesters.last(), tab.get());
}

TEST_F(FingerprintTabTest, VerdictFollowsBothSets)
{
    const QString master = path("approved.fsd");
    createMaster(master);
    // All rows run on the same tab against the same master, so the two \"again\" rows also prove
    // that the tables and the verdict of the run before are cleared.
    const struct {
        const char* name;
        bool serviceDiffers;
        bool userDiffers;
        const char* verdict;
        bool serviceTable;
        bool userTable;
    } rows[] = {
        {"service only", true, false, "FAILED", true, false}, {"user only", false, true, "FAILED", false, true},
        {"both", true, true, "FAILED", true, true},          {"none again", false, false, "PASSED", false, false},
        {"user only again", false, true, "FAILED", false, true},
    };
    for (const auto& r : rows) {
        // Parameter 5126 steers the service list and 562 the user list. The values 1 and 1000 are
        // the ones stored in the master.
        management.set(5126, CComVariant(quint32(r.serviceDiffers ? 0 : 1), CComVariant::uint8));
        management.set(562, CComVariant(quint32(r.userDiffers ? 2000 : 1000), CComVariant::uint32));
        compareWith(master);
        EXPECT_EQ(verdict(), r.verdict) << r.name;
        EXPECT_EQ(shown("m_pTableViewServiceParameters"), r.serviceTable) << r.name;
        EXPECT_EQ(shown("m_pLabelServiceParams"), r.serviceTable) << r.name;
        EXPECT_EQ(shown("m_pTableViewUserParameters"), r.userTable) << r.name;
        // Results can be saved as soon as at least one table has a row, and not after a passed
        // comparison.
        EXPECT_EQ(child<QPushButton>("m_pButtonSaveResults")->isEnabled(), r.serviceTable || r.userTable) << r.name;
        EXPECT_EQ(rowIds("m_pTableViewServiceParameters").size(), r.serviceTable ? 1 : 0) << r.name;
    }
}

TEST_F(FingerprintTabTest, ReportMatchesItsGoldenFile)
{
    const QString master = path("approved.fsd");
    createMaster(master);
    management.set(5126, CComVariant(quint32(0), CComVariant::uint8));
    // The fake runs this on an answer before sending it. Only the first service parameter gets an
    // error, so the report must cover a failed read next to a differing value.
    management.tamper = [](CComParamValList& answer, int tag) {
        if (tag == C_UiTabStaticFingerprint::e_pc_fingerprint_service)
            answer[0].setErrorCode(0x1403);
    };
    compareWith(master);
    // One row comes from the failed read and one from 5126, which went from 1 to 0.
    ASSERT_EQ(tab->serviceResults().size(), 2);
    answers[C_UiTabStaticFingerprint::e_dk_saveResults] = path("report.txt");
    // Creating the master already left one box, which would spoil the check for the report's box.
    boxes.clear();
    QTest::mouseClick(child<QPushButton>("m_pButtonSaveResults"), Qt::LeftButton);
    // With a master chosen, the proposal lies in that file's folder and not in the run folder.
    EXPECT_EQ(proposed.last(), QFileInfo(master).absolutePath() + "/RF123_IL4_2024-03-05_fingerprint_results");
    EXPECT_EQ(filters.last(), "txt files (*.txt)");
    EXPECT_EQ(boxes, QStringList({"File saved as " + path("report.txt")}));
    const QByteArray golden = readAll(QStringLiteral(KM_TAB_TEST_ASSETS "/FingerprintReport.txt"));
    // An unreadable golden file would give an empty array, so it is ruled out before the
    // comparison.
    ASSERT_FALSE(golden.isEmpty());
    // the read's error text as the test catalogue gives it: no text of its own
    ASSERT_EQ(CMessageHandler::getErrorText(0x1403), "#!:5123");
    // Date, device and texts are all set by the fixture, which makes the whole report repeatable.
    // Decoding both sides keeps a failure readable.
    EXPECT_EQ(QString::fromUtf8(readAll(path("report.txt"))), QString::fromUtf8(golden));
}

TEST_F(FingerprintTabTest, LanguageChangeKeepsTheVerdictAndRenamesTheColumns)
{
    const QString master = path("approved.fsd");
    createMaster(master);
    management.set(562, CComVariant(quint32(7), CComVariant::uint32));
    compareWith(master);
    ASSERT_EQ(verdict(), "FAILED");
    setTexts(" (de)");
    // The page must redraw the verdict it already has; no new comparison is made here.
    tab->slotRetranslate();
    EXPECT_EQ(verdict(), "FAILED (de)");
    EXPECT_EQ(child<QPushButton>("m_pButtonCompare")->text(), "Compare (de)");
    EXPECT_EQ(child<QPushButton>("m_pButtonCompare")->accessibleName(), "Compare (de)");
    EXPECT_EQ(tab->columnTitles().value(1), "Failure (de)");
    // Back to the value in the master, so the next comparison passes.
    management.set(562, CComVariant(quint32(1000), CComVariant::uint32));
    compareWith(master);
    EXPECT_EQ(verdict(), "PASSED (de)");
    // The same check for the other verdict: a change of language must not turn a pass into a
    // failure or hide it.
    tab->slotRetranslate();
    EXPECT_EQ(verdict(), "PASSED (de)");
}

TEST_F(FingerprintTabTest, BrowseRemembersTheChosenFileOnly)
{
    answers[C_UiTabStaticFingerprint::e_dk_openMasterFile] = path("chosen.fsd");
    QTest::mouseClick(child<QPushButton>("m_pButtonFileBrowse"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>("m_pLineEditFilePath")->text(), path("chosen.fsd"));
    // A second tab starts with the same path, so the chosen file is remembered outside the single
    // tab.
    C_UiTabStaticFingerprint second(nullptr, CComDeviceInfo());
    EXPECT_EQ(second.findChild<QLineEdit*>("m_pLineEditFilePath")->text(), path("chosen.fsd"));
    // Without an entry the chooser gives an empty string, and the path shown must survive that.
    answers.clear(); // cancelled: nothing changes
    QTest::mouseClick(child<QPushButton>("m_pButtonFileBrowse"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>("m_pLineEditFilePath")->text(), path("chosen.fsd"));
}

// Bad files, answers and targets: each refused with its code, nothing half
// written, the approved master left as it was.
TEST_F(FingerprintTabTest, BadInputIsRefusedAndTheApprovedMasterStays)
{
    const QString master = path("approved.fsd");
    createMaster(master);
    // These bytes are compared with the file on disk after each row, which proves that no refused
    // action touched the approved master.
    const QByteArray approved = readAll(master);
    ASSERT_TRUE(tab->checkAuthCode(master, C_UiTabStaticFingerprint::kAuthCodeMatches));
    const QByteArray shippedTemplate = readAll(templatePath());
    // Copies of the device values and the identity, put back before each row because rows change
    // them.
    const QMap<int, CComParamVal> device = management.device;
    const CComDeviceInfo identity = CAppManagement::s_connectedDeviceInfo;
    const QString other = path("other.fsd");

    // A variant of the approved master or the template, stamped or not.
    const auto variant = [&](const QString& target, QByteArray text, bool stamped) {
        // In a lambda a failed ASSERT leaves only the lambda; the row then goes on and fails at
        // its own checks.
        ASSERT_TRUE(writeAll(target, text));
        // An unstamped edit keeps the old code and must be caught by the authenticity check. A
        // stamped one passes that check and tests what comes behind it.
        if (stamped)
            stamp(target);
    };
    // The text is taken by value, so the caller's bytes stay unchanged. Every occurrence is
    // replaced, not just the first.
    const auto edited = [&](QByteArray text, const char* from, const char* to) { return text.replace(from, to); };
    const auto withoutLines = [](QByteArray text, const char* containing) {
        QList<QByteArray> kept;
        // Works on whole lines, so whatever shares a line with the searched text goes too.
        for (const QByteArray& line : text.split('\n')) {
            if (!line.contains(containing))
                kept << line;
        }
        return kept.join('\n');
    };
    const auto create = [&] { createMaster(master); };
    const auto createOther = [&] { createMaster(other); };
    const auto compare = [&] { compareWith(other); };
    // True when a file was turned down before the device was asked for anything.
    const auto noRequest = [&] { return management.requestTags.isEmpty(); };
    const auto serviceGeneral = [&] {
        // A refused service answer shows as a single row with an empty id and a general text, and
        // the verdict is a failure rather than a partial result.
        return rowIds("m_pTableViewServiceParameters") == QStringList({""}) &&
               child<QTableView>("m_pTableViewServiceParameters")->model()->index(0, 1).data().toString() ==
                   "General error when accessing parameters" &&
               verdict() == "FAILED";
    };
    const auto nothingShown = [&] { return !shown("m_pLabelResultColored") && !shown("m_pTableViewServiceParameters"); };
    const auto noBox = [&] { return boxes.isEmpty(); };
    const auto masterRead = [&](const QString& file, int list, int row) {
        const CAppSmartStorageFingerprint read = tab->readFingerprintDataFromXmlFile(file);
        // List 0 is the service list and any other number the user list. A missing list gives an
        // empty string, so the comparison fails without a crash.
        const CComParamValList* values = list == 0 ? read.getServiceParameters() : read.getUserParameters();
        return values ? values->at(row).getValue().toText() : QString();
    };

    // One case. prepare sets up files and device, act does the step under test, and holds is asked
    // last. Reports and request tags are cleared between prepare and act, so only what act causes
    // is counted.
    struct Row {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> act;
        int code; // report expected, 0 for none
        std::function<bool()> holds;
        // Just the comparison during a running transfer expects two reports; the other rows keep
        // the default of one.
        int times = 1; // reports of the code
    };
    const Row rows[] = {
        {"wrong authCode", [&] { variant(other, edited(approved, "authCode=\"", "authCode=\"1"), false); }, compare,
         TOOL_ERROR_XML_FILE_NOT_AUTHENTIC, [&] { return noRequest() && nothingShown(); }},
        {"missing authCode",
         [&] {
             QByteArray text = approved;
             const int at = text.indexOf(" authCode=\"");
             // The searched text is 11 characters long, so the hunt for the closing quote starts
             // right behind the opening one. The length covers both ends, which removes the whole
             // attribute with its leading blank.
             text.remove(at, text.indexOf('"', at + 11) - at + 1);
             variant(other, text, false);
         },
         compare, TOOL_ERROR_XML_FILE_NOT_AUTHENTIC, noRequest},
        {"missing checked lines", [&] { variant(other, withoutLines(approved, "VisuDef"), false); }, compare,
         TOOL_ERROR_XML_FILE_NOT_AUTHENTIC, noRequest},
        {"edited checked line", [&] { variant(other, edited(approved, "Value=\"120.000\"", "Value=\"121.000\""), false); },
         compare, TOOL_ERROR_XML_FILE_NOT_AUTHENTIC, noRequest},
        {"malformed XML", [&] { variant(other, edited(approved, "</UserParameters>", "</UserParameter>"), true); },
         compare, 20563, [&] { return noRequest() && xmlBoxes == 1; }},
        {"list outside the checked lines",
         [&] {
             // Moves the end of the checked lines to just behind the start of the service list,
             // leaving the parameters after it. The file is stamped afterwards, so an outdated
             // code cannot be the reason for the refusal.
             QByteArray text = withoutLines(approved, "</VisuDef>");
             text.replace("<ServiceParameters>", "<ServiceParameters>\n  <!--</VisuDef>-->");
             variant(other, text, true);
         },
         compare, TOOL_ERROR_XML_FILE_NOT_AUTHENTIC, noRequest},
        {"one list only",
         [&] {
             QByteArray text = approved;
             const int from = text.indexOf("<ServiceParameters>");
             // The length of the end tag is added so that the cut takes the tag itself as well.
             const int to = text.indexOf("</ServiceParameters>") + int(qstrlen("</ServiceParameters>"));
             text.remove(from, to - from);
             variant(other, text, true);
         },
         compare, TOOL_ERROR_GUI_UNEXPECTED_VALUE,
         [&] {
             // With no service list only the user request goes out. The user values match, so
             // their table stays hidden while the service side shows its general error.
             return management.requestTags == QList<int>({2}) && serviceGeneral() &&
                    !shown("m_pTableViewUserParameters");
         }},
        {"lists without parameters", [&] { variant(other, withoutLines(approved, "<Parameter "), true); }, compare,
         TOOL_ERROR_GUI_UNEXPECTED_VALUE, noRequest},
        {"answer one short", [&] {
             variant(other, approved, false);
             // Only tag 1 is touched, so the user list still gets a proper answer.
             management.tamper = [](CComParamValList& answer, int tag) { if (tag == 1) answer.removeLast(); };
         }, compare, TOOL_ERROR_GUI_UNEXPECTED_VALUE, serviceGeneral},
        {"answer while a transfer runs", [&] { variant(other, approved, false); management.transferRunning = true; },
         compare, TOOL_ERROR_GUI_UNEXPECTED_VALUE, serviceGeneral, 2},
        {"id missing in the answer", [&] {
             variant(other, approved, false);
             management.tamper = [](CComParamValList& answer, int tag) { if (tag == 1) answer[0].setId(9999); };
         }, compare, TOOL_ERROR_GUI_UNEXPECTED_VALUE, serviceGeneral},
        {"sub-index differs", [&] {
             // The id stays right and just the sub-index changes; matching by id alone would let
             // this pass.
             variant(other, approved, false);
             management.tamper = [](CComParamValList& answer, int tag) { if (tag == 1) answer[0].setSubId(2); };
         }, compare, TOOL_ERROR_GUI_UNEXPECTED_VALUE, serviceGeneral},
        {"type differs", [&] {
             variant(other, approved, false);
             management.tamper = [](CComParamValList& answer, int tag) {
                 // The number is still 2, as in the master, but the type is unsigned where the
                 // file says signed. Equal values of different types must not count as a match.
                 if (tag == 1) answer[0].setValue(CComVariant(quint32(2), CComVariant::uint32));
             };
         }, compare, TOOL_ERROR_GUI_UNEXPECTED_VALUE, serviceGeneral},
        {"failed read", [&] {
             variant(other, approved, false);
             // A single failed read is no broken answer: nothing is reported, and the parameter,
             // second in the list and thus 15, gets its own row.
             management.tamper = [](CComParamValList& answer, int tag) { if (tag == 1) answer[1].setErrorCode(0x1403); };
         }, compare, 0, [&] { return rowIds("m_pTableViewServiceParameters") == QStringList({"15"}); }},
        {"answer from another sender", [] {},
         [&] { emit management.signalReceivedParameterList(CComParamValList(), &management, 1); }, 0, nothingShown},
        {"unknown tag", [] {}, [&] { emit management.signalReceivedParameterList(CComParamValList(), tab.get(), 7); },
         TOOL_ERROR_GUI_UNEXPECTED_VALUE, nothingShown},
        {"empty path", [] {}, [&] { compareWith(QString()); }, TOOL_ERROR_GUI_NO_FILE_SELECTED,
         [&] { return noRequest() && nothingShown(); }},
        {"failed read while creating", [&] {
             // Tag 4 is the service request of a creation; one unreadable value is enough to stop
             // the whole file.
             management.tamper = [](CComParamValList& answer, int tag) { if (tag == 4) answer[0].setErrorCode(0x1403); };
         }, create, TOOL_ERROR_GUI_UNEXPECTED_VALUE, noBox},
        {"empty service answer while creating", [&] { management.transferRunning = true; }, create,
         TOOL_ERROR_GUI_UNEXPECTED_VALUE, noBox},
        {"missing template", [&] { QFile::remove(templatePath()); }, create, TOOL_ERROR_XML_FILE_NOT_AUTHENTIC, noBox},
        {"edited template", [&] { variant(templatePath(), edited(shippedTemplate, "id=\"105\"", "id=\"106\""), false); },
         create, TOOL_ERROR_XML_FILE_NOT_AUTHENTIC, noBox},
        {"template with one list", [&] {
             // The template is cut and stamped again, so it passes as authentic and is turned down
             // for its missing user list.
             QByteArray text = shippedTemplate;
             const int from = text.indexOf("<UserParameters>");
             const int to = text.indexOf("</UserParameters>") + int(qstrlen("</UserParameters>"));
             text.remove(from, to - from);
             variant(templatePath(), text, true);
         }, create, TOOL_ERROR_GUI_UNEXPECTED_VALUE, noBox},
        {"unknown placeholder", [&] {
             // The key has no value, so creation must stop. The check also looks for other names
             // beginning with the target's, which a leftover partial file would have.
             variant(templatePath(), edited(shippedTemplate, "software $${SW_VERSION}", "software $${NOPE}"), true);
         }, createOther, TOOL_ERROR_GUI_UNEXPECTED_VALUE, [&] { return noBox() && !QFileInfo::exists(other) &&
                QDir(QFileInfo(other).path()).entryList({"other.fsd*"}).isEmpty(); }},
        {"adjacent placeholders", [&] {
             // Device type 2 and integration level 4 stand side by side and must give 24, with
             // nothing between them or lost.
             variant(templatePath(), edited(shippedTemplate, "software $${SW_VERSION}", "pair $${DEVICE_TYPE}$${SW_INTEGRATION_LEVEL}"), true);
         }, createOther, 0, [&] { return readAll(other).contains("pair 24 -->"); }},
        {"self-referencing value", [&] { management.set(6, CComVariant(QStringLiteral("$${PARAM_VALUE_6_1}"), CComVariant::vector)); },
         createOther, 0, [&] { return masterRead(other, 0, 2) == "$${PARAM_VALUE_6_1}" && readAll(other).count("$${") == 1; }},
        {"XML special characters in device texts", [&] {
             // All the characters that XML treats specially appear here. In the file they must be
             // escaped, and reading the file back must return the plain text.
             management.set(6, CComVariant(QStringLiteral("<b> & \"q\" 'a'"), CComVariant::vector));
             CAppManagement::s_connectedDeviceInfo.description = QStringLiteral("R&D <\"x\">");
         }, createOther, 0, [&] {
             return masterRead(other, 0, 2) == "<b> & \"q\" 'a'" &&
                    readAll(other).contains("description=\"R&amp;D &lt;&quot;x&quot;&gt;\"");
         }},
        {"already matching code",
         [&] {
             // no placeholder left inside the checked lines: the copied code fits
             const QString text = QString::fromUtf8(shippedTemplate)
                                      .replace(QRegularExpression(QStringLiteral("\\$\\$\\{[^}]+\\}")), "1");
             // With every placeholder turned into 1 before stamping, filling in the template
             // changes nothing in the checked lines. The code it brings along already fits, and
             // creation must accept that as success.
             variant(templatePath(), text.toUtf8(), true);
         },
         createOther, 0, [&] { return boxes.size() == 1 && tab->checkAuthCode(other, 0); }},
        {"unremovable target", [&] { QDir().mkpath(other + "/inside"); }, createOther, TOOL_ERROR_FILE_RENAME_ERROR,
         [&] { const bool kept = QFileInfo(other + "/inside").isDir(); QDir(other).removeRecursively(); return kept && noBox(); }},
        {"symbol-only description", [&] { CAppManagement::s_connectedDeviceInfo.description = QStringLiteral("/// -- !"); },
         [&] { tab->openFileDialog(C_UiTabStaticFingerprint::e_dk_saveMasterFile); }, 0,
         [&] { return proposed.last().endsWith("/_IL4_2024-03-05"); }},
        {"unwritable report", [] {},
         [&] {
             // The parent folder does not exist, and saving a report must not create it but report
             // the failed open.
             answers[C_UiTabStaticFingerprint::e_dk_saveResults] = path("no-such-folder/report.txt");
             tab->openFileDialog(C_UiTabStaticFingerprint::e_dk_saveResults);
         },
         TOOL_ERROR_FILE_OPEN_ERROR, noBox},
    };
    // The rows share only the fixture and the approved master; everything else is reset at the top
    // of the loop, so one row cannot influence the next.
    for (const Row& row : rows) {
        // each row on a fresh tab, device and template
        tab = std::make_unique<C_UiTabStaticFingerprint>(nullptr, CComDeviceInfo());
        tab->setDataFolder(m_folder);
        management.connectTab(tab.get());
        management.device = device;
        management.tamper = nullptr;
        management.transferRunning = false;
        CAppManagement::s_connectedDeviceInfo = identity;
        // Some rows edit or delete the template, so it is written anew each time.
        ASSERT_TRUE(writeAll(templatePath(), shippedTemplate));
        QFile::remove(other);
        answers.clear();
        boxes.clear();
        xmlBoxes = 0;
        // The order matters: prepare may cause reports or requests of its own, which the two
        // clears below remove before act runs.
        row.prepare();
        management.requestTags.clear();
        reports.reports.clear();
        row.act();
        if (row.code == 0) {
            // Code 0 asks for no report of any kind, not merely none with a certain code.
            EXPECT_TRUE(reports.reports.empty())
                << row.name << ": " << (reports.reports.empty() ? "" : reports.reports.front().details.toStdString());
        } else {
            // Counts only the expected code; the total number of reports is printed to help when
            // others came along.
            EXPECT_EQ(reports.count(row.code), row.times) << row.name << " (" << reports.reports.size() << " reports)";
        }
        EXPECT_TRUE(row.holds()) << row.name;
        // Checked after each row, so a damaged master is blamed on the case that did it.
        EXPECT_EQ(readAll(master), approved) << row.name;
    }
}

// The texts behind master files and reports, without the page.
TEST(FingerprintFileTexts, PlaceholdersFileInfoLinesAndReportSections)
{
    CComParamValList service;
    // Id 7 comes with sub-indices 1 and 2, which makes its short key ambiguous, while id 9 below
    // has one sub-index and so gets both a short and a full key.
    service.append(CComParamVal(7, 1, CComVariant(quint32(1), CComVariant::uint8), 0));
    service.append(CComParamVal(7, 2, CComVariant(quint32(2), CComVariant::uint8), 0));
    CComParamValList user;
    user.append(CComParamVal(9, 1, CComVariant(QStringLiteral("a<b"), CComVariant::vector), 0));
    // The identity is empty, so its keys must exist with empty values rather than be left out.
    const FingerprintPlaceholderTable table = fingerprintPlaceholders(FingerprintIdentity(), service, user);
    const struct {
        const char* key;
        bool present;
        const char* value;
    } keys[] = {
        {"PARAM_VALUE_7_1", true, "1.000"}, {"PARAM_VALUE_7_2", true, "2.000"},
        {"PARAM_VALUE_7", false, ""}, // two sub-indices: the bare id names neither
        {"PARAM_VALUE_9", true, "a&lt;b"},  {"PARAM_VALUE_9_1", true, "a&lt;b"},
        {"SW_DESCRIPTION", true, ""},
    };
    for (const auto& k : keys) {
        // value() gives an empty string for an unknown key too, so presence is checked separately
        // from the text.
        EXPECT_EQ(table.contains(k.key), k.present) << k.key;
        EXPECT_EQ(table.value(k.key), k.value) << k.key;
    }

    // A file-information line of L characters becomes one of L - 15 before
    // its line end, or ends right after the date when that is too short.
    const QString prefix = "<!--- Master Template generated by Pulsaro Vorir on 2024-03-05";
    // The prefix has 62 characters and the shortest line needs 3 more for its end, 65 in all.
    // Length 80 gives 80 - 15 = 65, just the minimum; 81 gives 66 and is the first to need a
    // filler. 10 is far too short and also ends at 65.
    for (const int length : {10, prefix.size() + 18, prefix.size() + 19, 120}) {
        const QString line = fingerprintFileInfoLine(length, QDate(2024, 3, 5));
        EXPECT_TRUE(line.startsWith(prefix)) << length;
        EXPECT_TRUE(line.endsWith("-->\n")) << length;
        // The line end is not part of the measured length, hence the 1 taken off.
        EXPECT_EQ(line.size() - 1, qMax(prefix.size() + 3, length - 15)) << length;
    }

    // Sections in the order of their titles; equal titles keep both.
    const QStringList titles = {"Kind", "Failure", "Id", "Parameter", "Expected", "Actual"};
    const QList<QStringList> rows = {{"  x", "  1", "  d", "  2", "  3"}};
    // \"Zervice\" sorts behind \"User\" although it is passed first, so the order must come from
    // the titles and not from the call.
    const struct {
        const char* service;
        const char* user;
        QStringList order;
    } cases[] = {
        {"Service", "User", {"*** Service", "*** User"}},
        {"Zervice", "User", {"*** User", "*** Zervice"}},
        {"Same", "Same", {"*** Same", "*** Same"}},
    };
    for (const auto& c : cases) {
        const QString report = fingerprintReportText(QDateTime(QDate(2024, 3, 5), QTime(1, 2)), FingerprintIdentity(),
                                                     titles, {{c.service, rows}, {c.user, {}}});
        // Collects just the section headings, which start with three stars and a blank, in the
        // order they appear.
        QStringList found;
        for (const QString& line : report.split('\n')) {
            if (line.startsWith("*** "))
                found << line;
        }
        EXPECT_EQ(found, c.order) << c.service;
        // The one row is in the first section passed in. It must appear once, padded to its
        // column, even when both sections bear the same title.
        EXPECT_EQ(report.count("  x             "), 1) << c.service;
        // Lines end with a bare line feed; a carriage return would break the comparison with the
        // golden file.
        EXPECT_FALSE(report.contains('\r'));
    }
}
