/*
 * Moves one received frame per call from a line's ring to the handler registered for its service.
 * The top four bits of the handler code select the service, and the line's own NMT state decides
 * whether the frame is delivered or dropped. The handler table is shared under g_lock and copied
 * for each frame, so handlers run without the lock held.
 */
#include "canopen/NMTDispatch.h"

#include <mutex>

#include "canopen/DLLInterface.h"
#include "canopen/USRHooks.h"

namespace {

std::mutex g_lock;
NMT_DispatchHandlers g_handlers{};

NMT_DispatchHandlers handlers() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_handlers;
}

}  // namespace

void NMT_SetDispatchHandlers(const NMT_DispatchHandlers* table) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_handlers = table != nullptr ? *table : NMT_DispatchHandlers{};
}

NMT_DispatchHandlers NMT_GetDispatchHandlers(void) {
    return handlers();
}

std::uint8_t NMT_DispatchFrame(std::uint8_t line) {
    std::uint16_t code = 0;
    std::uint8_t length = 0;
    const std::uint8_t* data = DLL_GetNextFrame(line, &code, &length);
    if (data == nullptr) {
        // Nothing is released here, since DLL_GetNextFrame has already freed a head frame that it
        // dropped.
        return NMT_DISPATCH_EMPTY;
    }
    NMT_DispatchHandlers h = handlers();
    // Without an ownState handler the line counts as initialising, so only error control and
    // emergency frames reach a handler.
    std::uint8_t state = h.ownState != nullptr ? h.ownState(line) : NMT_STATE_INITIALISING;
    bool operational = state == NMT_STATE_OPERATIONAL;
    bool talking = operational || state == NMT_STATE_PRE_OPERATIONAL;
    std::uint8_t low = static_cast<std::uint8_t>(code & 0xFF);
    std::uint8_t result = NMT_DISPATCH_DONE;
    // Code 0x8005 is service 8, error control, with number 5 in the low byte.
    switch (code >> 12) {
    case DLL_HANDLER_RPDO >> 12:
        // The whole code can be passed on, because the service bits of a receive PDO are 0 and
        // leave just the PDO number.
        if (operational && h.pdoReceive != nullptr && h.pdoReceive(line, code, length, data) != 0) {
            result = NMT_DISPATCH_HANDLER_FAILED;
        }
        break;
    case DLL_HANDLER_SYNC >> 12:
        if (operational) {
            if (h.pdoOnSync != nullptr && h.pdoOnSync(line) != 0) result = NMT_DISPATCH_HANDLER_FAILED;
        } else if (state == NMT_STATE_PRE_OPERATIONAL) {
            USR_SyncIndication(line);
        }
        break;
    case DLL_HANDLER_SDO_SERVER >> 12:
        if (talking && h.sdoServerReceive != nullptr) h.sdoServerReceive(line, low, data);
        break;
    case DLL_HANDLER_SDO_CLIENT >> 12:
        if (talking && h.sdoClientReceive != nullptr) h.sdoClientReceive(line, low, data);
        break;
    case DLL_HANDLER_ERROR_CONTROL >> 12:
        // A frame without data carries no state (it is not a boot-up).
        if (h.receiveErrorControl != nullptr && length > 0) h.receiveErrorControl(line, low, data[0]);
        break;
    case DLL_HANDLER_EMERGENCY >> 12:
        if (h.receiveEmergency != nullptr) h.receiveEmergency(line, low, length, data);
        break;
    default:
        // Remote-requested transmit PDOs end here too, as DLL_GetNextFrame has already answered
        // them.
        break;
    }
    // The data points into the ring entry, so the entry is freed only after the handler has
    // returned.
    DLL_ReleaseFrame(line);
    return result;
}
