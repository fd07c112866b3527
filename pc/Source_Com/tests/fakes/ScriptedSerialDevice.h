// A device at the far end of a pseudo-terminal pair that plays a script of
// byte steps, and the virtual clock of the port under test.
//
// The port opens path(); the device holds the other side. Time is virtual:
// the port's waits advance the clock, but only while nothing moves (no byte
// is on its way in either direction and the device waits for a later time
// or for bytes that nobody sends). So a time-out of 2000 ms passes at once,
// and a device that answers "after 800 ms" is answered after exactly 800
// virtual milliseconds, however loaded the host is.
#pragma once

#include "Source_Com/ComSerialDriver.h"
#include "Source_Com/QextSerialPort.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ScriptedSerialDevice
{
public:
    ScriptedSerialDevice();
    ~ScriptedSerialDevice();

    // The terminal the port opens.
    QString path() const { return m_path; }
    // The clock to install in the port; attach the port before it runs.
    ComSerialClock* clock();
    void attach(QextSerialPort* port) { m_port = port; }

    // Steps, played in order once start() is called.
    // Reads count bytes (kept in received()).
    void expect(int count);
    // Reads one request frame of the service protocol (AA 02 L .. 55).
    void expectFrame();
    void send(const QByteArray& bytes);
    // Nothing happens for ms virtual milliseconds.
    void silence(qint64 ms);
    // From here on: answer every request frame with the bytes that
    // reply(body of the request) gives, until the device is destroyed.
    void serveFrames(std::function<QByteArray(const QByteArray&)> reply);

    void start();
    // Waits (real time, at most 5 s) until every step has been played.
    bool waitDone();

    QByteArray received() const;
    int framesReceived() const;
    qint64 nowMs() const;
    int masterFd() const { return m_master; }

    // An answer frame AA 01 L body CRC 55, with 06 in front when ack.
    static QByteArray answerFrame(const QByteArray& body, bool ack = true);
    static QByteArray hex(const char* text);

private:
    class Clock;
    struct Step
    {
        enum Kind { Expect, ExpectFrame, Send, Silence, Serve } kind;
        QByteArray bytes;
        int count = 0;
        qint64 ms = 0;
    };

    void run();
    bool readBytes(int count, QByteArray* into);
    // True when nothing moves; target is cut to the device's next time.
    bool quiet(int portFd, qint64* target);
    void advance(qint64 toMs);

    int m_master = -1;
    int m_slaveKeeper = -1;
    QString m_path;
    QextSerialPort* m_port = nullptr;
    std::vector<Step> m_steps;
    std::function<QByteArray(const QByteArray&)> m_reply;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_now = 0;
    enum State { Busy, WaitingForTime, WaitingForBytes, Done } m_state = Busy;
    qint64 m_due = 0;
    quint64 m_written = 0;
    quint64 m_read = 0;
    QByteArray m_received;
    int m_frames = 0;
    bool m_stop = false;
    std::thread m_thread;
    Clock* m_clock = nullptr;
};
