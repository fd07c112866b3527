// Exchanges with a device that run in the calling thread. The GUI thread
// handles its events while an exchange waits for the device (on a serial
// line or a TCP link), user input included: a click is handled during the
// wait, never kept and replayed after it. What such an event would start
// on a link meanwhile (another exchange, a connect) is refused at once with
// TOOL_ERROR_COM_WAITING_FOR_ANSWER; whoever starts a modal loop or a state
// step from there asks comExchangeRunningInThisThread() first and puts it
// off until the exchange has ended.
#pragma once

#include "Source_Com/ComErrorCodes.h"

#include <QEventLoop>
#include <QObject>

#include <atomic>
#include <thread>

// Whether the calling thread is inside an exchange with a device.
bool comExchangeRunningInThisThread();

// The refusal of a call made from the events of a waiting exchange
// (TOOL_ERROR_COM_WAITING_FOR_ANSWER) when one runs in this thread, else
// TOOL_ERROR_COM_NONE. Each backend asks it at its entry.
E_ComErrorCode comRefuseNestedCall();

// Marks the calling thread as inside an exchange while it lives; the end of
// the outermost one also ends an abort of the thread's link waits
// (comAbortLinkWaits) and wakes the thread's event loop.
class ComExchangeInThread
{
public:
    ComExchangeInThread();
    ~ComExchangeInThread();
    ComExchangeInThread(const ComExchangeInThread&) = delete;
    ComExchangeInThread& operator=(const ComExchangeInThread&) = delete;
};

// One wait of a link for its device in the GUI thread (a connect, an
// answer, a close): a nested event loop that handles every event, user
// input included. The link's signals end it through wake() (connect them
// with context() as the receiver's context).
class ComLinkWait
{
public:
    enum E_Result {
        e_Woken,     // wake() was called
        e_TimedOut,  // the time ran out
        e_Aborted    // comAbortLinkWaits(), or the application ends
    };

    ComLinkWait();
    ~ComLinkWait();
    ComLinkWait(const ComLinkWait&) = delete;
    ComLinkWait& operator=(const ComLinkWait&) = delete;

    QObject* context() { return &m_context; }
    void wake();
    // Waits up to timeoutMs (0 and less: one turn of the loop). Returns at
    // once with e_Aborted while the thread's waits are aborted. A loop ended
    // from outside (the application's quit ends every event loop of its
    // thread) is an abort too: the aborted waits of the thread then stay
    // aborted until its outermost exchange has ended.
    E_Result wait(int timeoutMs);

private:
    friend void comAbortLinkWaits();
    QObject m_context;
    QEventLoop m_loop;
    bool m_woken = false;
    bool m_timedOut = false;
    bool m_aborted = false;
};

// Ends every link wait of the calling thread at once (e_Aborted); until the
// thread's outermost exchange has ended, every wait that starts in it ends
// at once too. The links whose waits were aborted close themselves, so the
// calls that waited return TOOL_ERROR_COM_EXCHANGE_ABORTED at once and later
// calls on those links fail at once. Outside an exchange it only ends the
// waits that run.
void comAbortLinkWaits();
// Whether the link waits of the calling thread are aborted.
bool comLinkWaitsAborted();

// Whether `holder` (may be null) notes the calling thread.
inline bool comLinkHeldByThisThread(const std::atomic<std::thread::id>* holder)
{
    return holder != nullptr && holder->load() == std::this_thread::get_id();
}

// Notes the calling thread in `holder` (null: nowhere) as the one whose
// connect or exchange holds a link's mutex, while it lives: what that
// thread's events ask of the link meanwhile is refused instead of waiting
// for the mutex.
class ComLinkHolderMark
{
public:
    explicit ComLinkHolderMark(std::atomic<std::thread::id>* holder)
        : m_holder(holder)
    {
        if (m_holder)
            m_holder->store(std::this_thread::get_id());
    }
    ~ComLinkHolderMark()
    {
        if (m_holder)
            m_holder->store(std::thread::id());
    }
    ComLinkHolderMark(const ComLinkHolderMark&) = delete;
    ComLinkHolderMark& operator=(const ComLinkHolderMark&) = delete;

private:
    std::atomic<std::thread::id>* m_holder;
};
