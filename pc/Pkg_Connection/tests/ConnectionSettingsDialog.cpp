// The connection settings dialog offscreen: the baud set and generator group
// of each protocol, the backend type of each interface and protocol, what
// reaches "state.ini" and is shown again on the next open, the device record
// (serial only), the address check that gates OK, and the bad inputs: no
// ports, stored values missing from the lists, a baud text that is no
// number, device type -1, a settings file that cannot be written.
#include "Pkg_Connection/CGuiComPortList.h"
#include "Pkg_Connection/CGuiDialogConnectionSettings.h"
#include "Source_App/CAppSettings.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include "ConnectionReportRecorder.h"
#include "ConnectionTestModel.h"
#include "testsupport/TestTextCatalog.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The lister is installed as a plain function pointer and cannot carry data, so the ports it
// returns sit in a global that a test may change before scanning again.
QStringList g_connTestPorts;
QStringList connTestPortLister() { return g_connTestPorts; }

QStringList connBoxTexts(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Gives each test an empty temporary folder as current directory, because "state.ini" is looked
// for there, and fixed texts, ports and devices. The text catalog and the port list outlive a
// test, so TearDown has to put them back.
class ConnectionSettingsDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        testTextsClear();
        for (const char* rate : {"115200", "57600", "38400", "19200", "9600"})
            testTextsSet(QStringLiteral("TOOL_CONNECTION_BAUD_RATE_") + rate, QLatin1String(rate));
        testTextsSet("TOOL_CONNECTION_PROTOCOL_TYPE_ASIP", "ASIP");
        testTextsSet("TOOL_CONNECTION_PROTOCOL_TYPE_5BYTE", "5-Byte");
        testTextsSet("TOOL_CONNECTION_PROTOCOL_TYPE_VL", "VL");
        testTextsSet("TOOL_CONNECTION_PROTOCOL_TYPE_ZR", "ZR4400");
        testTextsSet("TOOL_CONNECTION_DEFAULT_IP_ADDRESS", "192.168.100.10");
        g_connTestPorts = QStringList() << "/dev/ttyS0" << "/dev/ttyUSB1" << "/dev/pts/7";
        setComPortLister(&connTestPortLister);
        // The port list belongs to the class, not to a dialog, so it has to be scanned before the
        // first dialog is made.
        CGuiDialogConnectionSettings::scanComPorts();

        // The arguments are keys, device type, name, and versions with their levels. Pulse 14
        // gives two generator entries through its two levels, Twin 9 two equal ones through its
        // two keys. Types 8 and 21 belong to no group the tests expect to see.
        model.addDevice({"14"}, 14, "Pulse 14", {{"1.2.3", {1}}, {"1.3.0", {2}}});
        model.addDevice({"17"}, 17, "Vari 17", {{"2.0.0", {1}}});
        model.addDevice({"8"}, 8, "Asip 8", {{"3.0.0", {1}}});
        model.addDevice({"21"}, 21, "Asip 21", {{"3.1.0", {4}}});
        model.addDevice({"9", "9b"}, 9, "Twin 9", {{"1.0.0", {3}}});
    }
    void TearDown() override
    {
        setComPortLister(nullptr);
        CGuiDialogConnectionSettings::scanComPorts();
        testTextsClear();
        // Leaves the temporary folder before the fixture's members are destroyed, as the
        // destructor of folder removes it.
        QDir::setCurrent(previous);
    }

    // The devices go in before the stored settings, so the dialog already knows its generators
    // when a stored choice arrives.
    std::unique_ptr<CGuiDialogConnectionSettings> makeDialog(const CAppConnectionSettings& settings)
    {
        auto dialog = std::make_unique<CGuiDialogConnectionSettings>();
        dialog->setDeviceTypeList(model.definition());
        dialog->setConnectionSettings(settings);
        return dialog;
    }
    // Rows are 0 for the port, 1 for the baud rate, 2 for the protocol and 3 for the generator.
    // The boxes are found by object name, and the tests use the result without a null check, so
    // renaming a widget breaks them.
    static QComboBox* box(QWidget* dialog, int row)
    {
        return dialog->findChild<QComboBox*>(QStringLiteral("m_pComboBox_%1").arg(row));
    }
    static QPushButton* okButton(QWidget* dialog) { return dialog->findChild<QPushButton*>("m_pPushButtonAccept"); }
    static QRadioButton* radio(QWidget* dialog, bool ethernet)
    {
        return dialog->findChild<QRadioButton*>(ethernet ? "m_pRadioButtonEthernet" : "m_pRadioButtonSerial");
    }
    static QLineEdit* address(QWidget* dialog) { return dialog->findChild<QLineEdit*>("m_pLineEditlIpAddress"); }

    QTemporaryDir folder;
    QString previous;
    ConnectionTestModel model;
};

