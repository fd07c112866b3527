#include "Source_Com/ComAnswerClock.h"

#include <QElapsedTimer>

namespace {
std::atomic<qint64 (*)()> g_testNow{nullptr};

qint64 monotonicNowMs()
{
    QElapsedTimer now;
    now.start();
    return now.msecsSinceReference();
}
}

qint64 ComAnswerClock::nowMs()
{
    qint64 (*now)() = g_testNow.load();
    return now ? now() : monotonicNowMs();
}

void ComAnswerClock::setNowForTest(qint64 (*now)()) { g_testNow.store(now); }

void ComAnswerClock::noteAnswer()
{
    // the time first: a reader that sees the new count sees its time
    m_lastAnswerMs.store(nowMs());
    m_answers.fetch_add(1);
}
