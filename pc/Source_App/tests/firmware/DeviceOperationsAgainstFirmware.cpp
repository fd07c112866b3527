// The application management's device operations against the running
// ctrl_generator on a temporary board over TCP (free service port): the
// message history and the event log read and shown, the error reset, the
// software-update readers; a download and an upload with their progress,
// the poll paused while the transfer thread runs and resumed after it; a
// reset during a transfer that ends the transfer before the link closes;
// a parameter configuration saved, the value changed, the file loaded and
// the value restored.
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppConnectionSettings.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppParameterConfigurationHandling.h"
#include "Source_App/CAppStorageParameter.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_App/CAppTransferBorder.h"
#include "Source_Com/CComAsipMaster.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/GuiUserRoles.h"
#include "ManagementHarness.h"
#include "ReportRecorder.h"
#include "fakes/DevOpsRequester.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/WindowTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A configuration parameter of the generator: write level 1, written only
// with control held, limits 1000 to 100000, default 1000.
constexpr int kDevOpsFwLimited = 573;
// Size of the device file the transfers move: long enough that the poll
// comes due while it runs.
constexpr int kDevOpsFwTransferBytes = 2 << 20;

QByteArray devOpsFwContent(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * seed) ^ (i >> 8));
    return bytes;
}

class DeviceOperationsAgainstFirmware : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        ASSERT_TRUE(QDir().mkpath(folder.filePath("xsd")));
        ASSERT_TRUE(QFile::copy(KM_PARAMETER_CONFIGURATION_XSD,
                                folder.path() + CAppParameterConfigurationHandling::schemaRelativePath()));
        const QString pcSettings = folder.filePath("pc-AccessCode.conf");
        ASSERT_TRUE(QFile::copy(KM_ACCESS_CODE_SETTINGS, pcSettings));
        CComAsipMaster::setAccessCodeSettingsFile(pcSettings);
        // A board of its own with the log-on settings, so that the factory's
        // level (uploads) can be logged on to.
        root = folder.filePath("board");
        const QString config = root + "/opt/ZQ/prog/config";
        ASSERT_TRUE(QDir().mkpath(config));
        ASSERT_TRUE(QFile::copy(KM_ACCESS_CODE_SETTINGS, config + "/AccessCode.conf"));
        QFile::setPermissions(config + "/AccessCode.conf", QFile::ReadOwner | QFile::WriteOwner);
        generator = std::make_unique<CtrlGeneratorProcess>(
            std::vector<std::string>{"--root", root.toStdString(), "--service-port", "0", "--customer-port", "0"},
            std::vector<std::string>{});
        ASSERT_TRUE(generator->started());
        ASSERT_NE(generator->servicePort(), 0) << generator->text();
        settings.setSelectedInterface(CAppConnectionSettings::e_si_Ethernet);
        settings.setIpAddress("127.0.0.1");
        settings.setPort(generator->servicePort());
        settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);

        // A status read is made only when no transfer thread runs: the gate
        // is checked in the same call, in the only thread that starts one.
        QObject::connect(management.get(), &CAppManagement::signalDeviceStatus, management.get(),
                         [this](CComGeneratorStatus) {
                             ++statusReads;
                             pollWhileBusy = pollWhileBusy || AppTransferBorder::transferBusy(CAppManagement::s_pBackend);
                         });
        QObject::connect(factory.get(), &CAppBackendFactory::signalBackendChanged, management.get(),
                         &CAppManagement::slotBackendChanged);
        QObject::connect(&requester, &DevOpsRequester::signalGetFileTransferStatus, management.get(),
                         &CAppManagement::slotGetFileTransferProgressValue);
        QObject::connect(&requester, &DevOpsRequester::signalUploadFileToDevice, management.get(),
                         &CAppManagement::slotUploadFileToDevice);
        QObject::connect(&requester, &DevOpsRequester::signalDownloadFileFromDevice, management.get(),
                         &CAppManagement::slotLoadFileFromDevice);
        management->slotSetConnectionSettings(settings);
        factory->slotChangeBackend(settings);
        ASSERT_NE(CAppManagement::s_pBackend, nullptr);
        management->slotSetStateApplication(mgmtRequest(kStateLayerOneDisconnected, kStateLayerTwoConnectDevice));
        ASSERT_TRUE(pcWaitFor([&] { return !states.states.empty(); }, 20000));
        ASSERT_EQ(states.states.back(), mgmtState(2, 202, 302)) << generator->text();
        management->slotSetStateApplication(mgmtRequest(2, 202, 310));
        ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetInterfaceActive", Q_ARG(bool, true)));
        ASSERT_TRUE(pcWaitFor([&] { return management->generatorStatus().isControlActive(); }, 10000));
        reports.reports.clear();
    }
    void TearDown() override
    {
        CAppParameterConfigurationHandling::setFileChooser({});
        management.reset();
        factory.reset();
        generator.reset();
        CComAsipMaster::setAccessCodeSettingsFile(QString());
        QDir::setCurrent(previous);
    }

    void putDeviceFile(const QByteArray& content)
    {
        ASSERT_TRUE(QDir().mkpath(root + "/tmp"));
        QFile file(root + "/tmp/GenericReadFile");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(content), content.size());
    }

    // The progress as the transfer button asks for it; -2 when the query
    // threw.
    int progress()
    {
        int value = -2;
        try {
            emit requester.signalGetFileTransferStatus(&value);
        } catch (const CException&) {
            value = -2;
        }
        return value;
    }

    std::string reportText() const
    {
        return reports.reports.empty() ? std::string() : reports.reports.front().details.toStdString();
    }

    QTemporaryDir folder;
    QString previous;
    QString root;
    std::unique_ptr<CtrlGeneratorProcess> generator;
    CAppConnectionSettings settings;
    windowtest::QtWarningGuard warnings;
    GuiThreadWatchdog watchdog{20};
    ReportRecorder reports;
    std::unique_ptr<CAppBackendFactory> factory = std::make_unique<CAppBackendFactory>();
    std::unique_ptr<CAppManagement> management = std::make_unique<CAppManagement>();
    MgmtStateRecorder states{management.get()};
    DevOpsRequester requester;
    int statusReads = 0;
    bool pollWhileBusy = false;
};

