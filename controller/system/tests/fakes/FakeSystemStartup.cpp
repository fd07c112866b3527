/*
 * Records each power-fail signal with its time and forwards it to the linked error handler, if
 * there is one; a mutex guards both the record and the link.
 */
#include "FakeSystemStartup.h"

#include "system/errors/CErrorHandler.h"
#include "framework/Framework.h"

std::vector<std::uint64_t> FakeSystemStartup::signals() {
    std::lock_guard<std::mutex> lock(mutex);
    return vuvudFailSignals;
}

void FakeSystemStartup::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    vuvudFailSignals.clear();
    // Unlinks the handler too, so a later signal is only recorded.
    errorHandler = nullptr;
}

FakeSystemStartup& fakeSystemStartup() {
    static FakeSystemStartup startup;
    return startup;
}

CSystemStartup* CSystemStartup_getInstance(void) { return reinterpret_cast<CSystemStartup*>(&fakeSystemStartup()); }

void CSystemStartup_signalVuvudFail(CSystemStartup* me) {
    auto* fake = reinterpret_cast<FakeSystemStartup*>(me);
    // Copied under the lock and called after its release, so the handler may reach this object
    // again without a deadlock.
    CErrorHandler* handler;
    {
        std::lock_guard<std::mutex> lock(fake->mutex);
        fake->vuvudFailSignals.push_back(frameworkNowMs());
        handler = fake->errorHandler;
    }
    if (handler != nullptr) {
        CErrorHandler_signalVuvudFail(handler);
    }
}
