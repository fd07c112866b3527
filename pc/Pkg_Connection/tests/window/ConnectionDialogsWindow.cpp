// The connection dialogs as real windows (under xvfb-run), with screenshots:
// the settings dialog, accepted with Ethernet, the address typed key by key
// and the running ctrl_generator's service port (temporary board, free
// port), gives through the factory a backend that connects; the generator
// selection dialog sends the level chosen in the open level editor when OK
// is pressed without leaving the cell, and Escape sends nothing.
#include "Pkg_Connection/CGuiComPortList.h"
#include "Pkg_Connection/CGuiDialogConnectionSettings.h"
#include "Pkg_Connection/CGuiDialogGeneratorSelection.h"
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppSettings.h"
#include "Source_Com/CComAsipMaster.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include "ConnectionTestModel.h"
#include "testsupport/TestTextCatalog.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/WindowTestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Two fixed names, so the port list does not depend on the machine the test runs on.
QStringList connWindowPorts() { return QStringList() << "/dev/ttyS0" << "/dev/ttyUSB0"; }

// Gives each test a temporary current directory, a text catalogue, a fixed port list and a
// two-device model. The dialogs are locals of the test bodies, so they are destroyed before the
// model they were filled from.
class ConnectionDialogsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a valid folder the later steps would work in the real current directory, so the
        // set-up stops here.
        ASSERT_TRUE(folder.isValid());
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        testTextsClear();
        const char* const texts[][2] = {
            {"TOOL_CONNECTION_WINDOW_TITLE", "Connection settings"},
            {"TOOL_CONNECTION_SERIAL_SETTINGS", "Serial line"},
            {"TOOL_CONNECTION_ETHERNET_SETTINGS", "Ethernet"},
            {"TOOL_CONNECTION_LABEL_COM_PORT", "Port"},
            {"TOOL_CONNECTION_LABEL_BAUDRATE", "Baud rate"},
            {"TOOL_CONNECTION_LABEL_PROTOCOL", "Protocol"},
            {"TOOL_CONNECTION_GENERATOR_TYPE", "Generator type"},
            {"TOOL_CONNECTION_LABEL_IP_ADDRESS", "IP address"},
            {"TOOL_CONNECTION_DEFAULT_IP_ADDRESS", "192.168.100.10"},
            {"TOOL_CONNECTION_BAUD_RATE_115200", "115200"},
            {"TOOL_CONNECTION_BAUD_RATE_57600", "57600"},
            {"TOOL_CONNECTION_BAUD_RATE_9600", "9600"},
            {"TOOL_CONNECTION_PROTOCOL_TYPE_ASIP", "Service protocol"},
            {"TOOL_CONNECTION_PROTOCOL_TYPE_5BYTE", "5-byte protocol"},
            {"TOOL_CONNECTION_PROTOCOL_TYPE_VL", "Variable-length protocol"},
            {"TOOL_CONNECTION_PROTOCOL_TYPE_ZR", "ZR4400"},
            {"TOOL_BUTTON_OK", "OK"},
            {"TOOL_BUTTON_CANCEL", "Cancel"},
            {"TOOL_GENERATOR_SELECTION_DEMO", "Demo generator"},
            {"TOOL_COMMON_DEVICE", "Device"},
            {"TOOL_LABEL_INTEGRATION_LEVEL", "Integration level"},
            {"TOOL_TIP_CHANGE_IL_SELECTION", "Click to change the level"},
        };
        for (const auto& text : texts)
            testTextsSet(QLatin1String(text[0]), QLatin1String(text[1]));
        // The lister goes in before the scan; in the other order the scan could not see the two
        // fixed names.
        setComPortLister(&connWindowPorts);
        CGuiDialogConnectionSettings::scanComPorts();
        // Two versions give this device two level texts, "1-3, 5" and "4", so there is a choice to
        // make in the level editor. The second device has a single version and a single text.
        model.addDevice({"1"}, 1, "Plasma 1", {{"1.0.0", {1, 2, 3, 5}}, {"1.1.0", {4}}});
        model.addDevice({"14"}, 14, "Pulse 14", {{"2.0.0", {1}}});
    }
    // Undoes the settings that are not members of the fixture and would carry over into the next
    // test. The working directory is put back here because the temporary folder is removed later,
    // when the members are destroyed.
    void TearDown() override
    {
        setComPortLister(nullptr);
        testTextsClear();
        CComAsipMaster::setAccessCodeSettingsFile(QString());
        QDir::setCurrent(previous);
    }

    QTemporaryDir folder;
    QString previous;
    ConnectionTestModel model;
    windowtest::QtWarningGuard guard;
};

