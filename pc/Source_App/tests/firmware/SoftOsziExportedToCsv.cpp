// The soft oscilloscope's dataset of ctrl_generator on the generator's test
// board, read by the PC library's TCP backend as "SoftOszi", exported as CSV
// (nanosecond stamps, a scale factor on one channel) and read back by a
// plain CSV reader: every row holds the stamp and the scaled samples.
#include "Source_App/CAppDataToCsvAdapter.h"
#include "Source_Com/CComAsipEthernetBackend.h"
#include "Source_Com/CComAsipMaster.h"
#include "generator/CQR77LoggingCtrl.h"
#include "generator/CQR77SoftOsziLocal.h"
#include "generator/CQR77SoftOsziRemote.h"
#include "testsupport/GeneratorTestBoard.h"
#include "testsupport/PlainCsvReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Applies to each wait for a logging state separately, not to the whole test.
constexpr long kExportStepLimitMs = 30000;

TEST(SoftOsziExportedToCsv, TheDatasetReadsBackRowByRow)
{
    GeneratorTestBoard board(1, 0, 125000, true);
    ASSERT_TRUE(board.ok());
    // The log-on settings have to lie in the board's own tree before start(), and the PC library
    // is given the same source file below, so that both sides work with the same codes.
    const QString config = QString::fromStdString(board.root()) + "/opt/ZQ/prog/config";
    ASSERT_TRUE(QDir().mkpath(config));
    ASSERT_TRUE(QFile::copy(KM_ACCESS_CODE_SETTINGS, config + "/AccessCode.conf"));
    ASSERT_TRUE(QFile::setPermissions(config + "/AccessCode.conf", QFile::ReadOwner | QFile::WriteOwner));
    CComAsipMaster::setAccessCodeSettingsFile(KM_ACCESS_CODE_SETTINGS);
    board.start();
    ASSERT_NE(board.servicePort(), 0);
    auto backend = std::make_unique<CComAsipEthernetBackend>();
    ASSERT_EQ(backend->setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", board.servicePort())),
              TOOL_ERROR_COM_NONE);
    ASSERT_EQ(backend->connectDevice(), TOOL_ERROR_COM_NONE);
    // A failed read or a value that does not convert gives -1, so a lost answer counts as "not
    // there yet" and the wait in reaches goes on.
    const auto value = [&](int index) {
        CComParamVal read;
        if (backend->readParameter(CComParamDef(index, 1, CComVariant::uint32), &read) != TOOL_ERROR_COM_NONE)
            return -1L;
        bool ok = false;
        const quint32 v = read.getValue().toUint32(&ok);
        return ok ? static_cast<long>(v) : -1L;
    };
    const auto reaches = [&](int index, long expected) {
        return GeneratorTestBoard::within(kExportStepLimitMs, [&] { return value(index) == expected; });
    };
    ASSERT_TRUE(board.systemReadyPrinted());
    // The order is fixed from here: logging runs, control is taken, the cycle time is set, and
    // only then comes the trigger. The dataset is read once the state reports it ready.
    ASSERT_TRUE(reaches(kParamLogState, eLogStateRunning));
    ASSERT_EQ(TOOL_ERROR_COM_NONE, backend->takeControl());
    ASSERT_EQ(TOOL_ERROR_COM_NONE, backend->writeParameter(CComParamVal(
                                       kParamLogCycleTimeRemote, 1, CComVariant(quint32(3), CComVariant::uint32), 0)));
    ASSERT_EQ(TOOL_ERROR_COM_NONE,
              backend->writeParameter(
                  CComParamVal(kParamLogCommand, 1, CComVariant(qint32(eLogCommandTrigger), CComVariant::sint32), 0)));
    ASSERT_TRUE(reaches(kParamLogState, eLogStateDatasetsReady));

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    C_ComDataLog log;
    // Fills the log in memory as well as naming a file, so the export and all comparisons below
    // work without the connection, which is closed next.
    ASSERT_EQ(TOOL_ERROR_COM_NONE, backend->readDataLog(folder.filePath("SoftOszi.bin"), &log));
    EXPECT_EQ(TOOL_ERROR_COM_NONE, backend->disconnectDevice());
    ASSERT_FALSE(log.m_channels.isEmpty());
    ASSERT_FALSE(log.m_timeStamps.isEmpty());

    // The second channel doubled.
    const CComParamDef scaled = log.m_channels.at(1).m_paramDef;
    // Keyed by parameter and sub index, with casts that give the pair the map's exact key types.
    // Channels without an entry are expected to keep a factor of 1.
    auto factors = QSharedPointer<CAppComDataLogToCsvInfo::ScaleFactorMap>::create();
    factors->insert(qMakePair(qint32(scaled.getId()), quint32(scaled.getSubId())), 2.0);
    CAppComDataLogToCsvInfo info(QFileInfo(folder.filePath("SoftOszi.csv")), factors, true);
    ASSERT_TRUE(CAppDataToCsvAdapter::writeDataLog(&info, &log));

    const QList<QStringList> records = plainCsvReadFile(folder.filePath("SoftOszi.csv"));
    const int rows = log.m_timeStamps.size();
    const int channels = log.m_channels.size();
    ASSERT_GT(records.size(), rows);
    // The data rows are taken from the end, so the number of lines ahead of the heading does not
    // matter. With 14 records and 10 rows, the data starts at record 4 and the heading is record
    // 3; the assertion above guarantees that there is one.
    const QList<QStringList> lines = records.mid(records.size() - rows);
    // The heading names every channel by its parameter (the parser leaves
    // the descriptions empty).
    const QStringList heading = records.at(records.size() - rows - 1);
    // Two columns come before the channels: the row number, counted from 1, and the time stamp.
    ASSERT_EQ(heading.size(), 2 + channels);
    for (int c = 0; c < channels; ++c) {
        const CComParamDef& definition = log.m_channels.at(c).m_paramDef;
        EXPECT_EQ(heading.at(2 + c),
                  QStringLiteral("ParamId_%1 SubId_%2").arg(definition.getId()).arg(definition.getSubId()));
    }
    for (int k = 0; k < rows; ++k) {
        SCOPED_TRACE(k);
        const QStringList& row = lines.at(k);
        ASSERT_EQ(row.size(), 2 + channels);
        EXPECT_EQ(row.at(0).toInt(), k + 1);
        EXPECT_EQ(row.at(1).toLongLong(), log.m_timeStamps.at(k));
        // Compared exactly, so the text must carry enough digits to give the same double back. A
        // sample of 1.5 has to read 3 in the second channel and 1.5 in the others.
        for (int c = 0; c < channels; ++c)
            EXPECT_EQ(row.at(2 + c).toDouble(), (c == 1 ? 2.0 : 1.0) * log.m_channels.at(c).m_samples.at(k));
    }
    // The setting is static and would otherwise stay in force for later tests in the same process.
    CComAsipMaster::setAccessCodeSettingsFile(QString());
}

} // namespace
