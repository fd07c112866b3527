/*
 * Exports parameter lists, messages, events and data logs as semicolon separated CSV files. Each
 * list export builds a CsvExportFile, writes the device header and the column headings unless it
 * appends, then the rows, and commits at the end; the target is replaced only then. Null arguments
 * give false before a file is touched, while failures of the export file are thrown as CException,
 * so callers must handle both. Sample lines of a data log bypass the text stream: worker threads
 * format them into raw buffers, which are written in row order.
 */
#include "Source_App/CAppDataToCsvAdapter.h"

#include "Source_App/CAppUserCheck.h"
#include "Source_App/CException.h"
#include "Source_App/CsvNumberText.h"
#include "Source_Com/CSysErrorCodes.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "GPF/csvLineReader.h"

#include <QFile>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextStream>

#include <algorithm>
#include <charconv>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

const QString kSource = QStringLiteral("Source_App\\CAppDataToCsvAdapter");
constexpr QChar kSeparator = QLatin1Char(';');
constexpr char kLineEnd = '\n';
// Bytes read at once when an old file's content is copied.
constexpr int kOldContentChunk = 1 << 20;
// The room for a piece of a data log's lines formatted at once (the rows
// that fit at their longest), and the pieces formatted at once.
constexpr size_t kDataLogBlockBytes = size_t(4) << 20;
constexpr size_t kDataLogWorkers = 4;

// The header block's fields in their order: description, device type,
// serial number, integration level, user role.
const GPF::e_GPF_FIELD kHeaderFields[] = {GPF::GPF_FIELD_FILE_DESCRIPTION, GPF::GPF_FIELD_DEVICE_TYPE,
                                          GPF::GPF_FIELD_SERIAL_NUMBER, GPF::GPF_FIELD_INTEGRATION_LEVEL,
                                          GPF::GPF_FIELD_USER_ROLE};

QString translate(const QString& key) { return CGuiTextHandler::getInstance()->getText(key); }

QString withoutLineBreaks(QString text) { return text.replace(QLatin1Char('\n'), QLatin1Char(' ')); }

QString fieldName(GPF::e_GPF_FIELD field)
{
    return QString::fromStdString(GPF::getFieldName(static_cast<std::int32_t>(field)));
}

// A device text with "%2" and "%3" filled in, on one line.
QString deviceText(int code, quint32 second, quint32 third)
{
    // Only %2 and %3 are filled in: "module %2, function %3" with the values 5 and 7 becomes
    // "module 5, function 7". A %1 stays as it is.
    QString text = CGuiTextHandler::getInstance()->getDevMsgText(code);
    text.replace(QLatin1String("%2"), QString::number(second));
    text.replace(QLatin1String("%3"), QString::number(third));
    return withoutLineBreaks(text);
}

// The target's content is built in a temporary file beside it, which
// replaces the target only on commit(); a writer left without commit (an
// exception) removes it and the target stays as it was.
class CsvExportFile
{
public:
    // Checks the target, opens the temporary file and copies the old content before the stream is
    // attached, so streamed text lands behind the old rows. Appending to a missing target simply
    // starts empty.
    CsvExportFile(const QString& path, bool append, const char* function)
        : m_file(path), m_function(QString::fromLatin1(function))
    {
        // A target that exists but is no regular file (a folder, a device)
        // is never replaced.
        const QFileInfo target(path);
        if ((target.exists() && !target.isFile()) || !m_file.open(QIODevice::WriteOnly))
            fail(__LINE__, QStringLiteral("Invalid file name."));
        if (append && target.exists())
            copyOldContent(path);
        m_stream.setDevice(&m_file);
    }

    QTextStream& stream() { return m_stream; }

    // Bytes written past the stream (which is flushed first).
    void writeRaw(const char* bytes, qint64 size)
    {
        // The stream keeps text in its own buffer; without the flush these bytes would overtake a
        // heading still waiting there.
        m_stream.flush();
        if (m_file.write(bytes, size) != size)
            fail(__LINE__, QStringLiteral("The file could not be written."));
    }

