// Exchanges with a device that run in the calling thread. The GUI thread
// handles its events while an exchange waits for the device (on a serial
// line or a TCP link): what would start another exchange or a modal loop
// from there asks this first and waits for the end of the exchange.
#pragma once

#include <atomic>
#include <thread>

// Whether the calling thread is inside an exchange with a device.
bool comExchangeRunningInThisThread();

// Marks the calling thread as inside an exchange while it lives; the end of
// the outermost one wakes the thread's event loop, which then takes the user
// input that came meanwhile.
class ComExchangeInThread
{
public:
    ComExchangeInThread();
    ~ComExchangeInThread();
    ComExchangeInThread(const ComExchangeInThread&) = delete;
    ComExchangeInThread& operator=(const ComExchangeInThread&) = delete;
};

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
