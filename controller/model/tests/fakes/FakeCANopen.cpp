/*
 * Plays two CANopen lines in memory behind the service tables at the end, which are installed
 * during static initialization. The opaque front and manager handles given to callers are
 * addresses inside one FakeCANopen and are cast back on each call. An SDO transfer takes two
 * steps: the request is parked in the front's single pending place, and asking for its result
 * carries it out on the stored objects. Tests steer the answers through the public fields and read
 * the recorded calls from the same place; a reset exchanges the whole set.
 */
#include "FakeCANopen.h"

#include <cstring>
#include <memory>
#include <vector>

#include "adapter/OHardware.h"

namespace {

// Built on first use, so it is ready even when another file's static initialization asks for it.
// The reference to the pointer itself lets the reset exchange the object.
std::unique_ptr<FakeCANopen>& instance() {
    static std::unique_ptr<FakeCANopen> fake(new FakeCANopen());
    return fake;
}

FakeCANopenFront* asFake(CCANopenFront* front) { return reinterpret_cast<FakeCANopenFront*>(front); }

FakeNetworkManager* asFake(CCANopenNetworkManager* manager) {
    return reinterpret_cast<FakeNetworkManager*>(manager);
}

constexpr int kNodeStateUnknown = 5;
constexpr int kFakeOutsideProcessImage = 20;

}  // namespace

FakeCANopen& fakeCANopen() { return *instance(); }

FakeCANopenFront& fakeFront(int line) { return fakeCANopen().fronts[line - 1]; }

FakeNetworkManager& fakeNetworkManager(int line) { return fakeCANopen().managers[line - 1]; }

namespace {

// The device layer hands out the fake front of a line through the front
// operations installed below (OHardware_setCanFrontOps).
CCANopenFront* fakeCreateFront(const CanLineEntry* entry) {
    const int line = entry->channel + 1;
    fakeCANopen().lineRequests.push_back(line);
    if (line != 1 && line != 2) {
        return nullptr;
    }
    FakeCANopenFront& front = fakeFront(line);
    return front.available ? reinterpret_cast<CCANopenFront*>(&front) : nullptr;
}

int fakeStartLine(CCANopenFront* /*front*/, const CanLineEntry* /*entry*/) { return 0; }

const CanFrontOps kFakeFrontOps = {fakeCreateFront, fakeStartLine};

int fakeFront_sdoRequest(CCANopenFront* me, const CCANopenSdoRequest* request) {
    FakeCANopenFront* front = asFake(me);
    if (request == nullptr) {
        front->lastError = 21;
        return -1;
    }
    // Recorded before the refusal below, so the list also holds requests that were turned down.
    front->requests.push_back(*request);
    // One transfer at a time: until its result is fetched, a second request gets -1 and last error
    // 14.
    if (front->refuseRequests || front->pendingSlot != -1) {
        front->lastError = 14;
        return -1;
    }
    // This copies the request but not the bytes behind its data pointer. They are read or filled
    // only when the result is fetched, so the caller's buffer must live until then.
    front->pending = *request;
    front->pendingSlot = 3;
    return front->pendingSlot;
}

int fakeFront_sdoResult(CCANopenFront* me, int slot, int waitMs, std::uint32_t* abortCode) {
    FakeCANopenFront* front = asFake(me);
    // The wait is noted but not spent; the answer comes at once.
    front->waits.push_back(waitMs);
    if (front->lockDepth > 0) {
        ++front->lockedDuringResult;
    }
    // An idle front has pendingSlot -1, so a caller passing on the -1 of a refused request would
    // match it; the test for a negative slot catches that.
    if (slot != front->pendingSlot || slot < 0) {
        front->lastError = kSdoResultBadSlot;
        return kSdoResultBadSlot;
    }
    const CCANopenSdoRequest& request = front->pending;
    // The place is freed before the outcome is looked at, so an aborted or timed-out transfer also
    // makes room for the next request. The request's content stays readable through the reference.
    front->pendingSlot = -1;
    front->lastError = front->confirmResult;
    if (front->confirmResult == kSdoResultAborted && abortCode != nullptr) {
        *abortCode = 0x06020000;
    }
    if (front->confirmResult != kSdoResultDone) {
        return front->confirmResult;
    }
    auto key = std::make_tuple(request.nodeId, request.index, request.subindex);
    auto* data = static_cast<std::uint8_t*>(request.data);
    if (request.direction == kSdoWrite) {
        front->objects[key].assign(data, data + request.size);
    } else {
        // A read of an object never written creates it as zeros. The stored object itself takes
        // the requested size: two bytes read as four gain two zeros, and read as one they stay cut
        // to one.
        std::vector<std::uint8_t>& object = front->objects[key];
        object.resize(request.size, 0);
        std::memcpy(data, object.data(), request.size);
    }
    return kSdoResultDone;
}

int fakeFront_getLastError(CCANopenFront* me) { return asFake(me)->lastError; }

int fakeFront_writeNetworkVariable(CCANopenFront* me, std::uint16_t index, std::uint8_t subindex,
                                       std::uint16_t parameterIndex) {
    FakeCANopenFront* front = asFake(me);
    front->networkVariables.push_back(FakeNetworkVariable{index, subindex, parameterIndex});
    // A configured failure goes before the image check, and without the check each object is
    // accepted.
    if (front->networkVariableResult != 0 || !front->checkProcessImage) {
        return front->networkVariableResult;
    }
    // The process image: five objects from each of A480, A4C0, A540, A580, A640, A680.
    const std::uint16_t images[] = {0xA480, 0xA4C0, 0xA540, 0xA580, 0xA640, 0xA680};
    // With the first image at A480, objects A480 to A484 are accepted and A485 is answered with
    // 20.
    for (std::uint16_t first : images) {
        if (index >= first && index <= first + 4) {
            return 0;
        }
    }
    return kFakeOutsideProcessImage;
}

int fakeFront_setValueCallback(CCANopenFront* me, void* instance, CANopenValueCallback function) {
    FakeCANopenFront* front = asFake(me);
    front->valueInstance = instance;
    front->valueCallback = function;
    return 0;
}

void fakeFront_lock(CCANopenFront* me) {
    FakeCANopenFront* front = asFake(me);
    // The depth changes only while the mutex is held: raised after locking, lowered before
    // unlocking. The mutex is not recursive, so a thread must not lock the front twice.
    front->mutex.lock();
    ++front->lockDepth;
}

void fakeFront_unlock(CCANopenFront* me) {
    FakeCANopenFront* front = asFake(me);
    --front->lockDepth;
    front->mutex.unlock();
}

}  // namespace

