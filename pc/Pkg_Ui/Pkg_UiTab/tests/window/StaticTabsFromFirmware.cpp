// The pending-messages, message-history and event-log tabs as real windows
// filled from the running ctrl_generator on a temporary board (TCP, free
// service port), wired to the application management as the main window
// wires them: the pending list through the device-status poll, the
// histories and the error reset through the management's slots, each list
// saved by the tab's save button to a CSV file by the management (read back
// by a plain CSV reader; a failed save reported once by the tab); a
// screenshot of each tab into build/screenshots.
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticEventLog.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticMessageHistory.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticPendingMessages.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/TabStaticFileChooser.h"
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppConnectionSettings.h"
#include "Source_App/CAppManagement.h"
#include "Source_Com/CComAsipMaster.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/CAppStateDescriptor.h"
#include "Source_App/CAppDataToCsvAdapter.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "fakes/TabReportRecorder.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/PlainCsvReader.h"
#include "testsupport/TestTextCatalog.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/PcWaitFor.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/WindowTestSupport.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

CAppStateDescriptor firmwareTabsRequest(int l1, int l2, int l3)
{
    CAppStateDescriptor state;
    state.setStateLayerOne(l1);
    state.setStateLayerTwo(l2);
    state.setStateLayerThree(l3);
    state.setStateLayerFourSoftwareUpdate(801);
    state.setStateLayerFourOperate(401);
    return state;
}

int firmwareTabRows(QWidget& tab)
{
    return tab.findChild<QTableView*>(QStringLiteral("m_pTableView"))->model()->rowCount();
}

// Saves the tab's list with its save button into `path` and returns the
// file's records as a plain CSV reader reads them (none when no file was
// written).
QList<QStringList> firmwareTabsSaveCsv(QWidget& tab, const QString& path)
{
    TabStaticSaveFileChooser previous = tabStaticSetSaveFileChooser(
        [path](QWidget*, const QString&, const QString&, const QString&) { return path; });
    tab.findChild<QPushButton*>(QStringLiteral("m_pStoreButton"))->click();
    tabStaticSetSaveFileChooser(previous);
    return plainCsvReadFile(path);
}

// The title line, the five device lines and the empty line before the
// column line.
constexpr int kFirmwareTabsCsvHeaderLines = 7;

// The rows after the header block and the column line, which must be
// `columns`.
QList<QStringList> firmwareTabsCsvRows(const QList<QStringList>& records, const QStringList& columns)
{
    if (records.size() <= kFirmwareTabsCsvHeaderLines ||
        records.front() != QStringList({"Orvanta Selbrig GmbH - Parameter file"}) ||
        records.at(kFirmwareTabsCsvHeaderLines) != columns) {
        ADD_FAILURE() << "no header block and column line: " << records.value(kFirmwareTabsCsvHeaderLines).join('|').toStdString();
        return {};
    }
    return records.mid(kFirmwareTabsCsvHeaderLines + 1);
}

// A text cell as a spreadsheet reads it back.
QString firmwareTabsReadBack(const QString& text)
{
    return plainCsvRecords(CAppDataToCsvAdapter::csvTextCell(text) + ";\n").value(0).value(0);
}

// The device text of a code with "%2" and "%3" filled in, on one line.
QString firmwareTabsDeviceText(int code, quint32 second, quint32 third)
{
    QString text = CGuiTextHandler::getInstance()->getDevMsgText(code);
    text.replace("%2", QString::number(second)).replace("%3", QString::number(third)).replace('\n', ' ');
    return firmwareTabsReadBack(text);
}

// The cells of the messages as the firmware sent them.
QList<QStringList> firmwareTabsMessageRows(const CComMessageList& list)
{
    static const QStringList types = {"nothing", "Warning", "Alarm", "Information"};
    QList<QStringList> rows;
    for (int i = 0; i < list.count(); ++i) {
        const CComMessage m = list.getMessage(unsigned(i));
        const quint32 module = quint32(m.getModuleId());
        const quint32 info = quint32(m.getAdditionalInfo());
        rows.append({QString::number(i + 1), m.getTimeStampText(), QString::number(quint32(m.getMessageId())),
                     types.value(m.getMessageType(), "nothing"),
                     firmwareTabsDeviceText(m.getMessageId(), module, info), QString::number(module),
                     QString::number(info)});
    }
    return rows;
}

