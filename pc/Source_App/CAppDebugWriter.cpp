/*
 * Takes Qt messages from any thread, numbers them and writes them to one of two log files and to
 * the console. The message handler emits each message through one shared sender, whose connection
 * to the current writer is queued when the writer lives in another thread; fatal messages skip
 * this and are written at once. All routes end in writeMessage, which filters by switch, rotates
 * the files and holds the log mutex throughout. A second mutex guards only the sender and its
 * connection, and is released before the signal is emitted.
 */
#include "Source_App/CAppDebugWriter.h"

#include "Source_App/CAppDebugSwitches.h"
#include "Source_Com/PcConstants.h"

#include <QDir>
#include <QFile>
#include <QPointer>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

const int kMessagesPerFile = 200;

// Program-wide state of the writer, guarded by s_debugMutex.
struct DebugLog {
    std::mutex mutex;  // a standard mutex, so that the thread checker sees it (Qt is not built for it)
    quint64 lineCounter = 0;
    QFile file1;
    QFile file2;
    QFile* current = &file1;
    bool namesSet = false;
    bool failureReported = false;
    FILE* out = stdout;
    FILE* err = stderr;
    bool debugEcho = true;
};

// The object is deliberately not destroyed at exit, so messages from static destructors still find
// a valid mutex and open files.
DebugLog& debugLog()
{
    static DebugLog* log = new DebugLog(); // lives until the process ends
    return *log;
}

std::atomic<CAppDebugWriter*> s_writer{nullptr};
// The sender and the writer it is connected to (a writer that is replaced
// gets the sender's connection anew).
std::mutex s_senderMutex;
CAppDebugSender* s_sender = nullptr;
// A QPointer turns null when its writer is deleted, so a new writer that happens to get the same
// address is still recognised as not connected.
QPointer<CAppDebugWriter> s_connectedWriter;

// The caller holds the log mutex. Both files are closed first, because a QFile must not be renamed
// while it is open.
void setFileNames(DebugLog& log)
{
    const QString base = appDataFolderPath() + QLatin1Char('/') + DEBUG_FILE_NAME;
    log.file1.close();
    log.file2.close();
    log.file1.setFileName(base + DEBUG_FILE_SUFFIX_1 + LOG_FILE_EXTENSION);
    log.file2.setFileName(base + DEBUG_FILE_SUFFIX_2 + LOG_FILE_EXTENSION);
    log.namesSet = true;
}

void appendLine(DebugLog& log, const QByteArray& line)
{
    QFile& file = *log.current;
    // Opened on demand and in append mode, so earlier contents stay. After a failure, each later
    // line tries again.
    if (!file.isOpen() && !file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        // Lines are lost, the console echo goes on; said once per run.
        if (!log.failureReported) {
            // Written directly to the stream: a Qt warning from here could return through the
            // message handler and wait for the mutex that the caller already holds.
            std::fprintf(log.err, "Warning: the debug log %s cannot be written\n",
                         QFile::encodeName(file.fileName()).constData());
            std::fflush(log.err);
            log.failureReported = true;
        }
        return;
    }
    file.write(line);
    // Hands the line to the system at once, so that it is not lost in Qt's buffer if the program
    // crashes.
    file.flush();
}

void echo(DebugLog& log, QtMsgType type, const QByteArray& text)
{
    FILE* stream = nullptr;
    const char* prefix = nullptr;
    switch (type) {
    case QtDebugMsg:
        if (!log.debugEcho)
            return;
        stream = log.out;
        prefix = "Debug: ";
        break;
    case QtWarningMsg:
        stream = log.err;
        prefix = "Warning: ";
        break;
    case QtCriticalMsg:
        stream = log.err;
        prefix = "Error: ";
        break;
    case QtFatalMsg:
        stream = log.err;
        prefix = "Fatal: ";
        break;
    default:
        return;
    }
    // The message is passed as an argument and not as the format, so a percent sign in it is
    // printed as it stands.
    std::fprintf(stream, "%s%s\n", prefix, text.constData());
    std::fflush(stream);
}

} // namespace

CAppDebugWriter::CAppDebugWriter(QObject* parent) : QObject(parent)
{
    // A queued connection can carry a QtMsgType only once the type is registered.
    qRegisterMetaType<QtMsgType>("QtMsgType");
    s_writer.store(this);
}

CAppDebugWriter::~CAppDebugWriter()
{
    CAppDebugWriter* self = this;
    // Clears the singleton only if it still points to this object; a writer created later stays
    // registered.
    s_writer.compare_exchange_strong(self, nullptr);
}