    void commit()
    {
        // Flushing first makes a failed write show in the status. A bad status skips the file's
        // commit, so a file with lost text does not take the target's place.
        m_stream.flush();
        if (m_stream.status() != QTextStream::Ok || !m_file.commit())
            fail(__LINE__, QStringLiteral("The file could not be written."));
    }

private:
    void copyOldContent(const QString& path)
    {
        QFile old(path);
        if (!old.open(QIODevice::ReadOnly))
            fail(__LINE__, QStringLiteral("Invalid file name."));
        while (!old.atEnd()) {
            const QByteArray bytes = old.read(kOldContentChunk);
            // An empty read alone is no failure; only together with an error does it end the copy,
            // since going on would drop old rows without notice.
            if (bytes.isEmpty() && old.error() != QFileDevice::NoError)
                fail(__LINE__, QStringLiteral("The file could not be read."));
            if (m_file.write(bytes) != bytes.size())
                fail(__LINE__, QStringLiteral("The file could not be written."));
        }
    }

    // Does not return: the temporary file is given up and the exception carries the export's
    // function name and the caller's line, so code after a call may rely on the checked condition.
    [[noreturn]] void fail(int line, const QString& what)
    {
        const QString reason = m_file.errorString();
        m_file.cancelWriting();
        throw CException(kSource, m_function, line, TOOL_ERROR_FILE_WRITE_ERROR,
                         what + QStringLiteral("\n") + m_file.fileName() + QStringLiteral(": ") + reason);
    }

    // The stream is declared after the file and so is destroyed first, while the device it may
    // still flush into exists.
    QSaveFile m_file;
    QTextStream m_stream;
    QString m_function;
};