// The shipped error catalogue (pc/data) in place of the test's own, read by
// a new text handler for the firmware's device type.
void firmwareTabsUseShippedDeviceMessages()
{
    const QString target = QDir::currentPath() + "/GeneratorErrorCodes/GeneratorErrorCodes_EN.xml";
    QFile::remove(target);
    ASSERT_TRUE(QFile::copy(QStringLiteral(KM_PC_DATA_DIR "/GeneratorErrorCodes/GeneratorErrorCodes_EN.xml"), target));
    CGuiTextHandler::deleteInstance();
    CGuiTextHandler::getInstance()->setDeviceType(QStringLiteral("2"), QString());
}

// The rows of the tab whose description (column `column`) is the handler's
// fallback "Errorcode: ..." instead of a catalogue text.
QStringList firmwareTabsRowsWithoutText(QWidget& tab, int column)
{
    QAbstractItemModel* model = tab.findChild<QTableView*>(QStringLiteral("m_pTableView"))->model();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString text = model->index(row, column).data().toString();
        if (text.isEmpty() || text.startsWith(QLatin1String("Errorcode: ")))
            rows << model->index(row, 1).data().toString() + ": " + text;
    }
    return rows;
}

QList<QStringList> firmwareTabsEventRows(const CComEventList& list)
{
    QList<QStringList> rows;
    for (int i = 0; i < list.count(); ++i) {
        const CComEvent e = list.getEvent(i);
        rows.append({QString::number(i + 1), e.getTimeStampText(), QString::number(e.getEventId()),
                     firmwareTabsDeviceText(int(e.getEventId()), e.getModuleId(), e.getFunctionId()),
                     QString::number(e.getModuleId()), QString::number(e.getFunctionId())});
    }
    return rows;
}

