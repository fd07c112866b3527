#include "FakeServices.h"

#include <memory>

namespace {

std::unique_ptr<FakeLoggingManager>& loggingManager() {
    static std::unique_ptr<FakeLoggingManager> fake(new FakeLoggingManager());
    return fake;
}

FakeLoggingManager* asFake(CLoggingManager* me) { return reinterpret_cast<FakeLoggingManager*>(me); }

}  // namespace

FakeLoggingManager& fakeLoggingManager() { return *loggingManager(); }

void fakeServicesReset() {
    loggingManager().reset(new FakeLoggingManager());
}

CLoggingManager* CLoggingManager_getInstance(void) {
    return reinterpret_cast<CLoggingManager*>(&fakeLoggingManager());
}

void CLoggingManager_logEvent(CLoggingManager* me, std::uint32_t code, std::int32_t value1, std::int32_t value2) {
    FakeLoggingManager* manager = asFake(me);
    std::lock_guard<std::mutex> guard(manager->mutex);
    manager->events.push_back(FakeLoggedEvent{code, value1, value2});
}

void CLoggingManager_logParameterChange(CLoggingManager* me, std::int32_t interfaceId, std::int32_t accessLevel,
                                        std::uint16_t index, std::uint8_t subindex) {
    FakeLoggingManager* manager = asFake(me);
    std::lock_guard<std::mutex> guard(manager->mutex);
    manager->changes.push_back(FakeLoggedChange{interfaceId, accessLevel, index, subindex});
}
