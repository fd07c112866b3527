#include "Source_Com/ComExchangeInThread.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {
thread_local int t_exchangeDepth = 0;
// The thread's link waits are aborted (until its outermost exchange ends).
thread_local bool t_waitsAborted = false;
// The link waits running in this thread, innermost last.
thread_local std::vector<ComLinkWait*> t_waits;
} // namespace

bool comExchangeRunningInThisThread() { return t_exchangeDepth > 0; }

E_ComErrorCode comRefuseNestedCall()
{
    return t_exchangeDepth > 0 ? TOOL_ERROR_COM_WAITING_FOR_ANSWER : TOOL_ERROR_COM_NONE;
}

ComExchangeInThread::ComExchangeInThread() { ++t_exchangeDepth; }

ComExchangeInThread::~ComExchangeInThread()
{
    if (--t_exchangeDepth > 0)
        return;
    t_waitsAborted = false;
    // A wait's events may have been put aside for the next turn of the
    // thread's loop (the short blocking piece at the start of an answer
    // wait takes none): the loop is woken, so that they run next.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

ComLinkWait::ComLinkWait() = default;

ComLinkWait::~ComLinkWait() { t_waits.erase(std::remove(t_waits.begin(), t_waits.end(), this), t_waits.end()); }

void ComLinkWait::wake()
{
    m_woken = true;
    m_loop.quit();
}

ComLinkWait::E_Result ComLinkWait::wait(int timeoutMs)
{
    if (t_waitsAborted)
        return e_Aborted;
    if (m_woken)
        return e_Woken;
    m_timedOut = false;
    m_aborted = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &m_context, [this] {
        m_timedOut = true;
        m_loop.quit();
    });
    limit.start(std::max(0, timeoutMs));
    t_waits.push_back(this);
    m_loop.exec(QEventLoop::AllEvents);
    t_waits.erase(std::remove(t_waits.begin(), t_waits.end(), this), t_waits.end());
    if (m_aborted || t_waitsAborted)
        return e_Aborted;
    if (m_woken)
        return e_Woken;
    if (m_timedOut)
        return e_TimedOut;
    // Ended from outside: the application ends (its quit ends every loop,
    // and a loop started before its main loop has returned ends at once).
    if (t_exchangeDepth > 0)
        t_waitsAborted = true;
    return e_Aborted;
}

void comAbortLinkWaits()
{
    if (t_exchangeDepth > 0)
        t_waitsAborted = true;
    for (ComLinkWait* wait : t_waits) {
        wait->m_aborted = true;
        wait->m_loop.quit();
    }
}

bool comLinkWaitsAborted() { return t_waitsAborted; }
