#ifndef C_ACCESS_CODE_CALCULATOR_H
#define C_ACCESS_CODE_CALCULATOR_H

// The access-code calculator of the interfaces' log-on: decides whether an
// access code is right for a reference code (the challenge) at levels 3, 4
// and 5, draws the challenges, and holds seven optional hooks that can
// replace a check, veto the release of control access or supply status bits
// 1, 2 and 4 of the service status byte.
//
// The eight constants of the formulas (AccessCode.h) come from the settings
// file "./config/AccessCode.conf" of the program directory, read when the
// calculator is created. Without a good file every level 3 to 5 code is
// refused. The constants are never printed or logged.
//
// Hooks are registered while the platform starts up: once the interface
// manager has started, registration is closed and the slots are only read.
// A slot is used only when both its function and its context are set.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "interfaces/AccessCode.h"

typedef int (*AccessCodeCheckHook)(void* context, std::uint16_t referenceCode, std::uint16_t accessCode);
typedef int (*AccessCodeFlagHook)(void* context);
// Any 16-bit value; the calculator keeps drawing until it has a usable one.
typedef std::uint16_t (*AccessCodeRandomSource)(void* context);

template <typename Function>
struct AccessCodeHookSlot {
    std::atomic<Function> function;
    std::atomic<void*> context;
};

struct CAccessCodeCalculator {
    AccessCodeHookSlot<AccessCodeFlagHook> statusBit1;
    AccessCodeHookSlot<AccessCodeCheckHook> level5;
    AccessCodeHookSlot<AccessCodeCheckHook> level4;
    AccessCodeHookSlot<AccessCodeFlagHook> statusBit4;
    AccessCodeHookSlot<AccessCodeFlagHook> statusBit2;
    AccessCodeHookSlot<AccessCodeFlagHook> releaseControl;
    AccessCodeHookSlot<AccessCodeCheckHook> level3;
    // The test firmware's update hook: its software update manager asks it
    // whether the system must be secured before an update source is chosen.
    AccessCodeHookSlot<AccessCodeFlagHook> update;
    std::atomic<int> registrationClosed;  // 1 once the interface manager started

    std::mutex settingsMutex;              // guards the fields below
    int constantsLoaded;                   // 1: constants hold a good settings file
    AccessCodeSettings settings;
    AccessCodeRandomSource randomSource;   // null: getrandom
    void* randomContext;
};

// A new calculator, all hook slots empty, settings read from
// "./config/AccessCode.conf"; null when out of memory.
CAccessCodeCalculator* CAccessCodeCalculator_Create(void);
void CAccessCodeCalculator_Init(CAccessCodeCalculator* me);
void CAccessCodeCalculator_Cleanup(CAccessCodeCalculator* me);
// Cleanup, then free. Null does nothing.
void CAccessCodeCalculator_Destroy(CAccessCodeCalculator* me);

// The calculator, created on first use; null when out of memory.
CAccessCodeCalculator* CAccessCodeCalculator_getInstance(void);

// --- settings ---------------------------------------------------------------------

// (Re)reads the settings file at the board path: 0 when it is a regular file
// that only its owner may read or write and its text is good; 1 otherwise
// (a message names the reason, levels 3 to 5 are refused from then on).
int CAccessCodeCalculator_loadSettings(CAccessCodeCalculator* me, const char* boardPath);
// 1 when good constants are loaded, else 0.
int CAccessCodeCalculator_hasConstants(CAccessCodeCalculator* me);
// The factory default of the level-2 password: 0 and *password set when the
// settings give one; 1 otherwise.
int CAccessCodeCalculator_getUserPasswordDefault(CAccessCodeCalculator* me, std::uint16_t* password);

// --- checks (0 accepted, anything else refused) --------------------------------------

// With a hook in the level's slot its result; otherwise 0 when the access
// code equals the level's code for the reference code, 1 when it does not or
// no constants are loaded.
int CAccessCodeCalculator_checkLevel3Code(CAccessCodeCalculator* me, std::uint16_t referenceCode,
                                          std::uint16_t accessCode);
int CAccessCodeCalculator_checkLevel4Code(CAccessCodeCalculator* me, std::uint16_t referenceCode,
                                          std::uint16_t accessCode);
int CAccessCodeCalculator_checkLevel5Code(CAccessCodeCalculator* me, std::uint16_t referenceCode,
                                          std::uint16_t accessCode);
// The release-control hook's result, 0 without a hook (0 lets control
// access be released or moved).
int CAccessCodeCalculator_mayReleaseControl(CAccessCodeCalculator* me);
// The status hooks' results, 1 without a hook; status bit n is set when the
// call yields 0.
int CAccessCodeCalculator_getStatusBit1(CAccessCodeCalculator* me);
int CAccessCodeCalculator_getStatusBit2(CAccessCodeCalculator* me);
int CAccessCodeCalculator_getStatusBit4(CAccessCodeCalculator* me);

// --- hooks: 0 stored; 1 when the slot's function or context is set already
// or registration is closed ----------------------------------------------------------------

int CAccessCodeCalculator_setStatusBit1Hook(CAccessCodeCalculator* me, void* context, AccessCodeFlagHook function);
int CAccessCodeCalculator_setLevel5Hook(CAccessCodeCalculator* me, void* context, AccessCodeCheckHook function);
int CAccessCodeCalculator_setLevel4Hook(CAccessCodeCalculator* me, void* context, AccessCodeCheckHook function);
int CAccessCodeCalculator_setStatusBit4Hook(CAccessCodeCalculator* me, void* context, AccessCodeFlagHook function);
int CAccessCodeCalculator_setStatusBit2Hook(CAccessCodeCalculator* me, void* context, AccessCodeFlagHook function);
int CAccessCodeCalculator_setReleaseControlHook(CAccessCodeCalculator* me, void* context,
                                                AccessCodeFlagHook function);
int CAccessCodeCalculator_setLevel3Hook(CAccessCodeCalculator* me, void* context, AccessCodeCheckHook function);
int CAccessCodeCalculator_setUpdateHook(CAccessCodeCalculator* me, void* context, AccessCodeFlagHook function);
// The update hook's result; 0 without a hook (or for null): non-zero means
// the system must be secured before an update source is chosen.
int CAccessCodeCalculator_callUpdateHook(CAccessCodeCalculator* me);
// Closes hook registration for good (the interface manager's start).
void CAccessCodeCalculator_closeRegistration(CAccessCodeCalculator* me);

// --- challenges ---------------------------------------------------------------------------

// A new reference code: random (getrandom), never 0 and never equal to
// previous.
std::uint16_t CAccessCodeCalculator_newChallenge(CAccessCodeCalculator* me, std::uint16_t previous);
// Replaces getrandom by function(context) (tests); null function: getrandom again.
void CAccessCodeCalculator_setRandomSource(CAccessCodeCalculator* me, AccessCodeRandomSource function,
                                           void* context);

#endif
