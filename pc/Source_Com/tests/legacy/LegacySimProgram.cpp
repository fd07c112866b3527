// The program legacy-sim, steered through its standard input as a tester
// would: the PC's backend talks to it over the link it made, and its log
// shows the request with its time stamp.
#include "Source_Com/CCom5ByteSerialBackend.h"
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComVariableLengthSerialBackend.h"
#include "Source_Com/CComVariant.h"

#include "testsupport/QtPrinters.h"
#include "testsupport/TimeScale.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The simulator's answers and its end, on a busy host or under a sanitizer too.
const int kWaitMs = static_cast<int>(scaledMs(5000));

QString reply(QProcess& sim, const QByteArray& command)
{
    sim.write(command + "\n");
    QString text;
    while (sim.waitForReadyRead(kWaitMs)) {
        text += QString::fromUtf8(sim.readAll());
        if (text.endsWith("\n") && !text.trimmed().isEmpty() && sim.bytesAvailable() == 0 &&
            !sim.waitForReadyRead(50))
            break;
    }
    return text.trimmed();
}

TEST(LegacySimProgram, AnswersOverItsLinkAndIsSteeredFromStandardInput)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString link = folder.filePath("ttyLegacy");
    QProcess sim;
    sim.start(KM_LEGACY_SIM, {"--link", link, "--protocol", "5byte", "--type", "15"});
    ASSERT_TRUE(sim.waitForStarted());
    ASSERT_TRUE(sim.waitForReadyRead(kWaitMs));
    const QString banner = QString::fromUtf8(sim.readLine()).trimmed();
    EXPECT_TRUE(banner.startsWith("legacy-sim: 5byte generator type 15 on /dev/pts/")) << banner.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    EXPECT_EQ(reply(sim, "set 225 0x0042"), "ok");
    EXPECT_TRUE(reply(sim, "help").contains("silence N"));
    EXPECT_TRUE(reply(sim, "bogus").startsWith("error:"));

    CCom5ByteSerialBackend backend;
    CComInterfaceSerialConfiguration configuration;
    configuration.setPortName(link);
    configuration.setGeneratorType(15);
    backend.setInterfaceConfiguration(configuration);
    ASSERT_EQ(backend.connectDevice(), TOOL_ERROR_COM_NONE);
    CComParamVal value;
    ASSERT_EQ(backend.readParameter(CComParamDef(225, 1, CComVariant::uint16), &value), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(value.getValue().toUint32(), 0x42u);
    // the request, stamped (a host too busy for the answer time makes the
    // backend ask again: each line is then the same request)
    const QString log = reply(sim, "log");
    const QStringList lines = log.split('\n');
    EXPECT_FALSE(log.isEmpty());
    for (const QString& line : lines)
        EXPECT_TRUE(QRegExp("\\d+ ms: 00 E1 00 00 E1").exactMatch(line.trimmed())) << log.toStdString();

    sim.write("quit\n");
    ASSERT_TRUE(sim.waitForFinished(kWaitMs));
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(link) || QFileInfo(link).isSymLink()) << "the link goes with the simulator";
}

// The variable-length protocol, chosen with --proto vl: the log shows each
// request and the PC's acknowledge after its answer; a mirrored write sets
// the answer of a read command.
TEST(LegacySimProgram, SpeaksTheVariableLengthProtocol)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString link = folder.filePath("ttyLegacy");
    QProcess sim;
    sim.start(KM_LEGACY_SIM, {"--link", link, "--proto", "vl", "--type", "13"});
    ASSERT_TRUE(sim.waitForStarted());
    ASSERT_TRUE(sim.waitForReadyRead(kWaitMs));
    const QString banner = QString::fromUtf8(sim.readLine()).trimmed();
    EXPECT_TRUE(banner.startsWith("legacy-sim: vl generator type 13 on /dev/pts/")) << banner.toStdString();
    EXPECT_EQ(reply(sim, "status 0x1000"), "ok");
    EXPECT_EQ(reply(sim, "control 1"), "ok");
    EXPECT_TRUE(reply(sim, "help").contains("wstatus S [N]"));

    CComVariableLengthSerialBackend backend;
    CComInterfaceSerialConfiguration configuration;
    configuration.setPortName(link);
    configuration.setProtocolType(2);
    configuration.setGeneratorType(13);
    backend.setInterfaceConfiguration(configuration);
    ASSERT_EQ(backend.connectDevice(), TOOL_ERROR_COM_NONE);
    CComGeneratorStatus status;
    ASSERT_EQ(backend.readGeneratorStatus(&status), TOOL_ERROR_COM_NONE);
    EXPECT_TRUE(status.isVuvudOn());
    EXPECT_TRUE(status.isControlActive());
    // Both answers acknowledged: four lines.
    QString log;
    for (int i = 0; i < 50 && log.count('\n') < 3; ++i)
        log = reply(sim, "log");
    const QRegExp lines("^\\d+ ms: 08 A2 AA\n\\d+ ms: 06\n\\d+ ms: 08 9B 93\n\\d+ ms: 06$");
    EXPECT_TRUE(log.contains(lines)) << log.toStdString();

    // A mirrored write becomes the answer of its read command.
    EXPECT_EQ(reply(sim, "mirror 0x2D 0x91"), "ok");
    EXPECT_NE(reply(sim, "mirror 0x2D 0x10"), "ok") << "not a read command";
    ASSERT_EQ(backend.writeParameter(CComParamVal(0x2D, 4, CComVariant(quint32(0x050201), CComVariant::uint32), 0)),
              TOOL_ERROR_COM_NONE);
    EXPECT_EQ(reply(sim, "get 0x91"), QString::number(0x050201));

    sim.write("quit\n");
    ASSERT_TRUE(sim.waitForFinished(kWaitMs));
    EXPECT_EQ(sim.exitCode(), 0);
}

} // namespace
