// The controller's software update driven by the PC library's TCP backend
// against the running ctrl_generator: an update archive written as
// "Bin.Application" is checked and waits for the start command (a second
// archive is refused meanwhile); the start command brings the generator
// into its safe state through its safe-mode handler, and the run replaces
// the program files in the board's program folder, backing up the old ones.
#include "Source_Com/CComAsipEthernetBackend.h"
#include "Source_Com/CComAsipMaster.h"
#include "Source_Com/CComVariant.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/PcWaitFor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

namespace {

constexpr E_ComErrorCode kUpdateOk = TOOL_ERROR_COM_NONE;
constexpr E_ComErrorCode kUpdateBusy = comParamValueError(66);
constexpr E_ComErrorCode kArchiveRefused = comParamValueError(22);
// The update's parameters on the controller and the values of its state.
constexpr quint16 kUpdateCommand = 21;
constexpr quint16 kUpdateState = 22;
constexpr quint16 kIntegrationLevel = 15;
constexpr quint8 kStateWaitingForArchive = 2;
constexpr quint8 kStateReadyToUpdate = 9;
constexpr quint8 kStateFinished = 7;
constexpr quint8 kCommandAbort = 255;

class SoftwareUpdateThroughThePcLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(board.isValid());
        root = board.filePath("board");
        const QString config = root + "/opt/ZQ/prog/config";
        ASSERT_TRUE(QDir().mkpath(config));
        ASSERT_TRUE(QDir().mkpath(root + "/opt/ZQ/prog/bin"));
        writeFile(root + "/opt/ZQ/prog/bin/program", "old program");
        const QString settings = QStringLiteral(KM_SOURCE_DIR) + "/controller/interfaces/config/AccessCode.conf";
        ASSERT_TRUE(QFile::copy(settings, config + "/AccessCode.conf"));
        QFile::setPermissions(config + "/AccessCode.conf", QFile::ReadOwner | QFile::WriteOwner);
        const QString pcSettings = board.filePath("pc-AccessCode.conf");
        ASSERT_TRUE(QFile::copy(settings, pcSettings));
        CComAsipMaster::setAccessCodeSettingsFile(pcSettings);
        // the last start went well: the run keeps a backup
        generator = std::make_unique<CtrlGeneratorProcess>(
            std::vector<std::string>{"--root", root.toStdString(), "--service-port", "0", "--customer-port", "0"},
            std::vector<std::string>{"KM09STARTUPRESULT=0"});
        ASSERT_TRUE(generator->started());
        const std::uint16_t port = generator->servicePort();
        ASSERT_NE(port, 0) << generator->text();
        auto tcp = std::make_unique<CComAsipEthernetBackend>();
        ASSERT_EQ(tcp->setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", port)), kUpdateOk);
        backend = std::move(tcp);
        QObject::connect(backend.get(), &CComAbstractBackend::signalFileTransferEnd,
                         [this](E_ComErrorCode code) { transferEnds.push_back(code); });
        ASSERT_EQ(backend->connectDevice(), kUpdateOk);
        ASSERT_EQ(backend->takeControl(), kUpdateOk);
        ASSERT_EQ(backend->setUserRole(2), kUpdateOk) << "uploads need the factory level";
    }

    void TearDown() override
    {
        if (backend)
            backend->disconnectDevice();
        backend.reset();
        generator.reset();
        CComAsipMaster::setAccessCodeSettingsFile(QString());
    }

