// Debug output of the PC program.
//
// Every Qt debug, warning, critical and fatal message goes through
// appDebugMessageHandler to the writer, which lives in a thread of its own:
// it numbers the messages, keeps them in two alternating log files in the
// data folder (PulvO_debug_1.log, PulvO_debug_2.log; a switch every 200
// messages empties the other file) and echoes each one to the console with
// "Debug: ", "Warning: ", "Error: " or "Fatal: ". A fatal message is written
// in the thread that produced it before the process ends.
//
// Set-up (the application object): CAppDebugWriter::getInstance(),
// qInstallMessageHandler(appDebugMessageHandler), a QThread whose
// finished() deletes the writer, moveToThread, start.
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <cstdio>

Q_DECLARE_METATYPE(QtMsgType)

class CAppDebugWriter : public QObject
{
    Q_OBJECT
public:
    // Registers the meta type "QtMsgType" and becomes the singleton.
    explicit CAppDebugWriter(QObject* parent = nullptr);
    ~CAppDebugWriter() override;

    // The writer, created without parent on first use.
    static CAppDebugWriter* getInstance();

    // Console streams of the echo (standard output and error by default).
    static void setConsoleStreams(FILE* out, FILE* err);
    // Whether debug messages are echoed too (true by default); warnings,
    // errors and fatal messages always are. The log files get every message.
    static void setDebugEcho(bool echo);
    // Starts a new run: counter 0, the first file current, the file names
    // read again from the home folder. The files keep their contents.
    static void startNewRun();

    // Whether the developer switches let a message of the type through:
    // debug and info "--ShowDebug_Info", warning "--ShowDebug_Warn",
    // critical "--ShowDebug_Err"; fatal always.
    static bool isShown(QtMsgType type);
    // Drops a message whose switch is off; else writes it: counts it,
    // switches files every 200 messages, appends "<n>  <text>" and echoes it. A fatal message ends the process.
    static void writeMessage(QtMsgType type, const QString& text);

public slots:
    void slotWriteDebug(QtMsgType type, const QString& text);
};

// Carries a message from the producing thread to the writer.
class CAppDebugSender : public QObject
{
    Q_OBJECT
public:
    explicit CAppDebugSender(QObject* parent = nullptr);
    ~CAppDebugSender() override;

    // Senders that exist now; the message handler makes one, once, whichever
    // threads log first.
    static int instanceCount();

signals:
    void signalWriteDebug(QtMsgType type, const QString& text);
};

// The program's Qt message handler; runs in the producing thread.
void appDebugMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);
// The handler once the writer's thread has ended: writes each message in
// the producing thread (log files and echo as above), so that the last
// lines of the program's end reach the console only as the others do.
void appDebugMessageHandlerAfterWriter(QtMsgType type, const QMessageLogContext& context, const QString& text);
