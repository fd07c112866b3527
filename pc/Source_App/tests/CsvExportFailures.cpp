// The CSV exports given bad input: missing lists, targets that cannot be
// written, a full disk, data logs whose channels and stamps differ in
// length, texts with separators, quotes, line breaks and formula signs,
// codes without a text, stamps that do not ascend. A failed export keeps
// the old file and leaves no temporary file behind.
#include "Source_App/CAppDataToCsvAdapter.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/PlainCsvReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// outcome() folds a bool and an exception code into one int, so a CException that carried -1 or 0
// could not be told from a plain return.
constexpr int kReturnsTrue = -1;
constexpr int kReturnsFalse = 0;

// A file that cannot be opened reads as "<missing>", not as empty bytes, so a comparison with the
// old content fails with a text that names the reason.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The count sets the stamps and the first channel together, while the second channel gets its own
// length. rows(3, 2) gives the stamps 0, 1000, 2000, the samples 0, 1, 2 for "a" and only 0, 2 for
// "b"; equal arguments give a well-formed log.
C_ComDataLog rows(int count, int samplesOfSecond)
{
    C_ComDataLog log;
    log.m_channels = {C_ComDataLogChannel(CComParamDef(1, 1, CComVariant::float32, QStringLiteral("a"))),
                      C_ComDataLogChannel(CComParamDef(2, 1, CComVariant::float32, QStringLiteral("b")))};
    for (int i = 0; i < count; ++i) {
        log.m_timeStamps.append(1000LL * i);
        log.m_channels[0].m_samples.append(i);
    }
    for (int i = 0; i < samplesOfSecond; ++i)
        log.m_channels[1].m_samples.append(2.0 * i);
    return log;
}

// Runs the export; kReturnsTrue / kReturnsFalse, or the code of the
// CException it raised.
int outcome(const std::function<bool()>& run)
{
    // Only CException is turned into a result. Another exception type passes through and fails the
    // test instead of being taken for an expected code.
    try {
        return run() ? kReturnsTrue : kReturnsFalse;
    } catch (const CException& failure) {
        return failure.getErrorCode();
    }
}