TEST_F(DeviceOperationsAgainstFirmware, HistoryEventLogResetAndUpdateReaders)
{
    std::vector<CComMessageList> histories;
    std::vector<CComEventList> logs;
    QObject::connect(management.get(), &CAppManagement::signalShowMessageHistory, management.get(),
                     [&](CComMessageList l) { histories.push_back(l); });
    QObject::connect(management.get(), &CAppManagement::signalShowEventLog, management.get(),
                     [&](CComEventList l) { logs.push_back(l); });
    management->slotSendRequestMessageHistory();
    management->slotSendRequestEventLog();
    EXPECT_TRUE(reports.reports.empty()) << reportText();
    EXPECT_EQ(histories.size(), 1u);
    ASSERT_EQ(logs.size(), 1u);
    // The control taken in the set-up is in the log.
    EXPECT_GE(logs[0].count(), 1);

    management->slotResetCurrentMessages();
    EXPECT_TRUE(reports.reports.empty()) << reportText();

    // The readers of the update state and total amount: read, never shown.
    EXPECT_NE(management->readSoftwareUpdateState(), 57);
    management->readSoftwareUpdateTotalAmount();
    int percent = -1;
    management->getUpdateProgressValue(&percent);
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
    EXPECT_TRUE(reports.reports.empty()) << reportText();
}

TEST_F(DeviceOperationsAgainstFirmware, TransfersPauseThePollUntilTheirThreadHasEnded)
{
    const QByteArray content = devOpsFwContent(kDevOpsFwTransferBytes, 13);
    putDeviceFile(content);
    const QString local = folder.filePath("SoftOszi");
    ASSERT_TRUE(pcWaitFor([&] { return statusReads > 0; }, 10000));

    emit requester.signalDownloadFileFromDevice(QFileInfo(local));
    ASSERT_TRUE(reports.reports.empty()) << reportText();
    const int readsAtStart = statusReads;
    std::vector<int> seen;
    QElapsedTimer busyFor;
    busyFor.start();
    ASSERT_TRUE(pcWaitFor(
        [&] {
            seen.push_back(progress());
            return !AppTransferBorder::transferBusy(CAppManagement::s_pBackend);
        },
        60000));
    const qint64 busyMs = busyFor.elapsed();
    EXPECT_FALSE(pollWhileBusy);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](int p) { return p >= 0 && p < 100; }));
    std::printf("download of %d bytes: %lld ms, %zu progress queries\n", kDevOpsFwTransferBytes,
                static_cast<long long>(busyMs), seen.size());
    QFile copy(local);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), content);
    // The poll goes on.
    ASSERT_TRUE(pcWaitFor([&] { return statusReads > readsAtStart; }, 10000));

    // An upload of the archive object (the factory's level and control).
    ASSERT_TRUE(management->slotChangeUserRoleInDevice(e_ur_Factory)) << reportText();
    const QString archive = folder.filePath("Bin.Application");
    {
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(devOpsFwContent(64 * 1024, 7));
    }
    emit requester.signalUploadFileToDevice(QFileInfo(archive));
    ASSERT_TRUE(reports.reports.empty()) << reportText();
    ASSERT_TRUE(pcWaitFor([&] { return !AppTransferBorder::transferBusy(CAppManagement::s_pBackend); }, 60000));
    EXPECT_EQ(progress(), 100);
    EXPECT_TRUE(reports.reports.empty()) << reportText();
}