TEST_F(ConnectionSettingsDialog, EachProtocolOffersItsBaudSetAndGeneratorGroup)
{
    struct Case {
        int protocol;
        QStringList bauds;
        bool generatorsEnabled;
        QStringList generators;
    };
    // Protocol 0 comes last on purpose: it is the choice of a new dialog, and selecting it first
    // would be no change of index and so trigger nothing. After protocol 3 it has to bring its
    // three rates back and empty the generator box.
    const Case cases[] = {
        {1, {"9600"}, true, {"Pulse 14 - IL: 1", "Pulse 14 - IL: 2", "Twin 9 - IL: 3", "Twin 9 - IL: 3"}},
        {2, {"19200"}, true, {"Vari 17 - IL: 1"}},
        {3, {"115200", "38400"}, false, {}},
        {0, {"115200", "57600", "9600"}, false, {}},
    };
    auto dialog = makeDialog(CAppConnectionSettings());
    // After construction: the ASIP set and an empty, disabled generator box.
    EXPECT_EQ(connBoxTexts(box(dialog.get(), 1)), QStringList({"115200", "57600", "9600"}));
    EXPECT_FALSE(box(dialog.get(), 3)->isEnabled());
    EXPECT_EQ(connBoxTexts(box(dialog.get(), 0)), g_connTestPorts);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        box(dialog.get(), 2)->setCurrentIndex(c.protocol);
        EXPECT_EQ(connBoxTexts(box(dialog.get(), 1)), c.bauds);
        // A change of protocol starts at the first rate of the new set, whatever was selected
        // before.
        EXPECT_EQ(box(dialog.get(), 1)->currentIndex(), 0);
        EXPECT_EQ(box(dialog.get(), 3)->isEnabled(), c.generatorsEnabled);
        EXPECT_EQ(connBoxTexts(box(dialog.get(), 3)), c.generators);
    }
}

