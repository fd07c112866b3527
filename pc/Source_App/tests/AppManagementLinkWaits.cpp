// The application management while a link waits for the generator: a
// command clicked from the events of a waiting exchange, and every command
// while the generator does not answer, is not sent and says so inside its
// call (never a box); the silent generator is looked for with one short
// wait; Disconnect during a wait over TCP ends the wait at once, and a
// backend removed meanwhile is deleted only after the waiting call has
// returned.
#include "Source_App/CAppManagement.h"
#include "Source_Com/CComAsipEthernetBackend.h"
#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComInterfaceConfiguration.h"
#include "Source_Com/ComExchangeInThread.h"
#include "fakes/DevOpsFakeBackend.h"
#include "fakes/DevOpsRequester.h"
#include "ManagementHarness.h"
#include "ReportRecorder.h"
#include "testsupport/TestTextCatalog.h"
#include "testsupport/WindowTestSupport.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <vector>

namespace {

const QString kWaitingNotice = QStringLiteral("Waiting for the generator's answer: the click was not taken.");
const QString kNotSentNotice = QStringLiteral("Not sent: no answer from the generator since %1");

// One announced refusal and whether it came inside the command's call.
struct Refusal {
    int code;
    QString notice;
    bool insideCall;
};

// The user's commands, each as the window or a tab sends it.
struct Command {
    const char* name;
    std::function<void(CAppManagement&, DevOpsRequester&)> send;
    const char* call; // the backend call it makes when it is sent
};

const std::vector<Command>& commands()
{
    static const std::vector<Command> table = {
        {"take control", [](CAppManagement& m, DevOpsRequester&) { QMetaObject::invokeMethod(&m, "slotSetInterfaceActive", Q_ARG(bool, true)); },
         "takeControl"},
        {"release control", [](CAppManagement& m, DevOpsRequester&) { QMetaObject::invokeMethod(&m, "slotSetInterfaceActive", Q_ARG(bool, false)); },
         "releaseControl"},
        {"power on", [](CAppManagement& m, DevOpsRequester&) { QMetaObject::invokeMethod(&m, "slotSetVuvud", Q_ARG(bool, true)); },
         "setVuvud 1"},
        {"write a value",
         [](CAppManagement& m, DevOpsRequester&) {
             CAppParamVal value(CComParamVal(10, 1, CComVariant(qint32(77), CComVariant::sint32), 0));
             m.slotSendParameterValue(value);
         },
         "writeParameter 10.1"},
        {"write a list",
         [](CAppManagement& m, DevOpsRequester&) {
             CComParamValList values;
             values.append(CComParamVal(10, 1, CComVariant(qint32(77), CComVariant::sint32), 0));
             m.slotSendParameters(values);
         },
         "writeParameterValues 1"},
        {"error reset", [](CAppManagement& m, DevOpsRequester&) { m.slotResetCurrentMessages(); }, "resetErrors"},
        {"upload a file",
         [](CAppManagement&, DevOpsRequester& tab) { emit tab.signalUploadFileToDevice(QFileInfo("/data/a.bin")); },
         "uploadFile /data/a.bin a.bin"},
        {"download a file",
         [](CAppManagement&, DevOpsRequester& tab) { emit tab.signalDownloadFileFromDevice(QFileInfo("/data/b.txt")); },
         "downloadFile b.txt /data/b.txt"},
    };
    return table;
}

class AppManagementLinkWaits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // the shipped sentences
        QDir().mkpath(QStringLiteral("TextCatalogFiles"));
        QFile::remove(QStringLiteral("TextCatalogFiles/TextCatalog_EN.xml"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KM_PC_DATA_DIR "/TextCatalogFiles/TextCatalog_EN.xml"),
                                QStringLiteral("TextCatalogFiles/TextCatalog_EN.xml")));
        CGuiTextHandler::deleteInstance();
        QObject::connect(management.get(), &CAppManagement::signalCommandNotSent,
                         [this](int code, QString notice) { refusals.push_back({code, notice, insideCall}); });
        QObject::connect(management.get(), &CAppManagement::signalDeviceStatus,
                         [this](CComGeneratorStatus) { statusAnnounced += insideCall ? 1 : 0; });
        QObject::connect(&tab, &DevOpsRequester::signalUploadFileToDevice, management.get(),
                         &CAppManagement::slotUploadFileToDevice);
        QObject::connect(&tab, &DevOpsRequester::signalDownloadFileFromDevice, management.get(),
                         &CAppManagement::slotLoadFileFromDevice);
    }
    void TearDown() override
    {
        if (management)
            management->slotBackendChanged(nullptr);
        testtexts::writeCatalogues();
    }

    // Connected (2, 202, 302) to the scripted device, the poll running.
    void connectFake()
    {
        backend = new DevOpsFakeBackend();
        backend->system.deviceType = 2;
        backend->system.integrationLevel = 3;
        backend->controlHeld = true;
        CAppConnectionSettings settings;
        settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
        management->slotSetConnectionSettings(settings);
        management->slotBackendChanged(backend);
        management->slotSetStateApplication(mgmtRequest(kStateLayerOneDisconnected, kStateLayerTwoConnectDevice));
        ASSERT_TRUE(pcWaitFor([&] { return !states.states.empty(); }));
        ASSERT_EQ(states.states.back(), mgmtState(2, 202, 302));
        backend->calls.clear();
        reports.reports.clear();
    }

    void send(const Command& command)
    {
        refusals.clear();
        statusAnnounced = 0;
        insideCall = true;
        command.send(*management, tab);
        insideCall = false;
    }

    windowtest::QtWarningGuard warnings;
    GuiThreadWatchdog watchdog;
    ReportRecorder reports;
    std::unique_ptr<CAppManagement> management = std::make_unique<CAppManagement>();
    MgmtStateRecorder states{management.get()};
    DevOpsRequester tab;
    DevOpsFakeBackend* backend = nullptr;
    std::vector<Refusal> refusals;
    int statusAnnounced = 0;
    bool insideCall = false;
};