// Follows the settings all the way: typed into the dialog, read back into a fresh object, handed
// to the factory and used for a real connection to the started process.
TEST_F(ConnectionDialogsWindow, EthernetToTheRunningFirmwareGivesABackendThatConnects)
{
    // The master is pointed at a copy in the temporary folder, not at the original file.
    const QString pcSettings = folder.filePath("pc-AccessCode.conf");
    ASSERT_TRUE(QFile::copy(KM_ACCESS_CODE_SETTINGS, pcSettings));
    CComAsipMaster::setAccessCodeSettingsFile(pcSettings);
    // Declared before the dialog and the factory, so it is destroyed after them and outlives the
    // backend that connects to it.
    auto generator = CtrlGeneratorProcess::startOnTemporaryBoard();
    ASSERT_TRUE(generator && generator->started());
    const std::uint16_t port = generator->servicePort();
    // The port is known only at run time, and 0 would make the connection below pointless. The
    // process's text goes into the failure message.
    ASSERT_NE(port, 0) << generator->text();

    CAppConnectionSettings current;
    // Only the port is preset; the address has to come from the keystrokes.
    current.setPort(port);
    CGuiDialogConnectionSettings dialog;
    QSignalSpy records(&dialog, &CGuiDialogConnectionSettings::signalSetSelectedDevInfo);
    dialog.setDeviceTypeList(model.definition());
    dialog.setConnectionSettings(current);
    bool answered = false;
    // The handler is registered before exec(), which does not return until the dialog closes, so
    // all input has to happen inside it. It captures by reference, which holds because exec() runs
    // in this same scope.
    windowtest::answerModal([&](QWidget* modal) {
        answered = modal == &dialog;
        if (!answered)
            return;
        // The serial area shows the 5-byte protocol with a generator: no
        // record goes out for the Ethernet connection all the same.
        dialog.findChild<QComboBox*>("m_pComboBox_2")->setCurrentIndex(1);
        windowtest::saveScreenshot(&dialog, "ConnectionSettingsSerial");
        QTest::mouseClick(dialog.findChild<QRadioButton*>("m_pRadioButtonEthernet"), Qt::LeftButton);
        auto* address = dialog.findChild<QLineEdit*>("m_pLineEditlIpAddress");
        auto* ok = dialog.findChild<QPushButton*>("m_pPushButtonAccept");
        address->setFocus();
        // With the old text selected, the first key replaces it instead of adding to it.
        address->selectAll();
        // Three of the four number groups: the text is not an address yet, so OK has to stay off.
        QTest::keyClicks(address, "127.0.0");
        EXPECT_FALSE(ok->isEnabled()) << "incomplete address";
        QTest::keyClicks(address, "x.1");
        EXPECT_EQ(address->text(), QString("127.0.0.1")) << "keystrokes the address cannot take are refused";
        EXPECT_TRUE(ok->isEnabled());
        windowtest::saveScreenshot(&dialog, "ConnectionSettingsEthernet");
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    ASSERT_TRUE(answered);
    EXPECT_EQ(records.count(), 0);
    const CAppConnectionSettings chosen = dialog.getConnectionSettings();
    EXPECT_EQ(chosen.getBackendType(), CAppConnectionSettings::e_bt_AsipEthernet);

    // The settings are read back rather than taken from the dialog, so the address and the preset
    // port must both have been stored when the dialog was accepted.
    CAppConnectionSettings read;
    ASSERT_EQ(readInterfaceSettings(&read), TOOL_ERROR_SETTINGS_NONE);
    EXPECT_EQ(read.getIpAddress(), QString("127.0.0.1"));
    EXPECT_EQ(read.getPort(), port);
    CAppBackendFactory factory;
    factory.slotChangeBackend(read);
    CComAbstractBackend* backend = factory.currentBackend();
    ASSERT_NE(backend, nullptr);
    ASSERT_EQ(backend->connectDevice(), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(backend->getConnectionState(), CComAbstractBackend::e_Connected);
    EXPECT_EQ(backend->disconnectDevice(), TOOL_ERROR_COM_NONE);
}

// Two runs on the same model: the first changes the level in the cell's editor and accepts, the
// second is dismissed by key.
TEST_F(ConnectionDialogsWindow, LevelChosenInTheOpenEditorIsSentAndEscapeSendsNothing)
{
    CGuiDialogGeneratorSelection dialog;
    dialog.setDeviceList(model.definition());
    QSignalSpy records(&dialog, &CGuiDialogGeneratorSelection::signalSetSelectedDevInfo);
    auto* table = dialog.findChild<QTableView*>("m_pTableViewDevList");
    windowtest::answerModal([&](QWidget* modal) {
        if (modal != &dialog) {
            ADD_FAILURE() << "no generator selection dialog";
            return;
        }
        const QModelIndex level = table->model()->index(0, 1); // "Plasma 1", shows "4"
        const QPoint centre = table->visualRect(level).center();
        // The first click selects the cell. The pause of the double-click interval plus 50 ms
        // keeps the second click from being taken as the end of a double click.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        // The view opens the editor of a click on the selected cell once the
        // double-click time has passed.
        (void)QTest::qWaitFor([&] { return table->viewport()->findChild<QComboBox*>() != nullptr; }, 5000);
        // The result of the wait is dropped because this lookup decides: null means no editor came
        // within five seconds.
        auto* editor = table->viewport()->findChild<QComboBox*>();
        if (!editor) {
            ADD_FAILURE() << "a click on the selected cell opens the level editor";
            // Closing the dialog lets exec() return, so the test fails instead of hanging.
            dialog.reject();
            return;
        }
        // This changes the combo box, and nothing here commits it to the model before OK is
        // clicked. If the choice were lost, the record would carry level 4 from the text shown
        // before.
        editor->setCurrentIndex(editor->findText("1-3, 5"));
        windowtest::saveScreenshot(&dialog, "GeneratorSelectionLevelEditor");
        QTest::mouseClick(dialog.findChild<QPushButton*>("m_pPushButtonOk"), Qt::LeftButton);
    });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    ASSERT_EQ(records.count(), 1);
    const CComDeviceInfo sent = records.at(0).at(0).value<CComDeviceInfo>();
    EXPECT_EQ(sent.description, QString("Plasma 1"));
    // The level sent is the highest of the chosen text: "1-3, 5" gives 5.
    EXPECT_EQ(sent.il, 5);

    // A fresh dialog with its own spy, so the record of the first run cannot count here.
    CGuiDialogGeneratorSelection second;
    second.setDeviceList(model.definition());
    QSignalSpy none(&second, &CGuiDialogGeneratorSelection::signalSetSelectedDevInfo);
    windowtest::answerModal([&](QWidget* modal) {
        if (modal != &second) {
            ADD_FAILURE() << "no second dialog";
            return;
        }
        // Taken before the key press, since Escape closes the dialog.
        windowtest::saveScreenshot(&second, "GeneratorSelection");
        QTest::keyClick(&second, Qt::Key_Escape);
    });
    EXPECT_EQ(second.exec(), QDialog::Rejected);
    EXPECT_EQ(none.count(), 0);
}

} // namespace
