// The test firmware's update manager driven by the PC library's TCP
// backend against the running ctrl_platform: the update command begins an
// attempt, an archive written as "Bin.Application" is unpacked and checked
// until the manager waits for the start command; an archive made for
// another device type is refused and the manager is idle again.
#include "Source_Com/CComAsipEthernetBackend.h"
#include "Source_Com/CComAsipMaster.h"
#include "Source_Com/CComVariant.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/PcWaitFor.h"
#include "testsupport/TimeScale.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <functional>
#include <memory>

namespace {

constexpr E_ComErrorCode kPlatformUpdateOk = TOOL_ERROR_COM_NONE;
// An error code built from the device's item result 66. upload() treats it as "ask again", while
// any other result ends its retry loop at once.
constexpr E_ComErrorCode kPlatformUpdateBusy = comParamValueError(66);
// The update's parameters on the test firmware and the values of its state.
constexpr quint16 kPlatformUpdateCommand = 21;
constexpr quint16 kPlatformUpdateState = 22;
constexpr quint8 kPlatformCommandRequest = 4;
constexpr quint8 kPlatformCommandAbort = 255;
constexpr quint8 kPlatformStateWaitForSource = 2;
constexpr quint8 kPlatformStateIdle = 5;
constexpr quint8 kPlatformStateReady = 9;

class PlatformSoftwareUpdateThroughThePcLibrary : public ::testing::Test
{
protected:
    // The order matters: both access-code files are in place before the program starts and before
    // the backend connects, and the port is known only once the program runs. The test body is
    // skipped if an assertion here fails.
    void SetUp() override
    {
        ASSERT_TRUE(board.isValid());
        root = board.filePath("board");
        const QString config = root + "/opt/ZQ/prog/config";
        ASSERT_TRUE(QDir().mkpath(config));
        const QString settings = QStringLiteral(KM_SOURCE_DIR) + "/controller/interfaces/config/AccessCode.conf";
        ASSERT_TRUE(QFile::copy(settings, config + "/AccessCode.conf"));
        // QFile::copy takes over the permissions of its source, so a read-only source tree would
        // leave a read-only file on the board. This makes the copy readable and writable for the
        // owner in either case.
        QFile::setPermissions(config + "/AccessCode.conf", QFile::ReadOwner | QFile::WriteOwner);
        const QString pcSettings = board.filePath("pc-AccessCode.conf");
        ASSERT_TRUE(QFile::copy(settings, pcSettings));
        // A static setting, not tied to one backend, so it would outlast this fixture and point
        // into a deleted temporary folder. TearDown therefore sets it again.
        CComAsipMaster::setAccessCodeSettingsFile(pcSettings);
        platform = std::make_unique<CtrlGeneratorProcess>(
            KM_CTRL_PLATFORM_PATH,
            std::vector<std::string>{"--root", root.toStdString(), "--service-port", "0", "--customer-port", "0"},
            std::vector<std::string>{"KM09_MOUNTED_NFS=1", "KM09STARTUPRESULT=0"});
        ASSERT_TRUE(platform->started());
        const std::uint16_t port = platform->servicePort(static_cast<int>(scaledMs(10000)));
        ASSERT_NE(port, 0) << platform->text();
        // Configured through the concrete type, then moved into the base-class pointer. After the
        // move tcp is empty, so later calls go through backend.
        auto tcp = std::make_unique<CComAsipEthernetBackend>();
        ASSERT_EQ(tcp->setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", port)),
                  kPlatformUpdateOk);
        backend = std::move(tcp);
        // Connected before connectDevice(), so no transfer end can precede the recording. The
        // lambda holds this, so the backend must be gone before transferEnds is; TearDown sees to
        // that by resetting it.
        QObject::connect(backend.get(), &CComAbstractBackend::signalFileTransferEnd,
                         [this](E_ComErrorCode code) { transferEnds.push_back(code); });
        ASSERT_EQ(backend->connectDevice(), kPlatformUpdateOk) << platform->text();
        ASSERT_EQ(backend->takeControl(), kPlatformUpdateOk);
        ASSERT_EQ(backend->setUserRole(2), kPlatformUpdateOk) << "uploads need the factory level";
    }