bool needsQuotes(const QString& text)
{
    for (const QChar c : text) {
        if (c == kSeparator || c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            return true;
    }
    return false;
}

QString numberCell(const CComVariant& value, CComVariant::E_Type parameterType)
{
    // The parameter's declared type sets the decimals, three for float types and none otherwise,
    // while the value's own type decides below between number and text cell. A value holding text
    // is thus written as a text cell even for a numeric parameter.
    const int precision = CComVariant::isFloatType(parameterType) ? 3 : 0;
    const QString text = CComVariant::toString(value, 10, 1.0, 'f', precision);
    return CComVariant::isNumericType(value.getType()) ? CAppDataToCsvAdapter::csvCell(text)
                                                       : CAppDataToCsvAdapter::csvTextCell(text);
}

QString statusCell(int errorCode)
{
    // Only the low byte decides whether there is an error: 0x0300 gives an empty cell, 0x0305
    // gives "comErrCode(0x305): " and the translated text, or nothing after the colon when the
    // code has no key.
    if ((errorCode & 0xFF) == 0)
        return QString();
    const QString key = CSysErrorCodes::getErrorKey(errorCode);
    const QString text = key.isEmpty() ? QString() : withoutLineBreaks(translate(key));
    // The two-argument arg fills both places in one pass, so a percent sign and digit inside the
    // translated text are left alone.
    return CAppDataToCsvAdapter::csvCell(
        QStringLiteral("comErrCode(0x%1): %2").arg(QString::number(static_cast<quint32>(errorCode), 16), text));
}

// Heading cells from text keys; the last one on one line.
void writeHeading(QTextStream& out, std::initializer_list<const char*> keys)
{
    int left = static_cast<int>(keys.size());
    for (const char* key : keys) {
        const QString text = translate(QString::fromLatin1(key));
        out << CAppDataToCsvAdapter::csvTextCell(--left == 0 ? withoutLineBreaks(text) : text) << kSeparator;
    }
    out << kLineEnd;
}

// Shared body of both parameter exports; writeCell fills one cell and returns false, having
// written nothing, for a column it does not know. Heading and rows walk the same column order with
// the same isShown filter, which keeps every value under its heading.
template <typename List, typename Cell>
bool writeParameterFile(const CAppDataToCsvInfo* info, const List* list, const char* function, Cell writeCell)
{
    if (!info || !list)
        return false;
    CsvExportFile file(info->m_fileInfo.absoluteFilePath(), info->isAppendMode(), function);
    QTextStream& out = file.stream();
    if (!info->isAppendMode()) {
        // A failed write shows in the commit.
        CAppDataToCsvAdapter::writeHeader(out.device(), &info->m_deviceInfo);
        CAppDataToCsvAdapter::writeColumnHeader(&out, info);
    }
    for (int i = 0; i < list->count(); ++i) {
        for (GPF::e_GPF_FIELD column : CAppDataToCsvInfo::exportColumnOrder()) {
            if (!info->isShown(column))
                continue;
            // An unknown column still gets a placeholder, so the cell count of the row stays equal
            // to that of the heading.
            if (!writeCell(out, i, column))
                out << QStringLiteral("####");
            out << kSeparator;
        }
        out << kLineEnd;
    }
    file.commit();
    return true;
}

char* writeCsvInteger(char* at, qint64 value)
{
    // Needs kCsvNumberTextMax free bytes at the given position and writes no terminating zero; the
    // returned pointer is where the next cell goes on.
    return std::to_chars(at, at + kCsvNumberTextMax, value).ptr;
}

// The sample lines of a data log: its row number from 1, its time stamp (in
// microseconds unless nanoseconds are asked for) and each channel's sample
// times its scale factor, every cell followed by ";".
struct DataLogCsvLines {
    // The pointers are borrowed from the data log, which must stay alive and unchanged while lines
    // are formatted. Entry c of factors and entry c of samples belong to the same channel.
    const qint64* stamps = nullptr;
    bool inNanoseconds = true;
    std::vector<double> factors;
    std::vector<const double*> samples;

    // Bytes a line takes at most: two integers, a number per channel, their
    // separators, the line end.
    size_t lineMax() const { return (2 + factors.size()) * (kCsvNumberTextMax + 1) + 1; }

    // Writes the lines of the rows from, to (not included) at at, which
    // holds (to - from) * lineMax() bytes; returns their end.
    char* format(char* at, int from, int to) const
    {
        const size_t channels = factors.size();
        for (int i = from; i < to; ++i) {
            at = writeCsvInteger(at, static_cast<qint64>(i) + 1);
            *at++ = ';';
            // Integer division drops the part below a microsecond: 2500999 ns is written as 2500,
            // so row 0 with that stamp starts "1;2500;".
            at = writeCsvInteger(at, inNanoseconds ? stamps[i] : stamps[i] / 1000);
            *at++ = ';';
            for (size_t c = 0; c < channels; ++c) {
                at = csvGeneralNumber(at, factors[c] * samples[c][i]);
                *at++ = ';';
            }
            *at++ = kLineEnd;
        }
        return at;
    }
};

// The period the log states, or, where it states none (0: a generator that
// leaves the dataset's word unset), the smallest step between its time
// stamps; 0 with fewer than two ascending stamps.
qint64 samplePeriodNs(const C_ComDataLog& log)
{
    if (log.m_sampleRateNs != 0)
        return log.m_sampleRateNs;
    qint64 smallest = 0;
    // Repeated or falling stamps are skipped. The stamps 0, 1000, 1000, 1500 give the steps 1000,
    // 0 and 500, so the result is 500.
    for (int i = 1; i < log.m_timeStamps.size(); ++i) {
        const qint64 step = log.m_timeStamps.at(i) - log.m_timeStamps.at(i - 1);
        if (step > 0 && (smallest == 0 || step < smallest))
            smallest = step;
    }
    return smallest;
}

} // namespace

CAppDataToCsvAdapter::~CAppDataToCsvAdapter() = default;

// The recipe library's rule, so that every CSV file of the program quotes
// alike.
QString CAppDataToCsvAdapter::csvCell(const QString& text)
{
    // Text without special characters skips the library and the conversion to UTF-8 and back:
    // "1.500" returns as it is, "a;b" goes through the library.
    return needsQuotes(text) ? QString::fromStdString(GPF::csvCell(text.toStdString(), false)) : text;
}

