// ComAnswerClock: when a device last answered a link. Every exchange that
// got the device's answer notes it here, in whichever thread it ran (the
// GUI thread's exchanges, a file transfer's thread); what a backend answers
// without an exchange (a value the program computes, a failure a master
// forgives) notes nothing. The application's no-answer decision reads it.
// Each backend owns one (CComAbstractBackend::answerClock) and hands it to
// its links. Thread-safe: atomics only.
#pragma once

#include <QtGlobal>

#include <atomic>

class ComAnswerClock
{
public:
    // Milliseconds of the monotonic clock (the one QElapsedTimer reads), or
    // of the clock a test set.
    static qint64 nowMs();
    // A test's clock in place of the monotonic one; null: the monotonic one.
    static void setNowForTest(qint64 (*now)());

    // The device answered now.
    void noteAnswer();
    // The answers noted so far (any change is a new answer).
    quint64 answers() const { return m_answers.load(); }
    // nowMs() at the last answer; 0 before the first.
    qint64 lastAnswerMs() const { return m_lastAnswerMs.load(); }

private:
    std::atomic<quint64> m_answers{0};
    std::atomic<qint64> m_lastAnswerMs{0};
};
