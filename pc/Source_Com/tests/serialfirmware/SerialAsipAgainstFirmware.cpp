// The serial ASIP master against the running ctrl_generator: the far end of
// its service port (<root>/dev/ttyPSC0.far) on a temporary board.
#include "Source_Com/CComAsipMasterProtocol.h"
#include "Source_Com/ComParameterIndices.h"
#include "Source_Com/CComAsipSerialMaster.h"
#include "Source_Com/CComEvent.h"
#include "Source_Com/CComSerialFileTransferThread.h"
#include "Source_Com/CComVariant.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/EventHistoryDownload.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <QtEndian>

#include <memory>

namespace {

constexpr E_ComErrorCode kOk = TOOL_ERROR_COM_NONE;

class SerialAsipAgainstFirmware : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A board with the shipped access-code settings, so that a log-on
        // to the higher levels works; the PC reads the same constants.
        ASSERT_TRUE(board.isValid());
        root = board.filePath("board");
        const QString settings = root + "/opt/ZQ/prog/config/AccessCode.conf";
        ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KM_ACCESS_CODE_SETTINGS), settings));
        QFile::setPermissions(settings, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        CComAsipMaster::setAccessCodeSettingsFile(settings);
        generator = std::make_unique<CtrlGeneratorProcess>(
            std::vector<std::string>{"--root", root.toStdString(), "--service-port", "0", "--customer-port", "0"},
            std::vector<std::string>{});
        ASSERT_TRUE(generator->started());
        ASSERT_TRUE(generator->waitForOutput("opened ServiceIFC as RS232")) << generator->text();
        master = std::make_unique<CComAsipSerialMaster>();
        CComInterfaceSerialConfiguration config;
        config.setPortName(root + "/dev/ttyPSC0.far");
        config.setBaudRate(115200);
        master->setInterfaceConfiguration(config);
        ASSERT_EQ(master->connectToDevice(), kOk);
    }
    void TearDown() override
    {
        if (master) {
            master->disconnectFromDevice();
            master.reset();
        }
        generator.reset();
        CComAsipMaster::setAccessCodeSettingsFile(QString());
    }

    E_ComErrorCode takeControl()
    {
        QByteArray answer;
        const E_ComErrorCode r = master->transceive(CComAsipMasterProtocol::buildControlAccessRequest(true), answer);
        if (!comIsSuccess(r)) {
            return r;
        }
        CComAsipMasterProtocol codec;
        return codec.parseControlAccessResponse(answer);
    }

    int waitForTransfer(int ms = 20000)
    {
        int progress = 0;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            master->getFileTransferStatus(&progress);
            if (!master->fileTransferThread()->isRunning() && (progress == 100 || progress == -1)) {
                break;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
        master->fileTransferThread()->wait(ms);
        QCoreApplication::processEvents();
        return progress;
    }

    QTemporaryDir board;
    QString root;
    std::unique_ptr<CtrlGeneratorProcess> generator;
    std::unique_ptr<CComAsipSerialMaster> master;
};

CComParamDefList repeated(int id, int count)
{
    CComParamDefList list;
    for (int i = 0; i < count; ++i) {
        list.append(CComParamDef(id, 1, CComVariant::sint32));
    }
    return list;
}

TEST_F(SerialAsipAgainstFirmware, FramesAcknowledgeAndCrcAgreeOnBothSides)
{
    // The first request after opening the port, byte for byte: the firmware
    // acknowledges it and answers a frame whose CRC the PC accepts.
    QByteArray frame = QByteArray::fromHex("060001690001ff");
    QByteArray answer;
    const quint64 before = master->linkLayer()->bytesWrittenToLine();
    ASSERT_EQ(master->linkLayer()->transceive(&frame, &answer, CComSerialLinkLayer::e_pk_asip), kOk);
    EXPECT_EQ(master->linkLayer()->bytesWrittenToLine() - before, 12u) << "answered at the first attempt";
    ASSERT_EQ(answer.size(), 11);
    // status byte, service 1, 105.1, value follows, INTEGER32 value
    EXPECT_EQ(answer.mid(1, 6), QByteArray::fromHex("016900010004"));
    CComParamVal value;
    ASSERT_EQ(master->readParameter(CComParamDef(kParamDeviceType, 1, CComVariant::sint32), &value), kOk);
    EXPECT_EQ(value.getValue().toSint32(), qFromLittleEndian<qint32>(answer.constData() + 7));
}

TEST_F(SerialAsipAgainstFirmware, ReadsAndWritesOfParameters)
{
    CComParamVal value;
    ASSERT_EQ(master->readParameter(CComParamDef(kParamDeviceType, 1, CComVariant::sint32), &value), kOk);
    const qint32 deviceType = value.getValue().toSint32();
    // 27 items fill one request of 243 item bytes; the answer frame is the
    // longest the serial line carries here.
    CComParamValList results;
    ASSERT_EQ(master->readParameterList(repeated(kParamDeviceType, 27), &results, 1), kOk);
    ASSERT_EQ(results.size(), 27);
    for (const CComParamVal& item : results) {
        EXPECT_EQ(item.getValue().toSint32(), deviceType);
    }
    EXPECT_EQ(master->readParameter(CComParamDef(9999, 1, CComVariant::sint32), &value), 8453);
    // Writes need control access.
    EXPECT_EQ(master->writeParameter(CComParamVal(kParamResetErrors, 1, CComVariant(170, CComVariant::sint32), 0)), 8470);
    ASSERT_EQ(takeControl(), kOk);
    EXPECT_EQ(master->writeParameter(CComParamVal(kParamResetErrors, 1, CComVariant(170, CComVariant::sint32), 0)), kOk);
}