QString CAppDataToCsvAdapter::csvTextCell(const QString& text)
{
    return QString::fromStdString(GPF::csvCell(text.toStdString(), true));
}

bool CAppDataToCsvAdapter::openFileForWrite(QFile* file, bool append, const CComDeviceInfo* deviceInfo)
{
    if (!file)
        return false;
    // Writes straight into the given file, without the temporary file of the exports: unless
    // appending, existing content is gone as soon as the open succeeds. The header goes into a
    // fresh file only, and only when a device info is given.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Text |
                                     (append ? QIODevice::Append : QIODevice::Truncate);
    if (!file->open(mode))
        return false;
    if (!append && deviceInfo)
        return writeHeader(file, deviceInfo);
    return true;
}

bool CAppDataToCsvAdapter::writeHeader(QIODevice* device, const CComDeviceInfo* deviceInfo)
{
    if (!device || !deviceInfo)
        return false;
    // This stream is separate from any stream the caller has on the device, so the caller must
    // have nothing unflushed in its own when calling; the exports call this before their first
    // output.
    QTextStream out(device);
    out << csvCell(QString::fromStdString(GPF::s_csvTitleLine)) << kSeparator << kLineEnd;
    for (GPF::e_GPF_FIELD field : kHeaderFields) {
        out << csvTextCell(fieldName(field)) << ":;";
        switch (field) {
        case GPF::GPF_FIELD_FILE_DESCRIPTION:
            out << csvTextCell(deviceInfo->description);
            break;
        case GPF::GPF_FIELD_DEVICE_TYPE:
            out << deviceInfo->devType;
            break;
        case GPF::GPF_FIELD_SERIAL_NUMBER:
            // an unknown serial number (0) as a blank
            if (deviceInfo->serialNumber == 0)
                out << ' ';
            else
                out << deviceInfo->serialNumber;
            break;
        case GPF::GPF_FIELD_INTEGRATION_LEVEL:
            out << deviceInfo->il;
            break;
        // The user role has no case of its own. A further field in kHeaderFields needs a case, or
        // it would print the role.
        default:
            out << csvTextCell(CAppUserCheck::getInstance()->getUserRoleText(deviceInfo->userRole));
            break;
        }
        out << kSeparator << kLineEnd;
    }
    out << kLineEnd;
    // Pushes the text out before the caller's stream writes, which keeps the header on top. For a
    // file the device's own buffer is flushed too, so that a write error shows in the result.
    out.flush();
    if (QFileDevice* file = qobject_cast<QFileDevice*>(device); file && !file->flush())
        return false;
    return out.status() == QTextStream::Ok;
}

bool CAppDataToCsvAdapter::writeColumnHeader(QTextStream* stream, const CAppDataToCsvInfo* info)
{
    if (!stream || !info)
        return false;
    for (GPF::e_GPF_FIELD column : CAppDataToCsvInfo::exportColumnOrder()) {
        if (info->isShown(column))
            *stream << csvTextCell(fieldName(column)) << kSeparator;
    }
    *stream << kLineEnd;
    return stream->status() == QTextStream::Ok;
}

// Writes one cell without its separator, which is the caller's task. False means that nothing was
// written, and the callers rely on this: writeAppParamVal then tries its own columns and
// writeParameterFile puts its placeholder.
bool CAppDataToCsvAdapter::writeParamVal(QTextStream* stream, const CComParamVal* value, unsigned column)
{
    if (!stream || !value)
        return false;
    QTextStream& out = *stream;
    const CComVariant::E_Type type = value->getDataType();
    switch (column) {
    case GPF::GPF_FIELD_INDEX:
        out << value->getId();
        return true;
    case GPF::GPF_FIELD_SUBINDEX:
        out << static_cast<quint32>(value->getSubId());
        return true;
    case GPF::GPF_FIELD_DATATYPE:
        out << csvTextCell(CComVariant::typeToString(type));
        return true;
    case GPF::GPF_FIELD_LENGTH:
        out << value->getValue().getSize();
        return true;
    case GPF::GPF_FIELD_VALUE:
        out << numberCell(value->getValue(), type);
        return true;
    case GPF::GPF_FIELD_MINVALUE:
        out << numberCell(value->getLowerLimit(), type);
        return true;
    case GPF::GPF_FIELD_MAXVALUE:
        out << numberCell(value->getUpperLimit(), type);
        return true;
    case GPF::GPF_FIELD_STATUS:
        out << statusCell(value->getErrorCode());
        return true;
    case GPF::GPF_FIELD_DESCRIPTION:
        out << csvTextCell(value->getDescription());
        return true;
    default:
        return false;
    }
}

