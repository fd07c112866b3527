/*
 * Stands between the switch devices and the rotary switch, which it creates and owns. Open, read,
 * close and the descriptor query each look up the switch, report its absence under their own name
 * and otherwise pass the call on. The switch word goes through unchanged; picking out a field is
 * left to the devices.
 */
#include "adapter/spi/CQr77NodeIdX.h"

#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"

CQr77NodeIdX* CQr77NodeIdX_Create(Cfd* table) {
    auto* me = static_cast<CQr77NodeIdX*>(frameworkAlloc(sizeof(CQr77NodeIdX)));
    if (me != nullptr) {
        CQr77NodeIdX_Init(me, table);
    }
    return me;
}

void CQr77NodeIdX_Init(CQr77NodeIdX* me, Cfd* table) {
    me->itsCfd = table;
    // A failure is only reported: Create still returns the object, with a null switch, and the
    // later calls then answer -1.
    me->itsCQr77RotarySwitch = CQr77RotarySwitch_Create(table);
    if (me->itsCQr77RotarySwitch == nullptr) {
        adapterPrint("%s: Error: CQr77RotarySwitch_Create() failed\n", "Init");
    }
}

void CQr77NodeIdX_Cleanup(CQr77NodeIdX* me) {
    CQr77RotarySwitch_Destroy(me->itsCQr77RotarySwitch);
    // Cleared so that a repeated Cleanup hands null to the switch's Destroy, which returns at
    // once.
    me->itsCQr77RotarySwitch = nullptr;
}

void CQr77NodeIdX_Destroy(CQr77NodeIdX* me) {
    if (me == nullptr) {
        return;
    }
    CQr77NodeIdX_Cleanup(me);
    frameworkFree(me);
}

CQr77RotarySwitch* CQr77NodeIdX_getItsCQr77RotarySwitch(const CQr77NodeIdX* me) {
    return me == nullptr ? nullptr : me->itsCQr77RotarySwitch;
}

int CQr77NodeIdX_open(CQr77NodeIdX* me) {
    // The getter yields null for a null object as well as for an absent switch, so one test covers
    // both.
    CQr77RotarySwitch* rotary = CQr77NodeIdX_getItsCQr77RotarySwitch(me);
    if (rotary == nullptr) {
        adapterPrint("%s: Error: CEeprom_getItsCQr77RotarySwitch() failed\n", "CQr77NodeIdX_open");
        return kAdapterError;
    }
    // Opens with callback flag 0; callers of this layer cannot choose another.
    return CQr77RotarySwitch_open(rotary, 0);
}

int CQr77NodeIdX_read(CQr77NodeIdX* me, std::uint32_t* switchWord) {
    CQr77RotarySwitch* rotary = CQr77NodeIdX_getItsCQr77RotarySwitch(me);
    if (rotary == nullptr) {
        adapterPrint("%s: Error: CEeprom_getItsCQr77RotarySwitch() failed\n", "CQr77NodeIdX_read");
        return kAdapterError;
    }
    // On failure the caller's word is left as it was, since the switch stores it in its last step.
    if (CQr77RotarySwitch_read(rotary, switchWord) != 0) {
        adapterPrint("%s: Error: CQr77RotarySwitch_read() failed\n", "CQr77NodeIdX_read");
        return kAdapterError;
    }
    return 0;
}

int CQr77NodeIdX_close(CQr77NodeIdX* me) {
    CQr77RotarySwitch* rotary = CQr77NodeIdX_getItsCQr77RotarySwitch(me);
    if (rotary == nullptr) {
        adapterPrint("%s: Error: CEeprom_getItsCQr77RotarySwitch() failed\n", "CQr77NodeIdX_close");
        return kAdapterError;
    }
    return CQr77RotarySwitch_close(rotary);
}

AdapterFd CQr77NodeIdX_getFd(CQr77NodeIdX* me) {
    CQr77RotarySwitch* rotary = CQr77NodeIdX_getItsCQr77RotarySwitch(me);
    if (rotary == nullptr) {
        adapterPrint("%s: Error: CEeprom_getItsCQr77RotarySwitch() failed\n", "CQr77NodeIdX_getFd");
        return kAdapterError;
    }
    return CQr77RotarySwitch_getFd(rotary);
}