TEST_F(AppManagementLinkWaits, ACommandClickedWhileAnExchangeWaitsIsNotSentAndSaysSoInsideItsCall)
{
    ASSERT_NO_FATAL_FAILURE(connectFake());
    for (const Command& command : commands()) {
        SCOPED_TRACE(command.name);
        backend->calls.clear();
        {
            // (the click is handled from the events of a waiting exchange)
            const ComExchangeInThread waiting;
            send(command);
        }
        EXPECT_TRUE(backend->calls.isEmpty()) << backend->calls.join(", ").toStdString();
        ASSERT_EQ(refusals.size(), 1u);
        EXPECT_EQ(refusals[0].code, TOOL_ERROR_COM_WAITING_FOR_ANSWER);
        EXPECT_EQ(refusals[0].notice, kWaitingNotice);
        EXPECT_TRUE(refusals[0].insideCall);
        EXPECT_EQ(statusAnnounced, 1) << "the buttons are set back to the status last read";
        EXPECT_EQ(management->lastRefusal(), TOOL_ERROR_COM_WAITING_FOR_ANSWER);

        // Later, with no exchange waiting, the same command is sent.
        backend->calls.clear();
        send(command);
        EXPECT_TRUE(backend->calls.contains(command.call)) << backend->calls.join(", ").toStdString();
        EXPECT_TRUE(refusals.empty());
        // nothing refused earlier is replayed
        EXPECT_EQ(backend->calls.count(command.call), 1);
    }
    EXPECT_TRUE(reports.reports.empty()) << "a refusal is never a box";
}