bool CAppDataToCsvAdapter::writeAppParamVal(QTextStream* stream, const CAppParamVal* value, int column)
{
    // A negative column is refused before the cast below, which would turn -1 into 4294967295.
    if (!stream || !value || column < 0)
        return false;
    if (writeParamVal(stream, value, static_cast<unsigned>(column)))
        return true;
    if (column == GPF::GPF_FIELD_ACCESS) {
        *stream << (value->isWritable() ? "RW" : "RO");
        return true;
    }
    if (column == GPF::GPF_FIELD_TABID) {
        *stream << value->getTabId();
        return true;
    }
    return false;
}

bool CAppDataToCsvAdapter::writeParamValList(const CAppDataToCsvInfo* info, const CComParamValList* list)
{
    return writeParameterFile(info, list, "writeParamValList", [list](QTextStream& out, int i, GPF::e_GPF_FIELD c) {
        const CComParamVal& value = list->at(i);
        return writeParamVal(&out, &value, c);
    });
}

bool CAppDataToCsvAdapter::writeAppParamValList(const CAppDataToCsvInfo* info, const CAppParamValList* list)
{
    return writeParameterFile(info, list, "writeAppParamValList",
                              [list](QTextStream& out, int i, GPF::e_GPF_FIELD c) {
                                  const CAppParamVal& value = list->getParamVal(i);
                                  return writeAppParamVal(&out, &value, static_cast<int>(c));
                              });
}

bool CAppDataToCsvAdapter::writeMessageList(const CAppDataToCsvInfo* info, const CComMessageList* messages)
{
    if (!info || !messages)
        return false;
    CsvExportFile file(info->m_fileInfo.absoluteFilePath(), info->isAppendMode(), "writeMessageList");
    QTextStream& out = file.stream();
    if (!info->isAppendMode()) {
        writeHeader(out.device(), &info->m_deviceInfo);
        writeHeading(out, {"TOOL_CSV_FILE_SAMPLE_IDX", "TOOL_CSV_FILE_TIMESTAMP", "TOOL_MESSAGE_HANDLING_ID",
                           "TOOL_MESSAGE_HANDLING_TYPE", "TOOL_MESSAGE_HANDLING_DESCRIPTION",
                           "TOOL_MESSAGE_HANDLING_MODULE_ID", "TOOL_MESSAGE_HANDLING_ADDITIONAL_INFORAMTION"});
    }
    for (int i = 0; i < messages->count(); ++i) {
        const CComMessage message = messages->getMessage(static_cast<unsigned>(i));
        // As unsigned numbers, a module id of -1 would appear as 4294967295. Both values serve
        // twice, filling %2 and %3 of the device text and standing in columns of their own.
        const quint32 module = static_cast<quint32>(message.getModuleId());
        const quint32 info3 = static_cast<quint32>(message.getAdditionalInfo());
        QString type;
        switch (message.getMessageType()) {
        case 1:
            type = translate(QStringLiteral("TOOL_COMMON_WARNING"));
            break;
        case 2:
            type = translate(QStringLiteral("TOOL_COMMON_ALARM"));
            break;
        case 3:
            type = translate(QStringLiteral("TOOL_COMMON_INFORMATION"));
            break;
        default:
            type = QStringLiteral("nothing");
            break;
        }
        out << i + 1 << kSeparator << csvCell(message.getTimeStampText()) << kSeparator
            << static_cast<quint32>(message.getMessageId()) << kSeparator << csvTextCell(type) << kSeparator
            << csvTextCell(deviceText(message.getMessageId(), module, info3)) << kSeparator << module << kSeparator
            << info3 << kSeparator << kLineEnd;
    }
    file.commit();
    return true;
}