TEST_F(DeviceOperationsAgainstFirmware, AResetDuringATransferEndsItBeforeTheLinkCloses)
{
    putDeviceFile(devOpsFwContent(kDevOpsFwTransferBytes, 5));
    CComAbstractBackend* backend = CAppManagement::s_pBackend;
    std::vector<bool> busyAtStateChange;
    QObject::connect(backend, &CComAbstractBackend::signalConnStateChanged, management.get(),
                     [&](CComAbstractBackend::E_ComConnectionState) {
                         busyAtStateChange.push_back(AppTransferBorder::transferBusy(backend));
                     });
    emit requester.signalDownloadFileFromDevice(QFileInfo(folder.filePath("SoftOszi")));
    ASSERT_TRUE(AppTransferBorder::transferBusy(backend));
    management->slotSetStateApplication(mgmtRequest(3, 103, 310));
    ASSERT_TRUE(pcWaitFor([&] { return states.states.back() == mgmtState(3, 103, 310); }, 30000));
    EXPECT_FALSE(AppTransferBorder::transferBusy(backend));
    ASSERT_FALSE(busyAtStateChange.empty()) << "the link was closed";
    for (bool busy : busyAtStateChange)
        EXPECT_FALSE(busy) << "the link changed while the transfer thread ran";
    EXPECT_EQ(backend->getConnectionState(), CComAbstractBackend::e_NotConnected);

    // The factory deletes the backend: no transfer thread is destroyed while
    // it runs (the warning guard fails the test on "QThread: Destroyed").
    CAppConnectionSettings none;
    factory->slotChangeBackend(none);
    EXPECT_EQ(CAppManagement::s_pBackend, nullptr);
}

TEST_F(DeviceOperationsAgainstFirmware, ABackendChangeDuringATransferEndsItBeforeTheBackendGoes)
{
    putDeviceFile(devOpsFwContent(kDevOpsFwTransferBytes, 3));
    QPointer<CComAbstractBackend> backend = CAppManagement::s_pBackend;
    emit requester.signalDownloadFileFromDevice(QFileInfo(folder.filePath("SoftOszi")));
    ASSERT_TRUE(AppTransferBorder::transferBusy(backend));
    // The factory announces no backend; the management aborts the transfer,
    // awaits its thread and deletes the backend (the warning guard fails the
    // test on "QThread: Destroyed").
    CAppConnectionSettings none;
    factory->slotChangeBackend(none);
    EXPECT_TRUE(backend.isNull());
    EXPECT_EQ(CAppManagement::s_pBackend, nullptr);
    mgmtSettle();
}

TEST_F(DeviceOperationsAgainstFirmware, AConfigurationSavedChangedAndLoadedRestoresTheValue)
{
    CAppStorageTab tab;
    tab.setId(1);
    auto* parameter = new CAppStorageParameter();
    parameter->setId(kDevOpsFwLimited);
    parameter->setSubId(1);
    parameter->setDataType(CComVariant::uint32);
    parameter->setSaveToConfiguration(true);
    auto* widget = new CAppStorageWidget();
    widget->setParameter(parameter);
    tab.addWidget(widget);
    CAppStorageSwVersion version;
    version.insertTab(&tab);
    const QString file = folder.filePath("generator.xml");
    CAppParameterConfigurationHandling::setFileChooser(
        [&](CAppParameterConfigurationHandling::E_FileChoice, QWidget*, const QString&, const QString&,
            const QString&) { return file; });

    CAppParamVal value(kDevOpsFwLimited, 1);
    value.setValue(CComVariant(quint32(0), CComVariant::uint32));
    const quint32 before = management->readParameterValueNow(value).getValue().toUint32();
    management->slotSaveParameterConfiguration(&version);
    ASSERT_TRUE(reports.reports.empty()) << reportText();
    EXPECT_EQ(CAppParameterConfigurationHandling::validateFile(file, KM_PARAMETER_CONFIGURATION_XSD),
              TOOL_ERROR_XML_NONE);

    value.setValue(CComVariant(before + 4000, CComVariant::uint32));
    management->slotSendParameterValue(value);
    ASSERT_TRUE(reports.reports.empty()) << reportText();
    ASSERT_EQ(management->readParameterValueNow(value).getValue().toUint32(), before + 4000);

    management->slotLoadParameterConfiguration();
    EXPECT_TRUE(reports.reports.empty()) << reportText();
    EXPECT_EQ(management->readParameterValueNow(value).getValue().toUint32(), before);
}

} // namespace