TEST_F(AppManagementLinkWaits, InTheNoAnswerStateCommandsAreRefusedAtOnceAndThePollLooksWithOneShortWait)
{
    ASSERT_NO_FATAL_FAILURE(connectFake());
    constexpr int kLimitMs = 300;
    management->setNoAnswerLimitMs(kLimitMs);
    QDateTime lastAnswer;
    bool silent = false;
    QObject::connect(management.get(), &CAppManagement::signalGeneratorAnswering, [&](bool answering, QDateTime last) {
        silent = !answering;
        lastAnswer = last;
    });
    backend->statusResult = TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT;
    ASSERT_TRUE(pcWaitFor([&] { return silent; }, 10 * kLimitMs));
    ASSERT_TRUE(lastAnswer.isValid());

    const QString notice = kNotSentNotice.arg(lastAnswer.toString("HH:mm:ss"));
    for (const Command& command : commands()) {
        SCOPED_TRACE(command.name);
        backend->calls.clear();
        send(command);
        EXPECT_TRUE(backend->calls.isEmpty()) << backend->calls.join(", ").toStdString();
        ASSERT_EQ(refusals.size(), 1u);
        EXPECT_EQ(refusals[0].code, TOOL_ERROR_COM_NOT_SENT_NO_ANSWER);
        EXPECT_EQ(refusals[0].notice, notice);
        EXPECT_TRUE(refusals[0].insideCall);
        EXPECT_EQ(statusAnnounced, 1);

        // A click while the look for its return waits hears of the silence
        // too, not of the look.
        backend->calls.clear();
        {
            const ComExchangeInThread waiting;
            send(command);
        }
        EXPECT_TRUE(backend->calls.isEmpty()) << backend->calls.join(", ").toStdString();
        ASSERT_EQ(refusals.size(), 1u);
        EXPECT_EQ(refusals[0].code, TOOL_ERROR_COM_NOT_SENT_NO_ANSWER);
        EXPECT_EQ(refusals[0].notice, notice);
    }
    EXPECT_TRUE(reports.reports.empty()) << "a refusal is never a box";

    // The poll asks the status alone, with one short wait.
    backend->calls.clear();
    ASSERT_TRUE(pcWaitFor([&] { return backend->calls.count("setShortWait 0") >= 2; }));
    const QStringList probe = {QString("setShortWait %1").arg(CAppManagement::kProbeWaitMs), "readGeneratorStatus",
                               "setShortWait 0"};
    const int at = backend->calls.indexOf(probe.first());
    ASSERT_GE(at, 0) << backend->calls.join(", ").toStdString();
    EXPECT_EQ(backend->calls.mid(at, 3), probe) << backend->calls.join(", ").toStdString();
    for (const QString& call : backend->calls)
        EXPECT_TRUE(probe.contains(call)) << call.toStdString();

    // It answers again: the commands go out once more, nothing refused
    // meanwhile among them; the poll waits the link's own time again.
    management->setNoAnswerLimitMs(CAppManagement::kNoAnswerLimitMs);
    backend->statusResult = TOOL_ERROR_COM_NONE;
    ASSERT_TRUE(pcWaitFor([&] { return !silent; }));
    backend->calls.clear();
    send(commands().front());
    EXPECT_EQ(backend->calls, QStringList({"takeControl"}));
    EXPECT_TRUE(refusals.empty());
    backend->calls.clear();
    ASSERT_TRUE(pcWaitFor([&] { return backend->calls.count("readGeneratorStatus") >= 2; }));
    for (const QString& call : backend->calls)
        EXPECT_FALSE(call.startsWith("setShortWait")) << call.toStdString();
}

// A reset (Disconnect, the program's end) while the generator does not
// answer sends it nothing more: the link is closed at once, where an
// answering one is first asked to release control.
TEST_F(AppManagementLinkWaits, AResetDuringTheSilenceOnlyClosesTheLink)
{
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "answering");
        states.states.clear();
        ASSERT_NO_FATAL_FAILURE(connectFake());
        management->setNoAnswerLimitMs(silent ? 300 : CAppManagement::kNoAnswerLimitMs);
        bool shownSilent = false;
        const QMetaObject::Connection watch = QObject::connect(
            management.get(), &CAppManagement::signalGeneratorAnswering, [&](bool answering, QDateTime) {
                shownSilent = !answering;
            });
        if (silent) {
            backend->statusResult = TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT;
            ASSERT_TRUE(pcWaitFor([&] { return shownSilent; }));
        }
        QObject::disconnect(watch);
        backend->calls.clear();
        management->slotSetStateApplication(mgmtRequest(kStateLayerOneReset, kStateLayerTwoDisconnected));
        ASSERT_TRUE(pcWaitFor([&] { return states.states.back().l1 == kStateLayerOneReset; }));
        QStringList sent;
        for (const QString& call : backend->calls) {
            if (call != "readGeneratorStatus" && !call.startsWith("setShortWait"))
                sent << call;
        }
        EXPECT_EQ(sent, silent ? QStringList({"disconnectDevice"}) : QStringList({"releaseControl", "disconnectDevice"}));
        management->slotBackendChanged(nullptr);
    }
}

