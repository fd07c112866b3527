#include "Source_Com/ComExchangeInThread.h"

namespace {
thread_local int t_exchangeDepth = 0;
}

bool comExchangeRunningInThisThread() { return t_exchangeDepth > 0; }

ComExchangeInThread::ComExchangeInThread() { ++t_exchangeDepth; }

ComExchangeInThread::~ComExchangeInThread() { --t_exchangeDepth; }
