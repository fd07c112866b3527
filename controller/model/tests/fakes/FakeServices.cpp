/*
 * Provides the interface and logging manager functions on top of two in-process fakes and
 * registers them, with the error handler's, as the model's services during static initialisation.
 * Each getter hands out its fake as an opaque pointer, and the other functions cast that pointer
 * back. Tests steer and read the same objects through fakeInterfaceManager() and
 * fakeLoggingManager().
 */
#include "FakeServices.h"

#include "FakeErrorHandler.h"

#include <memory>

namespace {

// A local static is built on first use, so the fake exists even when a caller runs before main().
std::unique_ptr<FakeInterfaceManager>& interfaceManager() {
    static std::unique_ptr<FakeInterfaceManager> fake(new FakeInterfaceManager());
    return fake;
}

std::unique_ptr<FakeLoggingManager>& loggingManager() {
    static std::unique_ptr<FakeLoggingManager> fake(new FakeLoggingManager());
    return fake;
}

FakeInterfaceManager* asFake(CInterfaceManager* me) { return reinterpret_cast<FakeInterfaceManager*>(me); }
FakeLoggingManager* asFake(CLoggingManager* me) { return reinterpret_cast<FakeLoggingManager*>(me); }

}  // namespace

FakeInterfaceManager& fakeInterfaceManager() { return *interfaceManager(); }

FakeLoggingManager& fakeLoggingManager() { return *loggingManager(); }

// Replaces both objects instead of clearing them, so references and instance pointers obtained
// earlier dangle and must be fetched again.
void fakeServicesReset() {
    interfaceManager().reset(new FakeInterfaceManager());
    loggingManager().reset(new FakeLoggingManager());
}

CInterfaceManager* CInterfaceManager_getInstance(void) {
    return reinterpret_cast<CInterfaceManager*>(&fakeInterfaceManager());
}

int CInterfaceManager_isNotInControl(CInterfaceManager* me, std::uint8_t interfaceId) {
    FakeInterfaceManager* manager = asFake(me);
    ++manager->controlQuestions;
    // The answer is inverted: 0 means in control. With the holder at -1 no 8-bit id matches, so
    // every interface gets 1.
    return manager->controlHolder == interfaceId ? 0 : 1;
}

int CInterfaceManager_getAccessLevel(CInterfaceManager* me, std::uint8_t interfaceId) {
    FakeInterfaceManager* manager = asFake(me);
    auto found = manager->levels.find(interfaceId);
    return found == manager->levels.end() ? 1 : found->second;
}

CLoggingManager* CLoggingManager_getInstance(void) {
    return reinterpret_cast<CLoggingManager*>(&fakeLoggingManager());
}

void CLoggingManager_logEvent(CLoggingManager* me, std::uint32_t code, std::int32_t value1, std::int32_t value2) {
    FakeLoggingManager* manager = asFake(me);
    // The lock covers only the append; a test that reads the record while other threads log must
    // hold the mutex itself.
    std::lock_guard<std::mutex> guard(manager->mutex);
    manager->events.push_back(FakeLoggedEvent{code, value1, value2});
}

void CLoggingManager_logParameterChange(CLoggingManager* me, std::int32_t interfaceId, std::int32_t accessLevel,
                                        std::uint16_t index, std::uint8_t subindex) {
    FakeLoggingManager* manager = asFake(me);
    std::lock_guard<std::mutex> guard(manager->mutex);
    manager->changes.push_back(FakeLoggedChange{interfaceId, accessLevel, index, subindex});
}

namespace {

const ModelSystemServices kFakeSystem = {
    CErrorHandler_getInstance,   CErrorHandler_reportError, CErrorHandler_unreportError,
    CLoggingManager_getInstance, CLoggingManager_logEvent,  CLoggingManager_logParameterChange,
};

const ModelInterfaceServices kFakeInterfaces = {
    CInterfaceManager_getInstance,
    CInterfaceManager_isNotInControl,
    CInterfaceManager_getAccessLevel,
};

// The comma expression exists for its side effects: both setters run when this constant is
// initialised, before the program's tests start.
const bool kServicesInstalled = (ModelServices_setSystem(&kFakeSystem), ModelServices_setInterfaces(&kFakeInterfaces), true);

}  // namespace