// A TCP peer on loopback that takes the connection and every request and
// never answers.
class SilentPeer
{
public:
    SilentPeer()
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* client = server.nextPendingConnection())
                QObject::connect(client, &QIODevice::readyRead, [this, client] { received += client->readAll(); });
        });
    }
    quint16 port() const { return server.serverPort(); }
    QTcpServer server;
    QByteArray received;
};

// Disconnect during a wait for a silent generator over TCP (the link's own
// times: 3 attempts of 5 s for the status read that take control makes
// first): the wait ends at once, the command returns in well under a
// second without a box, the link is closed. Removing the backend from the
// same events (the factory's road) deletes it only after the waiting call
// has returned.
TEST_F(AppManagementLinkWaits, DisconnectDuringAWaitEndsItAtOnceAndNothingIsDeletedUnderTheWaitingCall)
{
    struct Row {
        const char* what;
        std::function<void(CAppManagement&)> during;
        bool backendGoes;
    } rows[] = {
        {"Disconnect (a reset asked for)",
         [](CAppManagement& m) { m.slotSetStateApplication(mgmtRequest(kStateLayerOneReset, kStateLayerTwoDisconnected)); },
         false},
        {"the backend removed", [](CAppManagement& m) { m.slotBackendChanged(nullptr); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SilentPeer peer;
        auto* link = new CComAsipEthernetBackend();
        ASSERT_EQ(link->setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", peer.port())),
                  TOOL_ERROR_COM_NONE);
        management->slotBackendChanged(link);
        ASSERT_EQ(link->connectDevice(), TOOL_ERROR_COM_NONE);
        QPointer<CComAsipEthernetBackend> alive(link);
        bool deletedUnderTheCall = false;
        QObject::connect(link, &QObject::destroyed, [&] { deletedUnderTheCall = insideCall; });

        bool waitedInExchange = false;
        QElapsedTimer sinceDisconnect;
        QTimer::singleShot(300, [&] {
            waitedInExchange = comExchangeRunningInThisThread();
            sinceDisconnect.start();
            row.during(*management);
        });
        reports.reports.clear();
        insideCall = true;
        QMetaObject::invokeMethod(management.get(), "slotSetInterfaceActive", Q_ARG(bool, true));
        insideCall = false;
        ASSERT_TRUE(sinceDisconnect.isValid()) << "the command returned before the disconnect";
        const qint64 tookMs = sinceDisconnect.elapsed();

        EXPECT_TRUE(waitedInExchange);
        EXPECT_LT(tookMs, 1000) << "the wait ended at the disconnect, not after the link's time";
        EXPECT_FALSE(deletedUnderTheCall);
        EXPECT_TRUE(reports.reports.empty()) << "the user's own disconnect is no failure to show";
        if (row.backendGoes) {
            ASSERT_TRUE(alive) << "still there when the call returns";
            EXPECT_NE(alive->getConnectionState(), CComAbstractBackend::e_Connected) << "its link was closed";
            EXPECT_TRUE(pcWaitFor([&] { return alive.isNull(); }, 1000)) << "deleted once the frame has unwound";
        } else {
            ASSERT_TRUE(pcWaitFor([&] { return !states.states.empty() && states.states.back().l1 == kStateLayerOneReset; },
                                  1000));
            EXPECT_NE(link->getConnectionState(), CComAbstractBackend::e_Connected);
            // later calls on the closed link fail at once
            QElapsedTimer later;
            later.start();
            CComGeneratorStatus status;
            EXPECT_EQ(link->readGeneratorStatus(&status), TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED);
            EXPECT_LT(later.elapsed(), 100);
            management->slotBackendChanged(nullptr);
            EXPECT_TRUE(alive.isNull());
        }
        // one request reached the generator: the status read that waited
        ASSERT_FALSE(peer.received.isEmpty());
        EXPECT_EQ(peer.received.size(), quint8(peer.received.at(0)) + 1) << peer.received.toHex().toStdString();
        EXPECT_TRUE(reports.reports.empty());
    }
}

} // namespace
