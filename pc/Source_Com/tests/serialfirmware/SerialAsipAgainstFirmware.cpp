// The serial ASIP master against the running ctrl_generator: the far end of
// its service port (<root>/dev/ttyPSC0.far) on a temporary board.
#include "Source_Com/CComAsipMasterProtocol.h"
#include "Source_Com/ComParameterIndices.h"
#include "Source_Com/CComAsipSerialMaster.h"
#include "Source_Com/CComEvent.h"
#include "Source_Com/CComVariant.h"
#include "firmware/AsipLinkFixture.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <QtEndian>

#include <memory>

namespace {

constexpr E_ComErrorCode kOk = TOOL_ERROR_COM_NONE;

// A board with the shipped access-code settings, so that a log-on to the
// higher levels works; the PC reads the same constants.
class SerialAsipAgainstFirmware : public AsipLinkFixture
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startAndConnect(AsipLink::Serial)); }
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
    const quint64 before = serialMaster->linkLayer()->bytesWrittenToLine();
    ASSERT_EQ(serialMaster->linkLayer()->transceive(&frame, &answer, CComSerialLinkLayer::e_pk_asip), kOk);
    EXPECT_EQ(serialMaster->linkLayer()->bytesWrittenToLine() - before, 12u) << "answered at the first attempt";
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

} // namespace
