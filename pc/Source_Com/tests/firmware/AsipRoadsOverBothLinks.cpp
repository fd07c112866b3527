// The roads that the TCP and the serial master take alike, run over both
// links against the running ctrl_generator on a temporary board (the TCP
// master to its free service port, the serial master on the far end of its
// service port, <root>/dev/ttyPSC0.far): a parameter's limits, the event
// history after taking control, and the upload of an application archive
// after the log-on at the factory level.
#include "Source_Com/CComVariant.h"
#include "firmware/AsipLinkFixture.h"
#include "testsupport/EventHistoryDownload.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <memory>

namespace {

constexpr E_ComErrorCode kRoadOk = TOOL_ERROR_COM_NONE;

class AsipRoadsOverBothLinks : public AsipLinkFixture, public ::testing::WithParamInterface<AsipLink>
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startAndConnect(GetParam())); }
};

TEST_P(AsipRoadsOverBothLinks, LimitsOfAParameter)
{
    CComParamDefList defs;
    defs.append(CComParamDef(573, 1, CComVariant::uint32));
    CComParamValList lower, upper;
    ASSERT_EQ(master->readLowerLimits(defs, &lower), kRoadOk);
    ASSERT_EQ(master->readUpperLimits(defs, &upper), kRoadOk);
    ASSERT_EQ(lower.size(), 1);
    ASSERT_EQ(upper.size(), 1);
    EXPECT_EQ(lower.first().getValue().toUint32(), 1000u);
    EXPECT_EQ(upper.first().getValue().toUint32(), 100000u);
}

TEST_P(AsipRoadsOverBothLinks, EventHistoryDownloadHoldsTheControlEvent)
{
    ASSERT_EQ(takeControl(), kRoadOk);
    QTemporaryDir dir;
    EXPECT_TRUE(eventHistoryHolds(*master, dir.filePath("Histo.Event"), 0x10004, [this] { return waitForTransfer(); }))
        << "taking control leaves event 0x10004";
}

TEST_P(AsipRoadsOverBothLinks, UploadOfTheApplicationArchive)
{
    ASSERT_EQ(takeControl(), kRoadOk);
    // Archives are taken from the factory level on: the log-on runs over
    // either link.
    ASSERT_EQ(master->setUserRole(2), kRoadOk);
    qint32 role = -1;
    EXPECT_EQ(master->getUserRole(&role), kRoadOk);
    EXPECT_EQ(role, 2);
    QTemporaryDir dir;
    // An update archive for this device (its identity, no component) whose
    // size is a multiple of the block size, so that its last block must
    // carry the last flag for the device to accept it. The device's updater
    // checks it and keeps it while it waits for the start command (an
    // archive it cannot use it would remove again).
    CComParamVal deviceType, productCode;
    ASSERT_EQ(master->readParameter(CComParamDef(1, 1, CComVariant::uint32), &deviceType), kRoadOk);
    ASSERT_EQ(master->readParameter(CComParamDef(2, 1, CComVariant::uint32), &productCode), kRoadOk);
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
    ASSERT_EQ(master->updateSoftware(local, "Bin.Application"), kRoadOk);
    ASSERT_EQ(waitForTransfer(), 100);
    int progress = 0;
    EXPECT_EQ(master->getFileTransferStatus(&progress), kRoadOk);
    const QString target = root + "/opt/ZQ/prog/UpdateFiles/System.tar.bz2";
    QByteArray arrived;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        QFile file(target);
        if (file.open(QIODevice::ReadOnly) && (arrived = file.readAll()) == content)
            break;
        QThread::msleep(20);
    }
    EXPECT_EQ(arrived, content);
}

INSTANTIATE_TEST_SUITE_P(BothLinks, AsipRoadsOverBothLinks, ::testing::Values(AsipLink::Tcp, AsipLink::Serial),
                         asipLinkName);

} // namespace
