// Exchanges with a device that run in the calling thread. The GUI thread
// handles its events while an exchange waits for the device (on a serial
// line or a TCP link): what would start another exchange or a modal loop
// from there asks this first and waits for the end of the exchange.
#pragma once

// Whether the calling thread is inside an exchange with a device.
bool comExchangeRunningInThisThread();

// Marks the calling thread as inside an exchange while it lives.
class ComExchangeInThread
{
public:
    ComExchangeInThread();
    ~ComExchangeInThread();
    ComExchangeInThread(const ComExchangeInThread&) = delete;
    ComExchangeInThread& operator=(const ComExchangeInThread&) = delete;
};