CAppDebugWriter* CAppDebugWriter::getInstance()
{
    CAppDebugWriter* writer = s_writer.load();
    if (!writer)
        writer = new CAppDebugWriter(nullptr);
    return writer;
}

void CAppDebugWriter::setConsoleStreams(FILE* out, FILE* err)
{
    DebugLog& log = debugLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.out = out ? out : stdout;
    log.err = err ? err : stderr;
}

void CAppDebugWriter::setDebugEcho(bool echo)
{
    DebugLog& log = debugLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.debugEcho = echo;
}

void CAppDebugWriter::startNewRun()
{
    DebugLog& log = debugLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.lineCounter = 0;
    // Closes the files as well; the next line reopens the first one in append mode.
    setFileNames(log);
    log.current = &log.file1;
    log.failureReported = false;
}

bool CAppDebugWriter::isShown(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg: return isAppDebugSwitchOn(E_AppDebugSwitch::Info);
    case QtWarningMsg: return isAppDebugSwitchOn(E_AppDebugSwitch::Warn);
    case QtCriticalMsg: return isAppDebugSwitchOn(E_AppDebugSwitch::Err);
    case QtFatalMsg: return true;
    }
    return true;
}

void CAppDebugWriter::writeMessage(QtMsgType type, const QString& text)
{
    // Tested when the message is written, not when it was produced. A dropped message uses up no
    // number and does not bring the next file switch closer.
    if (!isShown(type))
        return;
    DebugLog& log = debugLog();
    log.mutex.lock();
    if (!log.namesSet)
        setFileNames(log);
    ++log.lineCounter;
    // Messages 1 to 199 go to the first file; number 200 empties the second and is its first line;
    // number 400 returns to the first file, emptied in turn. The latest messages therefore always
    // have the previous file's lines beside them.
    if (log.lineCounter % kMessagesPerFile == 0) {
        log.current->close();
        log.current = log.current == &log.file1 ? &log.file2 : &log.file1;
        // Emptied now, then appended to line by line.
        if (log.current->open(QIODevice::WriteOnly | QIODevice::Truncate))
            log.current->close();
    }
    const QByteArray text8 = text.toLocal8Bit();
    if (LOG_TO_FILE)
        appendLine(log, QByteArray::number(log.lineCounter) + "  " + text8 + '\n');
    echo(log, type, text8);
    if (type == QtFatalMsg)
        std::abort(); // the mutex stays locked: nothing is written after this line
    log.mutex.unlock();
}

void CAppDebugWriter::slotWriteDebug(QtMsgType type, const QString& text) { writeMessage(type, text); }

std::atomic<int> s_senderCount{0};

CAppDebugSender::CAppDebugSender(QObject* parent) : QObject(parent) { ++s_senderCount; }

CAppDebugSender::~CAppDebugSender() { --s_senderCount; }

int CAppDebugSender::instanceCount() { return s_senderCount.load(); }

void appDebugMessageHandler(QtMsgType type, const QMessageLogContext& /*context*/, const QString& text)
{
    if (type == QtFatalMsg) {
        // The process ends right after this message: write it here, in the
        // producing thread, instead of queueing it to the writer.
        CAppDebugWriter::writeMessage(type, text);
        return;
    }
    CAppDebugSender* sender = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_senderMutex);
        if (!s_sender)
            s_sender = new CAppDebugSender(nullptr);
        CAppDebugWriter* writer = CAppDebugWriter::getInstance();
        // True on the first message and whenever the writer was replaced or deleted.
        if (writer != s_connectedWriter) {
            // Drops the link to the old writer, which would otherwise write every message a second
            // time if it still exists.
            QObject::disconnect(s_sender, nullptr, nullptr, nullptr);
            QObject::connect(s_sender, &CAppDebugSender::signalWriteDebug, writer, &CAppDebugWriter::slotWriteDebug,
                             Qt::AutoConnection);
            s_connectedWriter = writer;
        }
        sender = s_sender;
    }
    // Emitted after the lock is released: when the writer lives in this thread, the slot runs
    // right here, and file and console output would otherwise hold up every other thread that
    // logs.
    emit sender->signalWriteDebug(type, text);
}

void appDebugMessageHandlerAfterWriter(QtMsgType type, const QMessageLogContext& /*context*/, const QString& text)
{
    // Bypasses sender and signal, since a queued message would wait for an event loop that no
    // longer runs.
    CAppDebugWriter::writeMessage(type, text);
}