    static void writeFile(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A bzip2-compressed tar file of the entries of folder, by the host's tar.
    static bool tarBz(const QString& archive, const QString& folder, const QStringList& entries)
    {
        QProcess tar;
        tar.start("tar", QStringList{"-cjf", archive, "-C", folder} + entries);
        return tar.waitForFinished(30000) && tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0;
    }

    quint32 readU32(quint16 index, CComVariant::E_Type type = CComVariant::uint32)
    {
        CComParamVal value;
        EXPECT_EQ(backend->readParameter(CComParamDef(index, 1, type), &value), kUpdateOk) << index;
        return type == CComVariant::sint32 ? static_cast<quint32>(value.getValue().toSint32())
                                           : value.getValue().toUint32();
    }
    quint8 updateState()
    {
        CComParamVal value;
        if (backend->readParameter(CComParamDef(kUpdateState, 1, CComVariant::uint8), &value) != kUpdateOk)
            return 0xFF;
        return value.getValue().toUint8();
    }
    // True once a read shows the state. The state is not read a second time:
    // the controller's start resets the update three times (its own start,
    // then the writes of its build number and version), so "waiting for an
    // archive" can show and pass again before the start is over.
    bool waitForState(quint8 state, int ms)
    {
        return pcWaitFor([&] { return updateState() == state; }, ms);
    }
    // Writes the archive as "Bin.Application"; the start's result (busy
    // answers, while the device works on an earlier archive, are asked again).
    E_ComErrorCode upload(const QString& local)
    {
        E_ComErrorCode started = kUpdateOk;
        pcWaitFor([&] {
            started = backend->updateSoftware(local);
            return started != kUpdateBusy;
        }, 10000);
        if (started != kUpdateOk)
            return started;
        const std::size_t endsBefore = transferEnds.size();
        pcWaitFor([&] { return !backend->isFileTransferActive() && transferEnds.size() > endsBefore; }, 20000);
        return transferEnds.size() > endsBefore ? transferEnds.back() : TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    }

    QTemporaryDir board;
    QTemporaryDir pc;
    QString root;
    std::unique_ptr<CtrlGeneratorProcess> generator;
    std::unique_ptr<CComAbstractBackend> backend;
    std::vector<E_ComErrorCode> transferEnds;
};

TEST_F(SoftwareUpdateThroughThePcLibrary, AnUploadedArchiveIsCheckedThenInstalledInTheSafeState)
{
    ASSERT_TRUE(waitForState(kStateWaitingForArchive, 10000)) << generator->text();
    // An archive for this controller: its identity as it reports it.
    const quint32 deviceType = readU32(1);
    const quint32 productCode = readU32(2);
    const quint32 hardware = readU32(11);
    const quint32 version = readU32(396, CComVariant::sint32);
    ASSERT_TRUE(QDir().mkpath(pc.filePath("program/bin")));
    writeFile(pc.filePath("program/bin/program"), "new program");
    ASSERT_TRUE(QDir().mkpath(pc.filePath("system")));
    ASSERT_TRUE(tarBz(pc.filePath("system/ctrl.tar.bz2"), pc.filePath("program"), {"bin"}));
    const QString definition =
        QString("<GenericUpdateInformation IntegrationLevel=\"2\" SystemDeviceTypeZQ=\"%1\" SystemProductCode=\"%2\">\n"
                "<Component DeviceTypeZQ=\"%1\" ProductCode=\"%2\" requestedHardwareVersion=\"%3\" "
                "newSoftwareVersion=\"%4\" downloadFormat=\"localTarBz\" fileName=\"./UpdateFiles/ctrl.tar.bz2\"/>\n"
                "</GenericUpdateInformation>\n")
            .arg(deviceType)
            .arg(productCode)
            .arg(hardware)
            .arg(version + 1);
    writeFile(pc.filePath("system/UpdateFileDefinition.xml"), definition.toUtf8());
    const QString archive = pc.filePath("System.tar.bz2");
    ASSERT_TRUE(tarBz(archive, pc.filePath("system"), {"UpdateFileDefinition.xml", "ctrl.tar.bz2"}));

    ASSERT_EQ(upload(archive), kUpdateOk) << generator->text();
    ASSERT_TRUE(waitForState(kStateReadyToUpdate, 10000)) << generator->text();
    EXPECT_EQ(readFile(root + "/opt/ZQ/prog/UpdateFiles/System.tar.bz2"), readFile(archive));
    // A second archive would stay unused: it is refused, the first one stays.
    writeFile(pc.filePath("other.tar.bz2"), "another archive");
    EXPECT_EQ(backend->updateSoftware(pc.filePath("other.tar.bz2")), kArchiveRefused);
    EXPECT_EQ(readFile(root + "/opt/ZQ/prog/UpdateFiles/System.tar.bz2"), readFile(archive));
    EXPECT_EQ(updateState(), kStateReadyToUpdate);
    EXPECT_EQ(readFile(root + "/opt/ZQ/prog/bin/program"), QByteArray("old program"));

    // The start command: the safe state, then the run.
    ASSERT_EQ(backend->startSoftwareUpdate(), kUpdateOk);
    ASSERT_TRUE(waitForState(kStateFinished, 30000)) << generator->text();
    EXPECT_EQ(readFile(root + "/opt/ZQ/prog/bin/program"), QByteArray("new program"));
    EXPECT_EQ(readFile(root + "/opt/ZQ/.prog.old/bin/program"), QByteArray("old program"));
    EXPECT_EQ(readU32(kIntegrationLevel), 2u);
    EXPECT_TRUE(generator->waitForOutput("second(s) download time")) << generator->text();
    EXPECT_TRUE(QString::fromStdString(generator->text()).contains("Update the System\n")) << generator->text();

    // Only an abort leaves the finished run; then an archive is taken again.
    const CComParamVal abort(kUpdateCommand, 1, CComVariant(quint8(kCommandAbort), CComVariant::uint8), 0);
    ASSERT_EQ(backend->writeParameter(abort), kUpdateOk);
    EXPECT_TRUE(waitForState(kStateWaitingForArchive, 10000));
    EXPECT_FALSE(QFile::exists(root + "/opt/ZQ/prog/UpdateFiles/System.tar.bz2"));
}

}  // namespace