void fakeCANopenReset() {
    // The fronts handed out before belong to the fakes that are retired now.
    // A manager made before the reset may still reach its front when it goes
    // (it withdraws its value callback), so retired fakes live on until the
    // program ends.
    static std::vector<std::unique_ptr<FakeCANopen>> retired;
    // Once the device layer has forgotten its lines, the next request for one goes through
    // fakeCreateFront again and gets a front of the new set.
    OHardware_resetCanLines();
    OHardware_setCanFrontOps(&kFakeFrontOps);
    if (instance()) {
        retired.push_back(std::move(instance()));
    }
    instance().reset(new FakeCANopen());
}

CCANopenNetworkManager* fakeNetworkManager_getInstanceOfLine1(void) {
    FakeNetworkManager& manager = fakeNetworkManager(1);
    return manager.available ? reinterpret_cast<CCANopenNetworkManager*>(&manager) : nullptr;
}

CCANopenNetworkManager* fakeNetworkManager_getInstanceOfLine2(void) {
    FakeNetworkManager& manager = fakeNetworkManager(2);
    return manager.available ? reinterpret_cast<CCANopenNetworkManager*>(&manager) : nullptr;
}

CCANopenMasterNode* fakeNetworkManager_getMasterNode(CCANopenNetworkManager* me) {
    FakeNetworkManager* manager = asFake(me);
    return manager->hasMaster ? reinterpret_cast<CCANopenMasterNode*>(&manager->master) : nullptr;
}

std::uint8_t fakeNetworkManager_getSlaveState(CCANopenNetworkManager* me, std::uint8_t nodeId) {
    FakeNetworkManager* manager = asFake(me);
    auto found = manager->states.find(nodeId);
    return found == manager->states.end() ? kNodeStateUnknown : found->second;
}

std::uint8_t fakeMasterNode_getNodeId(CCANopenMasterNode* me) {
    return reinterpret_cast<FakeMasterNode*>(me)->nodeId;
}

namespace {

const CANopenFrontServices kFakeFronts = {
    fakeFront_sdoRequest,           fakeFront_sdoResult,        fakeFront_getLastError,
    fakeFront_writeNetworkVariable, fakeFront_setValueCallback, fakeFront_lock,
    fakeFront_unlock,
};

const CANopenNetworkServices kFakeNetwork = {
    fakeNetworkManager_getInstanceOfLine1, fakeNetworkManager_getInstanceOfLine2,
    fakeNetworkManager_getMasterNode,      fakeNetworkManager_getSlaveState,
    fakeMasterNode_getNodeId,
};

// The comma expression runs the installations during static initialization, before main. The
// tables hold only function addresses and are ready by then.
const bool kInstalled = (CANopenAccess_setFronts(&kFakeFronts), CANopenAccess_setNetwork(&kFakeNetwork),
                         OHardware_setCanFrontOps(&kFakeFrontOps), true);

}  // namespace
