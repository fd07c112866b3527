// The fourteen process-wide debug switches of "state.ini" group
// "SpecialTabs", each a std::atomic<bool> at its built-in default until the
// developer configuration tab loads the stored state. The developer tab
// writes them in the GUI thread; readers test them in any thread (the debug
// writer in its own thread, the parameter widgets in the GUI thread).
//
// The debug writer honours three of them: "--ShowDebug_Info" (debug and
// info messages), "--ShowDebug_Warn" (warnings) and "--ShowDebug_Err"
// (critical messages); a fatal message is always written. The parameter
// widgets show their developer line under "--ShowDebug_GuiWidgetInfo".
#pragma once

#include <QLatin1String>

#include <atomic>

enum class E_AppDebugSwitch {
    Info,
    Warn,
    Err,
    App,
    Gui,
    Xml,
    DataVisu,
    Asip,
    DemoBknd,
    ComTrace,
    Script,
    FcnEntryExit,
    DisableFcnEntryExitBeforeStartup,
    GuiWidgetInfo,
    Count
};

constexpr int kAppDebugSwitchCount = static_cast<int>(E_AppDebugSwitch::Count);

// The switch itself (lives for the whole process).
std::atomic<bool>& appDebugSwitch(E_AppDebugSwitch which);
// Its settings key ("--ShowDebug_Info", ...) and built-in default.
QLatin1String appDebugSwitchKey(E_AppDebugSwitch which);
bool appDebugSwitchDefault(E_AppDebugSwitch which);
// The present state.
bool isAppDebugSwitchOn(E_AppDebugSwitch which);
// Every switch back to its built-in default (a fresh start; tests).
void resetAppDebugSwitches();