// Table driven: each case runs one export against a freshly made folder that holds an old
// export.csv and a subfolder. A case that expects kReturnsTrue is judged by the last records of
// the new file, the others by the unchanged bytes of the old file and by the folder's list of
// entries.
TEST(CsvExportFailures, BadInputKeepsTheOldFileAndIsAnsweredByCodeOrResult)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath("export.csv");
    const QByteArray old = "old content;\n";
    CComMessageList messages;
    CComMessage message;
    message.setMessageId(5);
    messages.addMessage(message);
    // Sized to pass the 64 KiB limit of the full disk cases: a row has four cells, so at least 4
    // digits and 3 separators, and 20000 rows of 7 bytes are already 140000 bytes against 65536.
    const C_ComDataLog big = rows(20000, 20000);

    struct Case {
        const char* name;
        QString path;
        std::function<bool(const QString&)> run;
        int expected;
        bool append;
        // For an export that succeeds: what its last records must be.
        QList<QStringList> lastRecords;
    };
    const auto messagesTo = [&](const QString& path, bool append) {
        CAppDataToCsvInfo info{QFileInfo(path)};
        info.setAppendMode(append);
        return CAppDataToCsvAdapter::writeMessageList(&info, &messages);
    };
    // The returned function holds the log by reference, so the log must outlive the table. The
    // logs handed in are locals declared before it; a temporary such as logTo(rows(3, 3), false)
    // would dangle by the time the case runs.
    const auto logTo = [](const C_ComDataLog& log, bool append) {
        return [&log, append](const QString& path) {
            CAppComDataLogToCsvInfo info(QFileInfo(path), nullptr, true);
            info.setAppendMode(append);
            return CAppDataToCsvAdapter::writeDataLog(&info, &log);
        };
    };
    const C_ComDataLog shortChannel = rows(3, 2);
    C_ComDataLog backwards;
    backwards.m_channels = {C_ComDataLogChannel(CComParamDef(9, 1, CComVariant::sint32, QStringLiteral("x")))};
    // Descending, repeated and negative stamps in one log. The expected records show that rows
    // keep the order of the input and are numbered 1 to 4, with no sorting and no merging of the
    // two equal stamps.
    backwards.m_timeStamps = {3000000, 1000000, 1000000, -2000000};
    backwards.m_channels[0].m_samples = {1, 2, 3, 4};
    CComParamValList texts;
    // This description needs quoting for three reasons at once: the separator, the quotes and the
    // line break. It must come back unchanged, while the one that starts with "=" comes back with
    // an apostrophe in front.
    texts.append(CComParamVal(1, 1, CComVariant(quint32(0), CComVariant::uint32), 0, "a;b \"c\"\nd"));
    texts.append(CComParamVal(2, 1, CComVariant(quint32(0), CComVariant::uint32), 0, "=HYPERLINK(\"x\")"));
    CComParamValList unknownCode;
    unknownCode.append(CComParamVal(3, 1, CComVariant(quint32(0), CComVariant::uint32), 0x3F01));
    const C_ComDataLog longChannel = rows(3, 4);
    const Case cases[] = {
        {"no message list", target,
         [](const QString& p) {
             const CAppDataToCsvInfo info{QFileInfo(p)};
             return CAppDataToCsvAdapter::writeMessageList(&info, nullptr);
         },
         kReturnsFalse, false, {}},
        {"no event list", target,
         [](const QString& p) {
             const CAppDataToCsvInfo info{QFileInfo(p)};
             return CAppDataToCsvAdapter::writeEventList(&info, nullptr);
         },
         kReturnsFalse, false, {}},
        {"no parameter list", target,
         [](const QString& p) {
             const CAppDataToCsvInfo info{QFileInfo(p)};
             // Both writers must refuse the null list: if either of them returned true, the case
             // would give kReturnsTrue and miss its expected result.
             return CAppDataToCsvAdapter::writeParamValList(&info, nullptr) ||
                    CAppDataToCsvAdapter::writeAppParamValList(&info, nullptr);
         },
         kReturnsFalse, false, {}},
        {"no data log", target,
         [](const QString& p) {
             const CAppComDataLogToCsvInfo info(QFileInfo(p), nullptr, true);
             return CAppDataToCsvAdapter::writeDataLog(&info, nullptr);
         },
         kReturnsFalse, false, {}},
        {"no description", target,
         [&](const QString&) { return CAppDataToCsvAdapter::writeMessageList(nullptr, &messages); }, kReturnsFalse,
         false, {}},
        {"missing folder", folder.filePath("no-such-folder/export.csv"),
         [&](const QString& p) { return messagesTo(p, false); }, TOOL_ERROR_FILE_WRITE_ERROR, false, {}},
        {"a folder as target", folder.filePath("sub"), [&](const QString& p) { return messagesTo(p, false); },
         TOOL_ERROR_FILE_WRITE_ERROR, false, {}},
        {"a folder as target, appending", folder.filePath("sub"),
         [&](const QString& p) { return messagesTo(p, true); }, TOOL_ERROR_FILE_WRITE_ERROR, true, {}},
        {"a channel shorter than the stamps", target, logTo(shortChannel, false), TOOL_ERROR_GUI_UNEXPECTED_VALUE,
         false, {}},
        {"a channel longer than the stamps, appending", target, logTo(longChannel, true),
         TOOL_ERROR_GUI_UNEXPECTED_VALUE, true, {}},
        {"a full disk", target, logTo(big, false), TOOL_ERROR_FILE_WRITE_ERROR, false, {}},
        {"a full disk, appending", target, logTo(big, true), TOOL_ERROR_FILE_WRITE_ERROR, true, {}},
        {"texts with separators, quotes, line breaks and formula signs", target,
         [&](const QString& p) {
             const CAppDataToCsvInfo info{QFileInfo(p)};
             return CAppDataToCsvAdapter::writeParamValList(&info, &texts);
         },
         kReturnsTrue, false,
         {{"1", "1", "0", "4", "uint32", "0", "0", "####", "a;b \"c\"\nd", "####", ""},
          {"2", "1", "0", "4", "uint32", "0", "0", "####", "'=HYPERLINK(\"x\")", "####", ""}}},
        {"codes without a registered text", target,
         [&](const QString& p) {
             CAppDataToCsvInfo info{QFileInfo(p)};
             // Only two columns are shown, so the record is short enough to pin the whole Status
             // cell: the code in hexadecimal, then ": " with nothing after it, because 0x3F01 has
             // no text.
             info.m_showOptions = {GPF::GPF_FIELD_INDEX, GPF::GPF_FIELD_STATUS};
             return CAppDataToCsvAdapter::writeParamValList(&info, &unknownCode);
         },
         kReturnsTrue, false, {{"3", "comErrCode(0x3f01): "}}},
        {"stamps that do not ascend", target, logTo(backwards, false), kReturnsTrue, false,
         {{"1", "3000000", "1"}, {"2", "1000000", "2"}, {"3", "1000000", "3"}, {"4", "-2000000", "4"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from nothing keeps a case from inheriting the output or a leftover of the one
        // before. mkpath then makes the removed top folder again together with "sub".
        QDir(folder.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder.filePath("sub")));
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
        file.close();
        int result = 0;
        // The size limit is chosen by the start of the case name, so renaming such a case would
        // run it without a limit and the export would no longer fail.
        if (QString(c.name).startsWith("a full disk")) {
            // The guard lives only in this block, around the export alone. It is gone before the
            // checks below and before the next case writes its old file.
            FileSizeLimit disk(64 * 1024);
            ASSERT_TRUE(disk.active());
            result = outcome([&] { return c.run(c.path); });
        } else {
            result = outcome([&] { return c.run(c.path); });
        }
        EXPECT_EQ(result, c.expected);
        // Checked for every case because some take "sub" itself as the target: a failed export
        // must not replace the folder by a file.
        EXPECT_TRUE(QFileInfo(folder.filePath("sub")).isDir());
        if (c.expected == kReturnsTrue) {
            const QList<QStringList> records = plainCsvReadFile(target);
            // Compares only the tail, so the records of the file header and the column headings
            // need not be listed. With four expected records, the last four of the file are taken.
            EXPECT_EQ(records.mid(records.size() - c.lastRecords.size()), c.lastRecords);
            continue;
        }
        EXPECT_EQ(contentOf(target), old);
        // Nothing else left behind.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                  QStringList({"export.csv", "sub"}));
    }
}

TEST(CsvExportFailures, AFullDeviceAnswersFalse)
{
    // On Linux /dev/full can be opened for writing but answers each write with "no space left", so
    // the error appears only after a successful open.
    QFile full(QStringLiteral("/dev/full"));
    const CComDeviceInfo device;
    EXPECT_FALSE(CAppDataToCsvAdapter::openFileForWrite(&full, false, &device));
    // Closed and opened anew so that writeHeader gets an open device: its false then comes from
    // the failed write, not from a file that was never open.
    full.close();
    ASSERT_TRUE(full.open(QIODevice::WriteOnly));
    EXPECT_FALSE(CAppDataToCsvAdapter::writeHeader(&full, &device));
    // A null file is answered with false as well, without an exception.
    EXPECT_FALSE(CAppDataToCsvAdapter::openFileForWrite(nullptr, false, &device));
    EXPECT_FALSE(CAppDataToCsvAdapter::writeHeader(nullptr, &device));
}

TEST(CsvExportFailures, TextCellsReadBackAsTheyWereWithFormulasDisarmed)
{
    // Only a sign at the very start counts as a formula, which is why "a=b" stays as it is. "-5"
    // is disarmed too, since this is the rule for texts and not for numbers.
    const struct {
        const char* text;
        const char* readBack;
    } table[] = {
        {"plain", "plain"},
        {"", ""},
        {"Übertemperatur; 80 °C", "Übertemperatur; 80 °C"},
        {"say \"hi\"", "say \"hi\""},
        {"two\nlines\r\nthree", "two\nlines\r\nthree"},
        {"=1+2", "'=1+2"},
        {"-5", "'-5"},
        {"@SUM(A1);+", "'@SUM(A1);+"},
        {"a=b", "a=b"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        const QString text = QString::fromUtf8(row.text);
        // The same text goes through both functions side by side: csvTextCell may add the
        // apostrophe, csvCell must not. For "-5" the record reads back as "'-5" and "-5". The
        // separator that closes the line gives no third cell.
        const QList<QStringList> read =
            plainCsvRecords(CAppDataToCsvAdapter::csvTextCell(text) + ";" + CAppDataToCsvAdapter::csvCell(text) + ";\n");
        ASSERT_EQ(read.size(), 1);
        EXPECT_EQ(read.front(), QStringList({QString::fromUtf8(row.readBack), text}));
    }
}

} // namespace
