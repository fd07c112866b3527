#include "Source_Com/ComExchangeInThread.h"

#include <QAbstractEventDispatcher>

namespace {
thread_local int t_exchangeDepth = 0;
}

bool comExchangeRunningInThisThread() { return t_exchangeDepth > 0; }

ComExchangeInThread::ComExchangeInThread() { ++t_exchangeDepth; }

ComExchangeInThread::~ComExchangeInThread()
{
    if (--t_exchangeDepth > 0)
        return;
    // The waits left user input out: the window system keeps such input
    // aside and hands it on only when the thread's event loop is woken
    // next, which without this would be the next input after the exchange.
    // A click made while a silent generator kept the link waiting would
    // wait for that (or for the generator) instead of running next.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}
