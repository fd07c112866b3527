/*
 * Ties a fixed GPIO line number to the general CGpioX code. Opening puts the number before the
 * caller's direction and hands the text to the CGpioX that this object creates and owns.
 */
#include "adapter/watchdog/CGpio207.h"

#include <string>

#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"

namespace {
const char kGpio207LinePrefix[] = "207:";
}  // namespace

CGpio207* CGpio207_Create(Cfd* table) {
    auto* me = static_cast<CGpio207*>(frameworkAlloc(sizeof(CGpio207)));
    if (me == nullptr) {
        return nullptr;
    }
    me->itsCfd = table;
    me->itsCGpioX = CGpioX_Create(table);
    if (me->itsCGpioX == nullptr) {
        // The object is still returned, without its CGpioX; CGpio207_open then answers
        // kAdapterError.
        adapterPrint("%s: Error: CGpioX_Create() failed\n", "Init");
    }
    return me;
}

void CGpio207_Destroy(CGpio207* me) {
    if (me == nullptr) {
        return;
    }
    CGpioX_Destroy(me->itsCGpioX);
    me->itsCGpioX = nullptr;
    frameworkFree(me);
}

CGpioX* CGpio207_getItsCGpioX(const CGpio207* me) { return me == nullptr ? nullptr : me->itsCGpioX; }

AdapterFd CGpio207_open(CGpio207* me, const char* address, int callbackFlag) {
    CGpioX* line = CGpio207_getItsCGpioX(me);
    if (line == nullptr) {
        adapterPrint("%s: Error: CGpio207_getItsCGpioX() failed\n", "CGpio207_open");
        return kAdapterError;
    }
    // "in" becomes "207:in\n"; a null address becomes "207:\n", which CGpioX_open refuses because
    // no direction matches.
    std::string full = std::string(kGpio207LinePrefix) + (address == nullptr ? "" : address) + "\n";
    return CGpioX_open(line, full.c_str(), callbackFlag);
}
