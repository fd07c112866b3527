/*
 * Switches RF off when the program is told to end. Registration keeps the parameter manager in one
 * shared object, watches the board's status word and hands the start-up object a call-back. That
 * call-back clears the RF-on request and then sleeps on a condition variable, which writes of the
 * status word wake, until RF shows off or the time is up. Without a parameter manager it does
 * nothing.
 */
#include "generator/CQR77ProgramEnd.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "generator/QR77SpiDefs.h"
#include "model/CParameterManager.h"
#include "system/startup/CSystemStartup.h"

namespace {

struct ProgramEnd {
    std::mutex mutex;                   // guards everything below
    std::condition_variable statusChanged;
    bool registered = false;
    CParameterManager* parameters = nullptr;
};

ProgramEnd& programEnd() {
    static ProgramEnd end;
    return end;
}

// Observer of 5105: wakes the wait for RF off.
int statusWritten(void* context, std::uint16_t /*index*/, std::uint8_t /*subindex*/, void* /*value*/,
                  AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* end = static_cast<ProgramEnd*>(context);
    std::lock_guard<std::mutex> lock(end->mutex);
    end->statusChanged.notify_all();
    return 0;
}

bool rfOn(CParameterManager* parameters) {
    std::uint16_t status = 0;
    if (CParameterManager_getValueInternal(parameters, kParamSpiStatus, 1, &status, sizeof status) != 0) {
        return false;  // no board status: nothing to wait for
    }
    return (status & kSpiStatusRfOn) != 0;
}

// Takes back the RF-on request and waits for the board to show RF off.
void switchRfOff(ProgramEnd& end, CParameterManager* parameters) {
    std::uint16_t control = 0;
    // The word is written only if it could be read and has the bit set; the wait below follows in
    // each case, as RF can still be on after the request is gone.
    if (CParameterManager_getValueInternal(parameters, kParamSpiControlMode, 1, &control, sizeof control) == 0 &&
        (control & kSpiRfOnRequest) != 0) {
        control = static_cast<std::uint16_t>(control & ~kSpiRfOnRequest);
        CParameterManager_setValuePrivileged(parameters, kParamSpiControlMode, 1, &control, sizeof control);
    }
    std::unique_lock<std::mutex> lock(end.mutex);
    end.statusChanged.wait_for(lock, std::chrono::milliseconds(kRfOffWaitMs), [&] {
        // The mutex is free during the read, since statusWritten takes it in the thread that
        // writes 5105 and would otherwise hold up that write.
        lock.unlock();
        const bool off = !rfOn(parameters);
        lock.lock();
        return off;
    });
}

}  // namespace

void CQR77ProgramEnd_register(CSystemStartup* startup, CParameterManager* parameters) {
    ProgramEnd& end = programEnd();
    {
        std::lock_guard<std::mutex> lock(end.mutex);
        // Tested and set under the mutex, so of two calls at once one registers and the other
        // returns.
        if (end.registered) {
            return;
        }
        end.registered = true;
        end.parameters = parameters;
    }
    if (parameters != nullptr) {
        CParameterManager_addPostWriteObserver(parameters, kParamSpiStatus, &end, statusWritten);
    }
    CSystemStartup_setSigtermCallback(startup, CQR77ProgramEnd_sigtermCallback, 1);
}

void CQR77ProgramEnd_sigtermCallback(int /*instance*/) {
    ProgramEnd& end = programEnd();
    CParameterManager* parameters = nullptr;
    {
        std::lock_guard<std::mutex> lock(end.mutex);
        // Copied out, as switchRfOff locks the same mutex itself and one thread must not take a
        // std::mutex twice.
        parameters = end.parameters;
    }
    if (parameters != nullptr) {
        switchRfOff(end, parameters);
    }
}
