/*
 * Keeps the debug switches in an array of atomics beside a constant table of their settings keys
 * and built-in defaults. Both arrays are indexed by the enum value, so their rows must stay in its
 * order. Threads read and write a switch without a lock, and a reset copies the table's defaults
 * back into the atomics.
 */
#include "Source_App/CAppDebugSwitches.h"

#include "Source_App/CAppSettingsKeys.h"

namespace {

struct SwitchRow {
    QLatin1String key;
    bool builtIn;
};

// In the order of E_AppDebugSwitch.
constexpr SwitchRow kRows[kAppDebugSwitchCount] = {
    {AppSettings::kShowDebugInfo, true},
    {AppSettings::kShowDebugWarn, true},
    {AppSettings::kShowDebugErr, true},
    {AppSettings::kShowDebugApp, false},
    {AppSettings::kShowDebugGui, false},
    {AppSettings::kShowDebugXml, false},
    {AppSettings::kShowDebugDataVisu, false},
    {AppSettings::kShowDebugAsip, false},
    {AppSettings::kShowDebugDemoBknd, true},
    {AppSettings::kShowDebugComTrace, false},
    {AppSettings::kShowDebugScript, false},
    {AppSettings::kShowDebugFcnEntryExit, false},
    {AppSettings::kDisableDebugFcnEntryExitBeforeStartup, false},
    {AppSettings::kShowDebugGuiWidgetInfo, false},
};

// Repeats the builtIn column of kRows, so a changed default has to be entered in both places.
// Constant initialisation makes the values valid even for messages logged by static constructors.
std::atomic<bool> g_switches[kAppDebugSwitchCount] = {
    {true}, {true}, {true}, {false}, {false}, {false}, {false},
    {false}, {true}, {false}, {false}, {false}, {false}, {false},
};

int indexOf(E_AppDebugSwitch which)
{
    const int index = static_cast<int>(which);
    // Keeps the access inside the arrays: a value out of range, such as Count (14), selects entry
    // 0, the Info switch.
    return index >= 0 && index < kAppDebugSwitchCount ? index : 0;
}

} // namespace

std::atomic<bool>& appDebugSwitch(E_AppDebugSwitch which) { return g_switches[indexOf(which)]; }

QLatin1String appDebugSwitchKey(E_AppDebugSwitch which) { return kRows[indexOf(which)].key; }

bool appDebugSwitchDefault(E_AppDebugSwitch which) { return kRows[indexOf(which)].builtIn; }

bool isAppDebugSwitchOn(E_AppDebugSwitch which) { return g_switches[indexOf(which)].load(); }

void resetAppDebugSwitches()
{
    // Each store is atomic by itself, but the loop is not: a concurrent reader can see some
    // switches reset and others not yet.
    for (int i = 0; i < kAppDebugSwitchCount; ++i)
        g_switches[i].store(kRows[i].builtIn);
}