bool CAppDataToCsvAdapter::writeEventList(const CAppDataToCsvInfo* info, const CComEventList* events)
{
    if (!info || !events)
        return false;
    CsvExportFile file(info->m_fileInfo.absoluteFilePath(), info->isAppendMode(), "writeEventList");
    QTextStream& out = file.stream();
    if (!info->isAppendMode()) {
        writeHeader(out.device(), &info->m_deviceInfo);
        writeHeading(out, {"TOOL_CSV_FILE_SAMPLE_IDX", "TOOL_CSV_FILE_TIMESTAMP", "TOOL_MESSAGE_HANDLING_ID",
                           "TOOL_MESSAGE_HANDLING_DESCRIPTION", "TOOL_MESSAGE_HANDLING_MODULE_ID",
                           "TOOL_MESSAGE_HANDLING_FUNCTION_ID"});
    }
    // Rows are numbered from 1 in each export, so appended rows begin at 1 again.
    for (int i = 0; i < events->count(); ++i) {
        const CComEvent event = events->getEvent(i);
        out << i + 1 << kSeparator << csvCell(event.getTimeStampText()) << kSeparator << event.getEventId()
            << kSeparator
            << csvTextCell(deviceText(static_cast<int>(event.getEventId()), event.getModuleId(), event.getFunctionId()))
            << kSeparator << event.getModuleId() << kSeparator << event.getFunctionId() << kSeparator << kLineEnd;
    }
    file.commit();
    return true;
}