TEST_F(ConnectionSettingsDialog, AcceptedChoiceGivesBackendWritesStateIniAndShowsItAgain)
{
    struct Case {
        const char* name;
        bool ethernet;
        int protocol;
        int baudIndex;
        int generatorIndex;
        int backendType;
        int generatorType;
        int generatorLevel;
        int emitted;
    };
    // For the serial cases the backend type is the protocol index plus 2, so VL at index 2 gives
    // 4; Ethernet gives 6 under any shown protocol. Index 3 in the 5-byte group is the second Twin
    // 9 entry and must still lead to type 9, level 3. A generator index of -1 leaves the disabled
    // box alone.
    const Case cases[] = {
        {"asip serial 57600", false, 0, 1, -1, 2, 0, 0, 0},
        {"5-byte second entry", false, 1, 0, 1, 3, 14, 2, 1},
        {"5-byte entry of a second key", false, 1, 0, 3, 3, 9, 3, 1},
        {"vl", false, 2, 0, 0, 4, 17, 1, 1},
        {"zr4400 38400", false, 3, 1, -1, 5, 0, 0, 0},
        {"ethernet with 5-byte shown", true, 1, 0, 1, 6, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAppConnectionSettings stored;
        // This is the second port of the list, so a dialog that ignored the stored port and kept
        // the first would be noticed.
        stored.setComPort("/dev/ttyUSB1");
        auto dialog = makeDialog(stored);
        QSignalSpy records(dialog.get(), &CGuiDialogConnectionSettings::signalSetSelectedDevInfo);
        // The protocol has to be set first, since changing it refills the baud and generator boxes
        // and would undo choices made in them.
        box(dialog.get(), 2)->setCurrentIndex(c.protocol);
        box(dialog.get(), 1)->setCurrentIndex(c.baudIndex);
        if (c.generatorIndex >= 0)
            box(dialog.get(), 3)->setCurrentIndex(c.generatorIndex);
        // The generator picked above stays selected, yet the result must carry type 0 and level 0
        // and no record may be sent: the interface decides, not the box.
        if (c.ethernet) {
            radio(dialog.get(), true)->click();
            address(dialog.get())->setText("127.0.0.1");
        }
        ASSERT_TRUE(okButton(dialog.get())->isEnabled());
        okButton(dialog.get())->click();
        ASSERT_EQ(dialog->result(), QDialog::Accepted);
        // This call has to precede the read below, because it is getConnectionSettings that writes
        // "state.ini".
        const CAppConnectionSettings chosen = dialog->getConnectionSettings();
        EXPECT_EQ(chosen.getBackendType(), c.backendType);
        EXPECT_EQ(chosen.getGeneratorType(), c.generatorType);
        EXPECT_EQ(chosen.getGeneratorIntegrationLevel(), c.generatorLevel);
        EXPECT_EQ(chosen.getSelectedInterface(), c.ethernet ? 2 : 1);
        ASSERT_EQ(records.count(), c.emitted);
        if (c.emitted) {
            const CComDeviceInfo sent = records.at(0).at(0).value<CComDeviceInfo>();
            EXPECT_EQ(sent.devType, c.generatorType);
            EXPECT_EQ(sent.il, c.generatorLevel);
        }

        CAppConnectionSettings read;
        ASSERT_EQ(readInterfaceSettings(&read), TOOL_ERROR_SETTINGS_NONE);
        EXPECT_EQ(read.getBackendType(), c.backendType);
        EXPECT_EQ(read.getComPort(), QString("/dev/ttyUSB1"));
        // The second dialog is built from the file's content alone and compared with the first,
        // which is still alive. The final comparison of the whole settings also covers fields that
        // have no check of their own here.
        auto reopened = makeDialog(read);
        EXPECT_EQ(box(reopened.get(), 0)->currentText(), QString("/dev/ttyUSB1"));
        EXPECT_EQ(box(reopened.get(), 2)->currentIndex(), c.protocol);
        EXPECT_EQ(box(reopened.get(), 1)->currentText(), box(dialog.get(), 1)->currentText());
        EXPECT_EQ(box(reopened.get(), 3)->currentText(), box(dialog.get(), 3)->currentText());
        EXPECT_EQ(radio(reopened.get(), true)->isChecked(), c.ethernet);
        EXPECT_EQ(reopened->getConnectionSettings(), chosen);
    }
}

TEST_F(ConnectionSettingsDialog, StoredValuesMissingFromTheListsSelectTheFirstEntry)
{
    // None of these values can be shown: interface 0 is neither serial (1) nor Ethernet (2), the
    // port is not listed, 4800 is not in the 5-byte set, and no device has that description. Each
    // box falls back to index 0, giving 9600, and the interface comes back as 1.
    CAppConnectionSettings stored;
    stored.setSelectedInterface(0);
    stored.setComPort("/dev/ttyACM9");
    stored.setSerialProtocol(1);
    stored.setBaudRate(4800);
    stored.setGeneratorDescription("Nobody - IL: 9");
    auto dialog = makeDialog(stored);
    EXPECT_EQ(box(dialog.get(), 0)->currentIndex(), 0);
    EXPECT_EQ(box(dialog.get(), 1)->currentText(), QString("9600"));
    EXPECT_EQ(box(dialog.get(), 3)->currentIndex(), 0);
    EXPECT_TRUE(radio(dialog.get(), false)->isChecked());
    okButton(dialog.get())->click();
    EXPECT_EQ(dialog->getConnectionSettings().getSelectedInterface(), 1);
}

TEST_F(ConnectionSettingsDialog, OkNeedsACompleteAddressWhileEthernetIsChosen)
{
    struct Case {
        const char* text;
        bool acceptable;
    };
    // Four numbers from 0 to 255 are needed, and a leading zero as in 010 is accepted.
    // "192.168.1." matters because it is a valid beginning of an address but not yet a complete
    // one.
    const Case cases[] = {{"10.0.0.1", true},      {"255.255.255.255", true}, {"010.1.2.3", true},
                          {"192.168.1", false},    {"192.168.1.", false},     {"256.1.1.1", false},
                          {"1.2.3.4.5", false},    {"", false},               {"host.local", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto dialog = makeDialog(CAppConnectionSettings());
        QSignalSpy records(dialog.get(), &CGuiDialogConnectionSettings::signalSetSelectedDevInfo);
        address(dialog.get())->setText(QLatin1String(c.text));
        EXPECT_TRUE(okButton(dialog.get())->isEnabled()) << "serial chosen";
        radio(dialog.get(), true)->click();
        EXPECT_EQ(okButton(dialog.get())->isEnabled(), c.acceptable);
        // Called directly, as a disabled button would swallow the click: the slot has to check the
        // address itself. Rejected is also the result of a dialog that was never closed, so a
        // refused call leaves it unchanged.
        dialog->slotAcceptSelection();
        EXPECT_EQ(dialog->result(), c.acceptable ? QDialog::Accepted : QDialog::Rejected);
        // Back on serial, the address no longer counts and OK is enabled even with a bad text in
        // the field.
        radio(dialog.get(), false)->click();
        EXPECT_TRUE(okButton(dialog.get())->isEnabled());
        EXPECT_EQ(records.count(), 0);
    }
}

TEST_F(ConnectionSettingsDialog, StoredRateIsLookedUpInTheStoredProtocolsSet)
{
    struct Case {
        int protocol;
        int rate;
        const char* shown;
    };
    // The rate has to be searched in the set of the stored protocol, not in the ASIP set a new
    // dialog starts with. 38400 is missing from 115200, 57600 and 9600, so a search there would
    // end at the first entry. 57600 and 9600 are at positions 1 and 2, which shows that a stored
    // rate is not just replaced by the first.
    const Case cases[] = {{3, 38400, "38400"}, {0, 57600, "57600"}, {0, 9600, "9600"}, {2, 19200, "19200"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        CAppConnectionSettings stored;
        stored.setSerialProtocol(c.protocol);
        stored.setBaudRate(c.rate);
        auto dialog = makeDialog(stored);
        EXPECT_EQ(box(dialog.get(), 1)->currentText(), QLatin1String(c.shown));
        EXPECT_EQ(dialog->getConnectionSettings().getBaudRate(), c.rate);
    }
}

TEST_F(ConnectionSettingsDialog, BadInputsGiveTheirReactions)
{
    // No ports, a baud text that is no number, device type -1.
    g_connTestPorts.clear();
    // Emptying the global has no effect on the dialogs until the list is scanned again.
    CGuiDialogConnectionSettings::scanComPorts();
    testTextsSet("TOOL_CONNECTION_BAUD_RATE_115200", "fast");
    // The recorder has to exist before the dialog, because the device of type -1 is reported while
    // the dialog is being filled.
    ConnectionReportRecorder recorder;
    model.addDevice({"15"}, -1, "Untyped", {{"1.0.0", {1}}});
    auto dialog = makeDialog(CAppConnectionSettings());
    // Lets reports that arrive through the event loop come in before they are counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports.at(0).code, TOOL_ERROR_GUI_GENERATOR_TYPE);
    EXPECT_EQ(box(dialog.get(), 0)->count(), 0);
    okButton(dialog.get())->click();
    const CAppConnectionSettings chosen = dialog->getConnectionSettings();
    EXPECT_EQ(chosen.getComPort(), QString());
    // "fast" is the text of the selected first ASIP entry and does not convert to a number, so the
    // rate becomes 0; the choice is accepted all the same.
    EXPECT_EQ(chosen.getBaudRate(), 0);
    CAppConnectionSettings read;
    // Starts with a rate other than the expected one, so that the 0 below must come from the file
    // and not from an untouched default.
    read.setBaudRate(1);
    ASSERT_EQ(readInterfaceSettings(&read), TOOL_ERROR_SETTINGS_NONE);
    EXPECT_EQ(read.getBaudRate(), 0);
    EXPECT_EQ(read.getBackendType(), 2);

    // An empty definition: no generators under any protocol.
    CGuiDialogConnectionSettings empty;
    // With a null definition even the 5-byte protocol, which otherwise lists generators, has none,
    // and the settings then carry generator type 0.
    empty.setDeviceTypeList(nullptr);
    box(&empty, 2)->setCurrentIndex(1);
    EXPECT_EQ(box(&empty, 3)->count(), 0);
    EXPECT_EQ(empty.getConnectionSettings().getGeneratorType(), 0);
}

TEST_F(ConnectionSettingsDialog, SettingsFileThatCannotBeWrittenIsReported)
{
    // A folder of that name in the current directory keeps the settings file from being opened for
    // writing.
    ASSERT_TRUE(QDir().mkdir("state.ini"));
    ConnectionReportRecorder recorder;
    auto dialog = makeDialog(CAppConnectionSettings());
    okButton(dialog.get())->click();
    const CAppConnectionSettings chosen = dialog->getConnectionSettings();
    QCoreApplication::processEvents();
    // The failed write costs nothing but the file: the caller still receives the chosen settings,
    // with one report that names the method.
    EXPECT_EQ(chosen.getBackendType(), 2);
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports.at(0).code, TOOL_ERROR_SETTINGS_ACCESS);
    EXPECT_TRUE(recorder.reports.at(0).details.contains("getConnectionSettings"));
}

} // namespace
