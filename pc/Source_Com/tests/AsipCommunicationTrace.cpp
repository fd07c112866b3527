// The communication trace: line format, switching, secrets masked.
#include "fakes/ScriptedAsipMaster.h"

#include "Source_Com/CComCommunicationTrace.h"
#include "Source_Com/CComVariant.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

namespace {

// A file that cannot be opened gives an empty list, just as an empty one does. Skipping empty
// parts drops the piece after the last newline, so the list size equals the number of lines
// written.
QStringList traceLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// fromHex skips characters that are not hex digits, so a blank inside a literal does no harm:
// "0600016900 01ff" gives the seven bytes 06 00 01 69 00 01 ff.
QByteArray hexBytes(const char* text) { return QByteArray::fromHex(text); }

TEST(AsipCommunicationTrace, TimesShowSecondsAndMillisecondsAsTheyAre)
{
    // The number is split at 1000 and the remainder printed without leading zeros: 1005 becomes 1
    // and 5, shown as 1.5, while 1500 gives 1.500. Digits after the point are a count of
    // thousandths, not a decimal fraction.
    EXPECT_EQ(CComCommunicationTrace::elapsedPrefix(1005), QString("dT= 1.5ms; -> 0x"));
    EXPECT_EQ(CComCommunicationTrace::elapsedPrefix(1500), QString("dT= 1.500ms; -> 0x"));
    EXPECT_EQ(CComCommunicationTrace::elapsedPrefix(2045), QString("dT= 2.45ms; -> 0x"));
    EXPECT_EQ(CComCommunicationTrace::elapsedPrefix(0), QString("dT= 0.0ms; -> 0x"));
}

TEST(AsipCommunicationTrace, LinesOnlyWhileOnInTheDataFolder)
{
    CComCommunicationTrace trace;
    // A log left by an earlier run would break the check that a switched-off trace creates no
    // file.
    QFile::remove(trace.filePath());
    EXPECT_TRUE(trace.filePath().endsWith("/AppData/Local/Pulsaro_Vuvud/DevCommunication.log"));
    EXPECT_FALSE(trace.traceTransaction(hexBytes("06000169000 1ff"), hexBytes("40"), "0"));
    EXPECT_FALSE(QFile::exists(trace.filePath()));

    trace.setTraceEnabled(true);
    EXPECT_TRUE(trace.traceTransaction(hexBytes("0600016900 01ff"), hexBytes("400169000100040200 0000"), "0"));
    EXPECT_TRUE(trace.traceTransaction(hexBytes("0600016900 01ff"), QByteArray(), "389"));
    // With a null info text the line ends after the answer bytes; there is no empty info part.
    EXPECT_TRUE(trace.traceTransaction(hexBytes("01"), hexBytes("02"), QString()));
    EXPECT_TRUE(trace.traceMessage(hexBytes("aa55"), "note"));
    const QStringList lines = traceLines(trace.filePath());
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(QRegularExpression("^dT= \\d+\\.\\d{1,3}ms; -> 0x06000169000" "1ff; <- 0x4001690001000402000000; info: 0$")
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("; <- 0x; info: 389")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith("; -> 0x01; <- 0x02")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].endsWith("ms; -> 0xaa55; info: note")) << lines[3].toStdString();

    // Switching on again starts an empty file; off writes nothing.
    trace.setTraceEnabled(true);
    EXPECT_FALSE(QFile::exists(trace.filePath()));
    trace.setTraceEnabled(false);
    EXPECT_FALSE(trace.traceTransaction(hexBytes("01"), hexBytes("02"), "0"));
    EXPECT_FALSE(QFile::exists(trace.filePath()));
}

TEST(AsipCommunicationTrace, LogOnValuesAreMasked)
{
    // Requests start with length, 00 and service; answers start with status and service, so
    // isRequest decides where the items begin. In an answer item such as 94 01 03 00 06 34 12 come
    // index 0x0194 = 404, sub 3, error 0, type 6 and the value. For the string type 5f the length
    // byte is masked as well, so 03 41 42 43 turns into four masked bytes.
    struct Row {
        const char* what;
        const char* bytes;
        bool isRequest;
        const char* text;
    } rows[] = {
        {"write of the code 332", "0b0002" "4c010300" "04a1b2c3d4", true, "0b00024c01030004xxxxxxxx"},
        {"read answer of the challenge 404", "4001" "94010300" "06" "3412", false, "4001940103000" "6xxxx"},
        {"password 406 as string", "4001" "96010100" "5f" "03414243", false, "40019601010" "05fxxxxxxxx"},
        {"code 405 among others", "1000" "02" "69000100" "0501" "95010300" "063412", true,
         "10000269000100050195010300" "06xxxx"},
        {"read request names only", "06000196010 1ff", true, "0600019601 01ff"},
        {"other parameters stay", "4001690001000402000000", false, "4001690001000402000000"},
        {"refused item has no value", "40014c010325", false, "40014c010325"},
    };
    for (const Row& row : rows) {
        QByteArray bytes = QByteArray::fromHex(QByteArray(row.bytes).replace(" ", ""));
        const QString text = CComCommunicationTrace::hexText(bytes, CComAsipMaster::secretValueMask(bytes, row.isRequest));
        EXPECT_EQ(text, QString(row.text).remove(' ')) << row.what;
    }
}

TEST(AsipCommunicationTrace, TheMasterTracesEveryExchangeWithItsResult)
{
    ScriptedAsipMaster master;
    QFile::remove(master.trace().filePath());
    master.trace().setTraceEnabled(true);
    master.answer(hexBytes("4001690001000402000000"));
    master.fail(TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
    CComParamVal value;
    master.readParameter(CComParamDef(105, 1, CComVariant::sint32), &value);
    master.readParameter(CComParamDef(105, 1, CComVariant::sint32), &value);
    // The value goes out low byte first, 78 56 34 12, which is the digit string the last check
    // searches the whole log for.
    master.writeParameter(CComParamVal(332, 3, CComVariant(0x12345678, CComVariant::sint32), 0));
    const QStringList lines = traceLines(master.trace().filePath());
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("; -> 0x0600016900" "01ff; <- 0x4001690001000402000000; info: 0")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("; <- 0x; info: 389")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains("-> 0x0b00024c01030004xxxxxxxx;")) << lines[2].toStdString();
    EXPECT_FALSE(lines.join('\n').contains("78563412"));
}

} // namespace