bool CAppDataToCsvAdapter::writeDataLog(const CAppComDataLogToCsvInfo* info, const C_ComDataLog* log)
{
    if (!info || !log)
        return false;
    const int rows = log->m_timeStamps.size();
    // The formatter reads each channel through a raw pointer for every row, so a shorter channel
    // would be read past its end. With 1000 time stamps and 999 samples in channel 0 the export
    // throws here, before the target is touched.
    for (int c = 0; c < log->m_channels.size(); ++c) {
        const int samples = log->m_channels.at(c).m_samples.size();
        if (samples != rows)
            throw CException(kSource, QStringLiteral("writeDataLog"), __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE,
                             QStringLiteral("DataLog channel %1 differs in size (%2)").arg(c).arg(samples) +
                                 QStringLiteral(" from number of time stamps (%3).").arg(rows));
    }
    CsvExportFile file(info->m_fileInfo.absoluteFilePath(), info->isAppendMode(), "writeDataLog");
    QTextStream& out = file.stream();
    const bool heading = !info->isAppendMode();
    if (heading) {
        writeHeader(out.device(), &info->m_deviceInfo);
        const auto line = [&](const char* key, auto value) {
            out << csvTextCell(translate(QString::fromLatin1(key))) << ":;" << value << kLineEnd;
        };
        line("TOOL_CSV_FILE_NUM_OF_CHANNEL", log->m_channels.size());
        line("TOOL_CSV_FILE_SAMPLE_RATE_NS", samplePeriodNs(*log));
        line("TOOL_CSV_FILE_LOG_TYPE", static_cast<unsigned>(log->m_logType));
        line("TOOL_CSV_FILE_TRIGGER_EVENT_TYPE", log->m_triggerEventType);
        line("TOOL_CSV_FILE_TRIGGER_OFFSET", log->m_triggerOffset);
        line("TOOL_CSV_FILE_TRIGGER_RESERVE", log->m_triggerReserve);
        line("TOOL_CSV_FILE_TRIGGER_SET_TYPE", static_cast<unsigned>(log->m_triggerSetType));
        out << kLineEnd;
        line("TOOL_CSV_FILE_NUM_OF_SAMPLE", rows);
        out << csvTextCell(translate(QStringLiteral("TOOL_CSV_FILE_SAMPLE_IDX"))) << kSeparator
            << csvTextCell(translate(info->m_timeStampsInNs ? QStringLiteral("TOOL_CSV_FILE_TIMESTAMP_NS")
                                                            : QStringLiteral("TOOL_CSV_FILE_TIMESTAMP_US")))
            << kSeparator;
    }
    QVector<double> factors;
    factors.reserve(log->m_channels.size());
    for (const C_ComDataLogChannel& channel : log->m_channels) {
        const CComParamDef& definition = channel.m_paramDef;
        // Asked for even when appending, as the samples are scaled in either mode; only the
        // heading part of the loop is skipped.
        factors.append(info->scaleFactor(definition.getId(), static_cast<quint32>(definition.getSubId())));
        if (!heading)
            continue;
        const QString name = definition.getDescription().isEmpty()
                                 ? QStringLiteral("ParamId_%1 SubId_%2")
                                       .arg(definition.getId())
                                       .arg(static_cast<quint32>(definition.getSubId()))
                                 : definition.getDescription();
        out << csvTextCell(name) << kSeparator;
    }
    if (heading)
        out << kLineEnd;

    // Blocks of lines are formatted in worker threads, a few at once, and
    // written in their order.
    DataLogCsvLines lines;
    lines.stamps = log->m_timeStamps.constData();
    lines.inNanoseconds = info->m_timeStampsInNs;
    lines.factors.assign(factors.cbegin(), factors.cend());
    // The channels are entered in the same order as the factors above, since the formatter pairs
    // both by index.
    for (const C_ComDataLogChannel& channel : log->m_channels)
        lines.samples.push_back(channel.m_samples.constData());
    // hardware_concurrency may return 0, which the clamp raises to 1. With one worker each block
    // is written before the next is started.
    const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kDataLogWorkers);
    // A block's text and its length; the buffers go round from block to block.
    using Block = std::pair<std::unique_ptr<char[]>, qint64>;
    std::vector<std::unique_ptr<char[]>> spare;
    // Declared after lines and so destroyed before it: when a write throws, destroying the pending
    // futures waits for their threads, which still read lines.
    std::deque<std::future<Block>> pending;
    const auto writeFirst = [&] {
        // Waiting for the oldest block, not for the first one finished, keeps the rows in order.
        // get also passes on an exception thrown in the worker.
        Block block = pending.front().get();
        pending.pop_front();
        file.writeRaw(block.first.get(), block.second);
        spare.push_back(std::move(block.first));
    };
    // At least one row per block: with a result of 0 the loop below would not advance. If a line
    // took at most 100 bytes, a block would hold 4194304 / 100 = 41943 rows.
    const int blockRows = static_cast<int>(std::max<size_t>(1, kDataLogBlockBytes / lines.lineMax()));
    for (int from = 0; from < rows; from += blockRows) {
        const int to = std::min(rows, from + blockRows);
        std::unique_ptr<char[]> buffer;
        // A new buffer is made only while none has come back, so there are at most as many buffers
        // as workers. Each has room for a full block and fits a shorter last one too.
        if (spare.empty()) {
            buffer.reset(new char[static_cast<size_t>(blockRows) * lines.lineMax()]);
        } else {
            buffer = std::move(spare.back());
            spare.pop_back();
        }
        // The task owns its buffer while it runs and hands it back with the length; lines is
        // shared by reference and only read. mutable lets the captured buffer be moved out.
        pending.push_back(std::async(std::launch::async, [&lines, from, to, text = std::move(buffer)]() mutable {
            const qint64 length = lines.format(text.get(), from, to) - text.get();
            return Block(std::move(text), length);
        }));
        if (pending.size() >= workers)
            writeFirst();
    }
    // Blocks still pending must be written before the commit, or the last rows would be missing.
    while (!pending.empty())
        writeFirst();
    file.commit();
    return true;
}