    void TearDown() override
    {
        // googletest runs TearDown even when SetUp stopped at a failed assertion, so backend and
        // platform may still be null here.
        if (backend)
            backend->disconnectDevice();
        backend.reset();
        if (platform && platform->started()) {
            EXPECT_EQ(platform->endWith(SIGTERM), 0) << platform->text();
        }
        platform.reset();
        CComAsipMaster::setAccessCodeSettingsFile(QString());
    }

    // A failed ASSERT leaves only this helper. The caller carries on, and the test is marked as
    // failed.
    static void writeFile(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // An update archive of a definition for the device type and product
    // code, with its one component file, by the host's tar and bzip2.
    QString archiveFor(const QString& name, quint32 deviceType, quint32 productCode)
    {
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        const QString folder = pc.filePath(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        // Only the system's device type and product code vary, and both are inserted as decimal
        // numbers: a type of 10 gives SystemDeviceTypeZQ="10". The component's entry is the same
        // for each archive.
        const QString definition =
            QString("<?xml version=\"1.0\"?>\n<GenericUpdateInformation date=\"2026-12-14\" author=\"km\" "
                    "version=\"0.1\" IntegrationLevel=\"2,3\" SystemDeviceTypeZQ=\"%1\" SystemProductCode=\"%2\" "
                    "SoftwareVersion=\"0x01020304\" GeneratorSystemId=\"2\">\n"
                    "<Component DeviceTypeZQ=\"0xA01\" ProductCode=\"256\" requestedHardwareVersion=\"2\" "
                    "newSoftwareVersion=\"8\" timeoutForErase=\"3000\" timeoutForTransfer=\"500\" "
                    "downloadFormat=\"hex\" fileName=\"./UpdateFiles/dsp.hex\" forceUpdate=\"0\" blockSize=\"64\"/>\n"
                    "</GenericUpdateInformation>\n")
                .arg(deviceType)
                .arg(productCode);
        writeFile(folder + "/UpdateFileDefinition.xml", definition.toUtf8());
        // A lone Intel HEX end-of-file record: no data bytes, address 0000, type 01, checksum FF
        // (01 + FF = 100, low byte 0).
        writeFile(folder + "/dsp.hex", ":00000001FF\n");
        const QString archive = pc.filePath(name + ".tar.bz2");
        QProcess tar;
        // With -C the two files are stored by bare name, without the temporary folder's path.
        tar.start("tar", QStringList{"-cjf", archive, "-C", folder, "UpdateFileDefinition.xml", "dsp.hex"});
        // waitForFinished() is also false when tar could not be started. The exit code counts only
        // after a normal exit, hence the order of the checks.
        EXPECT_TRUE(tar.waitForFinished(30000) && tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0);
        return archive;
    }

    quint32 readU32(quint16 index)
    {
        CComParamVal value;
        EXPECT_EQ(backend->readParameter(CComParamDef(index, 1, CComVariant::uint32), &value), kPlatformUpdateOk)
            << index;
        return value.getValue().toUint32();
    }
    // A failed read gives 0xFF, which is none of the states awaited here, so waitForState() simply
    // polls on.
    quint8 updateState()
    {
        CComParamVal value;
        if (backend->readParameter(CComParamDef(kPlatformUpdateState, 1, CComVariant::uint8), &value) !=
            kPlatformUpdateOk)
            return 0xFF;
        return value.getValue().toUint8();
    }
    // True once a read shows the state (a second read could meet the next
    // step, or a failed read).
    bool waitForState(quint8 state)
    {
        return pcWaitFor([&] { return updateState() == state; }, 20000);
    }
    // The result tells only whether the write was accepted. Its effect on the manager has to be
    // awaited with waitForState().
    E_ComErrorCode command(quint8 value)
    {
        return backend->writeParameter(
            CComParamVal(kPlatformUpdateCommand, 1, CComVariant(value, CComVariant::uint8), 0));
    }
    // Writes the archive as "Bin.Application"; the transfer's result (busy
    // answers are asked again).
    E_ComErrorCode upload(const QString& local)
    {
        E_ComErrorCode started = kPlatformUpdateOk;
        // The wait's own result isn't needed: if the device stays busy to the end, started still
        // holds the busy code and is returned below.
        pcWaitFor([&] {
            started = backend->updateSoftware(local);
            return started != kPlatformUpdateBusy;
        }, 10000);
        if (started != kPlatformUpdateOk)
            return started;
        // Ends of earlier uploads stay in the list. With one recorded before, this upload waits
        // for a second entry instead of taking the old result.
        const std::size_t endsBefore = transferEnds.size();
        pcWaitFor([&] {
            return !backend->isFileTransferActive() && transferEnds.size() > endsBefore;
        }, 20000);
        // Without a new end in time an error is returned so that the caller's assertion fails; the
        // connection itself isn't checked here.
        return transferEnds.size() > endsBefore ? transferEnds.back() : TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    }

    QTemporaryDir board;
    QTemporaryDir pc;
    QString root;
    std::unique_ptr<CtrlGeneratorProcess> platform;
    std::unique_ptr<CComAbstractBackend> backend;
    std::vector<E_ComErrorCode> transferEnds;
};

// The state runs 5, request 4, 2, upload, 9, then abort 255, 5, request 4, 2, upload, and back to
// 5.
TEST_F(PlatformSoftwareUpdateThroughThePcLibrary, AnUploadedArchiveIsCheckedUntilReadyAndAForeignOneIsRefused)
{
    ASSERT_TRUE(waitForState(kPlatformStateIdle)) << platform->text();
    // Read from the device, so the first archive matches whatever identity the firmware reports.
    const quint32 deviceType = readU32(1);
    const quint32 productCode = readU32(2);

    ASSERT_EQ(command(kPlatformCommandRequest), kPlatformUpdateOk);
    ASSERT_TRUE(waitForState(kPlatformStateWaitForSource)) << platform->text();
    const QString archive = archiveFor("system", deviceType, productCode);
    ASSERT_EQ(upload(archive), kPlatformUpdateOk) << platform->text();
    ASSERT_TRUE(waitForState(kPlatformStateReady)) << platform->text();
    EXPECT_TRUE(QFile::exists(root + "/opt/ZQ/prog/UpdateFiles/dsp.hex"));

    // Another attempt with an archive for another device type.
    ASSERT_EQ(command(kPlatformCommandAbort), kPlatformUpdateOk);
    ASSERT_TRUE(waitForState(kPlatformStateIdle)) << platform->text();
    ASSERT_EQ(command(kPlatformCommandRequest), kPlatformUpdateOk);
    ASSERT_TRUE(waitForState(kPlatformStateWaitForSource)) << platform->text();
    // Checked before the second upload, so the file can only be a leftover of the first attempt.
    EXPECT_FALSE(QFile::exists(root + "/opt/ZQ/prog/UpdateFiles/dsp.hex")) << "a new attempt empties the folder";
    // Only the device type differs. The transfer itself still succeeds; the refusal shows in the
    // state afterwards.
    ASSERT_EQ(upload(archiveFor("foreign", deviceType + 1, productCode)), kPlatformUpdateOk) << platform->text();
    // The manager was seen waiting for a source before the upload, so idle here isn't left over
    // from the abort.
    ASSERT_TRUE(waitForState(kPlatformStateIdle)) << platform->text();
    EXPECT_EQ(updateState(), kPlatformStateIdle);
}

}  // namespace