TEST(StaticTabsFromFirmware, TabsShowWhatTheDeviceHolds)
{
    windowtest::QtWarningGuard warnings;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const QString pcSettings = folder.filePath("pc-AccessCode.conf");
    ASSERT_TRUE(QFile::copy(KM_ACCESS_CODE_SETTINGS, pcSettings));
    CComAsipMaster::setAccessCodeSettingsFile(pcSettings);
    testTextsSet("TOOL_MESSAGE_HANDLING_TIMESTAMP", "Time stamp");
    testTextsSet("TOOL_MESSAGE_HANDLING_ID", "Id");
    testTextsSet("TOOL_MESSAGE_HANDLING_TYPE", "Type");
    testTextsSet("TOOL_MESSAGE_HANDLING_DESCRIPTION", "Description");
    testTextsSet("TOOL_MESSAGE_HANDLING_MODULE_ID", "Module");
    testTextsSet("TOOL_MESSAGE_HANDLING_FUNCTION_ID", "Function");
    testTextsSet("TOOL_MESSAGE_HANDLING_ADDITIONAL_INFORAMTION", "Additional information");
    testTextsSet("TOOL_MESSAGE_HANDLING_RESET", "Reset");
    testTextsSet("TOOL_MESSAGE_HANDLING_REFRESH", "Refresh");
    testTextsSet("LABEL_SAVE", "Save");
    testTextsSet("TOOL_CSV_FILE_SAMPLE_IDX", "Index");
    testTextsSet("TOOL_CSV_FILE_TIMESTAMP", "Time stamp");
    testTextsSet("TOOL_COMMON_WARNING", "Warning");
    testTextsSet("TOOL_COMMON_ALARM", "Alarm");
    testTextsSet("TOOL_COMMON_INFORMATION", "Information");
    // The device messages as the program ships them: every row of the three
    // tabs has its text.
    firmwareTabsUseShippedDeviceMessages();

    auto generator = CtrlGeneratorProcess::startOnTemporaryBoard();
    ASSERT_TRUE(generator && generator->started());
    ASSERT_NE(generator->servicePort(), 0) << generator->text();
    CAppConnectionSettings settings;
    settings.setSelectedInterface(CAppConnectionSettings::e_si_Ethernet);
    settings.setIpAddress("127.0.0.1");
    settings.setPort(generator->servicePort());
    settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);

    auto factory = std::make_unique<CAppBackendFactory>();
    auto management = std::make_unique<CAppManagement>();
    C_UiTabStaticPendingMessages pending;
    C_UiTabStaticMessageHistory history;
    C_UiTabStaticEventLog events;
    // As the main window wires them.
    QObject::connect(factory.get(), &CAppBackendFactory::signalBackendChanged, management.get(),
                     &CAppManagement::slotBackendChanged);
    QObject::connect(management.get(), &CAppManagement::signalShowMessageList, &pending,
                     &CGuiAbstractTabStaticMessage::slotShowMessages);
    QObject::connect(&pending, &C_UiTabStatic::signalStaticTabButtonAction, management.get(),
                     &CAppManagement::slotResetCurrentMessages);
    QObject::connect(&history, &C_UiTabStatic::signalStaticTabButtonAction, management.get(),
                     &CAppManagement::slotSendRequestMessageHistory);
    QObject::connect(management.get(), &CAppManagement::signalShowMessageHistory, &history,
                     &CGuiAbstractTabStaticMessage::slotShowMessages);
    QObject::connect(&events, &C_UiTabStatic::signalStaticTabButtonAction, management.get(),
                     &CAppManagement::slotSendRequestEventLog);
    QObject::connect(management.get(), &CAppManagement::signalShowEventLog, &events,
                     &C_UiTabStaticEventLog::slotShowEvents);
    const char* saveMessages = SLOT(slotSaveMessageListToCsvFile(QFileInfo, CComMessageList*));
    ASSERT_TRUE(pending.connectSaveData(management.get(), saveMessages));
    ASSERT_TRUE(history.connectSaveData(management.get(), saveMessages));
    ASSERT_TRUE(events.connectSaveData(management.get(), SLOT(slotSaveEventListToCsvFile(QFileInfo, CComEventList*))));
    int resets = 0;
    QObject::connect(&pending, &C_UiTabStatic::signalStaticTabButtonAction, [&] { ++resets; });
    int histories = 0;
    QObject::connect(management.get(), &CAppManagement::signalShowMessageHistory, &history,
                     [&](CComMessageList) { ++histories; });
    int pendingLists = 0;
    QObject::connect(management.get(), &CAppManagement::signalShowMessageList, &pending,
                     [&](CComMessageList) { ++pendingLists; });
    CAppStateDescriptor current;
    QObject::connect(management.get(), &CAppManagement::signalStateChanged, &pending,
                     [&](CAppStateDescriptor s) { current = s; });

    management->slotSetConnectionSettings(settings);
    factory->slotChangeBackend(settings);
    ASSERT_NE(CAppManagement::s_pBackend, nullptr);
    management->slotSetStateApplication(firmwareTabsRequest(kStateLayerOneDisconnected, kStateLayerTwoConnectDevice, 300));
    ASSERT_TRUE(pcWaitFor([&] { return current.getStateLayerOne() == 2; }, 20000)) << generator->text();
    management->slotSetStateApplication(firmwareTabsRequest(2, 202, 310));

    // Within one poll the device's pending messages are in the tab: as many
    // rows as the device reports pending messages of the three types.
    ASSERT_TRUE(pcWaitFor([&] { return pendingLists >= 1; }, 10000));
    // What the device reports pending, read between two polls of the tab.
    auto readDevicePending = [](CComMessageList* list) {
        CComGeneratorStatus status;
        if (!comIsSuccess(CAppManagement::s_pBackend->readGeneratorStatus(&status)))
            return false;
        return !status.getStatusBit6() ||
               comIsSuccess(CAppManagement::s_pBackend->readPendingMessages(4, list));
    };
    // The device's list, once a poll of the tab asked after reading it has
    // come (the second to arrive: the first may have been on its way). A
    // board still starting may report one more missing peer between the read
    // and the poll; then the pair is taken again, a few times at most.
    auto tabAgreesWithTheDevice = [&](CComMessageList* devicePending) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            *devicePending = CComMessageList();
            if (!readDevicePending(devicePending))
                return false;
            const int before = pendingLists;
            if (!pcWaitFor([&] { return pendingLists > before + 1; }, 10000))
                return false;
            if (pending.receivedMessageList().count() == devicePending->count())
                return true;
        }
        return false;
    };
    CComMessageList devicePending;
    ASSERT_TRUE(tabAgreesWithTheDevice(&devicePending))
        << "tab " << pending.receivedMessageList().count() << ", device " << devicePending.count();
    // A fresh board reports the missing peers (DSP board, CAN slaves).
    EXPECT_GT(devicePending.count(), 0);
    EXPECT_EQ(firmwareTabRows(pending), devicePending.count());
    EXPECT_EQ(firmwareTabsRowsWithoutText(pending, CGuiAbstractTabStaticMessage::e_colDescription), QStringList());

    pending.resize(900, 400);
    pending.setWindowTitle("Pending messages");
    pending.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pending));
    EXPECT_FALSE(windowtest::saveScreenshot(&pending, "tab_pending_messages").isEmpty());

    // The reset: the device clears its errors, the table empties at once
    // and the next poll brings what is still pending.
    pending.enableInputWidgets();
    pending.findChild<QToolButton*>("m_pButton")->click();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(firmwareTabRows(pending), 0);
    CComMessageList stillPending;
    ASSERT_TRUE(tabAgreesWithTheDevice(&stillPending))
        << "tab " << pending.receivedMessageList().count() << ", device " << stillPending.count();
    EXPECT_EQ(firmwareTabRows(pending), stillPending.count());

    // The history and the event log on show.
    history.resize(900, 400);
    history.setWindowTitle("Message history");
    history.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
    // Shown, the tab has asked the management for the history once.
    EXPECT_EQ(histories, 1);
    EXPECT_EQ(firmwareTabRows(history), history.receivedMessageList().count());
    EXPECT_GT(firmwareTabRows(history), 0);
    EXPECT_EQ(firmwareTabsRowsWithoutText(history, CGuiAbstractTabStaticMessage::e_colDescription), QStringList());
    EXPECT_FALSE(windowtest::saveScreenshot(&history, "tab_message_history").isEmpty());

    // Taking control leaves an event in the device's history.
    ASSERT_TRUE(comIsSuccess(CAppManagement::s_pBackend->takeControl()));
    ASSERT_TRUE(pcWaitFor(
        [&] {
            events.findChild<QToolButton*>("m_pButton")->click();
            for (int i = 0; i < events.eventList().count(); ++i) {
                if (events.eventList().getEvent(i).getEventId() == 0x10004)
                    return true;
            }
            return false;
        },
        10000));
    EXPECT_GT(firmwareTabRows(events), 0);
    EXPECT_EQ(firmwareTabRows(events), events.eventList().count());
    EXPECT_EQ(firmwareTabsRowsWithoutText(events, C_UiTabStaticEventLog::e_colDescription), QStringList());
    events.resize(900, 400);
    events.setWindowTitle("Event log");
    events.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&events));
    EXPECT_FALSE(windowtest::saveScreenshot(&events, "tab_event_log").isEmpty());
    CAppManagement::s_pBackend->releaseControl();

    // Each list goes to its CSV file whole: the header block, the column
    // line and one row per entry, which a plain CSV reader gives back as the
    // firmware sent it.
    const QStringList messageColumns = {"Index", "Time stamp", "Id", "Type", "Description", "Module",
                                        "Additional information"};
    const QList<QStringList> pendingCsv = firmwareTabsSaveCsv(pending, folder.filePath("pending.csv"));
    ASSERT_FALSE(pendingCsv.isEmpty());
    EXPECT_EQ(pendingCsv.value(2).value(0), "Device type:");
    EXPECT_EQ(firmwareTabsCsvRows(pendingCsv, messageColumns), firmwareTabsMessageRows(pending.receivedMessageList()));
    const QList<QStringList> historyCsv = firmwareTabsSaveCsv(history, folder.filePath("history.csv"));
    EXPECT_EQ(firmwareTabsCsvRows(historyCsv, messageColumns), firmwareTabsMessageRows(history.receivedMessageList()));
    EXPECT_EQ(historyCsv.size(), kFirmwareTabsCsvHeaderLines + 1 + history.receivedMessageList().count());
    const QList<QStringList> eventCsv = firmwareTabsSaveCsv(events, folder.filePath("events.csv"));
    const QList<QStringList> eventRows =
        firmwareTabsCsvRows(eventCsv, {"Index", "Time stamp", "Id", "Description", "Module", "Function"});
    EXPECT_EQ(eventRows, firmwareTabsEventRows(events.eventList()));
    bool takeControlSaved = false;
    for (const QStringList& row : eventRows)
        takeControlSaved = takeControlSaved || row.value(2) == QString::number(0x10004);
    EXPECT_TRUE(takeControlSaved);

    // A path that cannot be written and a full disk: the tab reports the
    // writer's failure once, the file saved before stays, and the tab goes
    // on saving.
    {
        TabReportRecorder reports;
        firmwareTabsSaveCsv(events, folder.filePath("no-such-folder/events.csv"));
        {
            FileSizeLimit disk(64);
            ASSERT_TRUE(disk.active());
            firmwareTabsSaveCsv(events, folder.filePath("events.csv"));
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(reports.count(TOOL_ERROR_FILE_WRITE_ERROR), 2);
        EXPECT_EQ(reports.reports.size(), 2u);
        EXPECT_EQ(plainCsvReadFile(folder.filePath("events.csv")), eventCsv);
        EXPECT_EQ(firmwareTabsSaveCsv(history, folder.filePath("history-again.csv")), historyCsv);
    }

    management->slotSetStateApplication(firmwareTabsRequest(3, 103, 310));
    pcWaitFor([&] { return current.getStateLayerOne() == 3; }, 10000);
    management.reset();
    factory.reset();
    generator.reset();
    CComAsipMaster::setAccessCodeSettingsFile(QString());
    QDir::setCurrent(previous);
    testTextsClear();
}

} // namespace