TEST_F(SerialAsipAgainstFirmware, LimitsOfAParameter)
{
    CComParamDefList defs;
    defs.append(CComParamDef(573, 1, CComVariant::uint32));
    CComParamValList lower, upper;
    ASSERT_EQ(master->readLowerLimits(defs, &lower), kOk);
    ASSERT_EQ(master->readUpperLimits(defs, &upper), kOk);
    ASSERT_EQ(lower.size(), 1);
    ASSERT_EQ(upper.size(), 1);
    EXPECT_EQ(lower.first().getValue().toUint32(), 1000u);
    EXPECT_EQ(upper.first().getValue().toUint32(), 100000u);
}

TEST_F(SerialAsipAgainstFirmware, EventHistoryDownload)
{
    ASSERT_EQ(takeControl(), kOk);
    QTemporaryDir dir;
    EXPECT_TRUE(eventHistoryHolds(*master, dir.filePath("Histo.Event"), 0x10004, [this] { return waitForTransfer(); }))
        << "taking control leaves event 0x10004";
}

TEST_F(SerialAsipAgainstFirmware, AnUploadBelowTheFactoryLevelIsRefused)
{
    ASSERT_EQ(takeControl(), kOk);
    QTemporaryDir dir;
    const QString local = dir.filePath("System.tar.bz2");
    {
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(300, 'x'));
    }
    EXPECT_EQ(master->updateSoftware(local, "Bin.Application"), 8470);
    int progress = 0;
    EXPECT_EQ(master->getFileTransferStatus(&progress), 8470);
    EXPECT_EQ(progress, -1);
    EXPECT_FALSE(QFile::exists(root + "/opt/ZQ/prog/UpdateFiles/System.tar.bz2"));
}

TEST_F(SerialAsipAgainstFirmware, UploadOfTheApplicationArchive)
{
    ASSERT_EQ(takeControl(), kOk);
    // Archives are taken from the factory level on: the log-on runs over
    // the serial line as well.
    ASSERT_EQ(master->setUserRole(2), kOk);
    qint32 role = -1;
    EXPECT_EQ(master->getUserRole(&role), kOk);
    EXPECT_EQ(role, 2);
    QTemporaryDir dir;
    // An update archive for this device (its identity, no component) whose
    // size is a multiple of the block size, so that its last block must
    // carry the last flag for the device to accept it. The device's updater
    // checks it and keeps it while it waits for the start command (an
    // archive it cannot use it would remove again).
    CComParamVal deviceType, productCode;
    ASSERT_EQ(master->readParameter(CComParamDef(1, 1, CComVariant::uint32), &deviceType), kOk);
    ASSERT_EQ(master->readParameter(CComParamDef(2, 1, CComVariant::uint32), &productCode), kOk);
    const QString local = dir.filePath("System.tar.bz2");
    QByteArray content;
    // A comment of letters that bzip2 cannot predict makes the archive grow
    // by about three quarters of a byte per letter: the comment is lengthened
    // towards the next multiple of 247 in a few steps.
    QByteArray noise;
    quint32 x = 2463534242u;
    for (int i = 0; i < 4000; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        noise.append("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"[x % 62]);
    }
    auto archiveWith = [&](int letters) {
        QFile definition(dir.filePath("UpdateFileDefinition.xml"));
        if (!definition.open(QIODevice::WriteOnly))
            return QByteArray();
        definition.write(QString("<GenericUpdateInformation IntegrationLevel=\"1\" SystemDeviceTypeZQ=\"%1\" "
                                 "SystemProductCode=\"%2\"><!-- ")
                             .arg(deviceType.getValue().toUint32())
                             .arg(productCode.getValue().toUint32())
                             .toUtf8() +
                         noise.left(letters) + " --></GenericUpdateInformation>\n");
        definition.close();
        QProcess tar;
        // the same header every time: the size follows the comment alone
        tar.start("tar", {"--mtime=@0", "--owner=0", "--group=0", "--numeric-owner", "-cjf", local, "-C", dir.path(),
                          "UpdateFileDefinition.xml"});
        if (!tar.waitForFinished(30000) || tar.exitCode() != 0)
            return QByteArray();
        QFile file(local);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    int letters = 0;
    content = archiveWith(letters);
    int wanted = (content.size() / 247 + 1) * 247;
    for (int step = 0; step < 80 && !content.isEmpty() && content.size() != wanted; ++step) {
        if (content.size() > wanted)
            wanted += 247;  // stepped over it: the next multiple
        else
            letters += std::max(1, wanted - content.size());
        content = archiveWith(letters);
    }
    ASSERT_EQ(content.size() % 247, 0) << content.size();
    ASSERT_EQ(master->updateSoftware(local, "Bin.Application"), kOk);
    ASSERT_EQ(waitForTransfer(), 100);
    int progress = 0;
    EXPECT_EQ(master->getFileTransferStatus(&progress), kOk);
    const QString target = root + "/opt/ZQ/prog/UpdateFiles/System.tar.bz2";
    QByteArray arrived;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        QFile file(target);
        if (file.open(QIODevice::ReadOnly) && (arrived = file.readAll()) == content) {
            break;
        }
        QThread::msleep(20);
    }
    EXPECT_EQ(arrived, content);
}

} // namespace
