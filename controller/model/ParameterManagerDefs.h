#ifndef PARAMETER_MANAGER_DEFS_H
#define PARAMETER_MANAGER_DEFS_H

// Numbers of the parameter manager: the indices of its own parameters and of
// the identity parameters it reads, the error numbers it reports, the events
// it logs and the segment flag byte of the save command.

#include <cstdint>

#include "base/ErrorNumbers.h"
#include "base/HistoryEventCodes.h"

// --- parameter indices ---------------------------------------------------------

constexpr std::uint16_t kParamDeviceType = 1;            // DEVICETYPEZQ
constexpr std::uint16_t kParamProductCode = 2;           // PRODUCTCODE
constexpr std::uint16_t kParamResetParameters = 99;      // KM09_PC_RESET_PARAMETERS
constexpr std::uint16_t kParamWriteProtectFlags = 451;   // KM09_PC_WRITEPROTECT_FLAGS
constexpr std::uint16_t kParamSaveParameters = 452;      // KM09_PC_SAVE_PARAMETERS
constexpr std::uint16_t kParamOmitRemoteAccess = 453;    // KM09_PC_OMIT_REMOTE_ACCESS
constexpr std::uint16_t kParamMaxSaveTime = 454;         // KM09_PC_MAX_SAVE_TIME
constexpr std::uint16_t kParamLogActivationFlags = 470;  // KM09_LOG_ACTIVATION_FLAGS
constexpr std::uint16_t kParamParameterSetList = 480;    // KM09_PARAMETERSET_LIST
constexpr std::uint16_t kParamSaveParameterSet = 481;    // KM09_SAVE_PARAMETER_SET
constexpr std::uint16_t kParamLoadParameterSet = 482;    // KM09_LOAD_PARAMETER_SET
constexpr std::uint16_t kParamDeleteParameterSet = 483;  // KM09_DELETE_PARAMETER_SET
constexpr std::uint16_t kParamRecipeList = 490;          // KM09_RECIPE_LIST
constexpr std::uint16_t kParamSaveRecipe = 491;          // KM09_SAVE_RECIPE
constexpr std::uint16_t kParamLoadRecipe = 492;          // KM09_LOAD_RECIPE
constexpr std::uint16_t kParamDeleteRecipe = 493;        // KM09_DELETE_RECIPE

// Number of entries of each firmware's parameter dictionary.
constexpr std::uint16_t kGeneratorDictionaryEntries = 3842;
constexpr std::uint16_t kPlatformDictionaryEntries = 377;

// Lowest level that may write the write-protect flags (parameter 451): the
// flags guard the generator's safe state, so no interface session may lift
// them; the application changes them through the manager's operations.
constexpr int kWriteProtectFlagsWriteLevel = 6;

// --- error numbers: kErrorDictionaryIncomplete, kErrorRemoteSyncFailed and the
// segment errors kErrorFlashSegment, kErrorEepromSegment, kErrorSramSegment (SRAM
// and power-fail file segments), in base/ErrorCatalog.def --------------------------

// Sources of the segment error reports.
constexpr std::uint32_t kSegmentErrorSourceFlush = 1;
constexpr std::uint32_t kSegmentErrorSourceLoad = 2;

// --- events of the event history -----------------------------------------------------

// Component of the parameter manager's events (code = component << 16 | number).
constexpr std::uint32_t kParameterEventComponent = 3;
constexpr std::uint32_t parameterEventNumber(std::uint32_t code) { return code & 0xFFFFu; }

// The numbers of the kEventParameter... rows of base/HistoryEventCatalog.def.
enum ParameterEventNumber : std::uint32_t {
    eEventResetWriteLevel2 = parameterEventNumber(kEventParameterResetWriteLevel2),  // reset command 1
    eEventResetWriteLevel3 = parameterEventNumber(kEventParameterResetWriteLevel3),  // reset command 3
    eEventResetAll = parameterEventNumber(kEventParameterResetAll),                  // reset command 2
    eEventResetToDefaults = parameterEventNumber(kEventParameterResetToDefaults),    // reset command 255
    eEventSetSaved = parameterEventNumber(kEventParameterSetSaved),
    eEventSetSaveFailed = parameterEventNumber(kEventParameterSetSaveFailed),
    eEventRecipeSaved = parameterEventNumber(kEventParameterRecipeSaved),
    eEventRecipeSaveFailed = parameterEventNumber(kEventParameterRecipeSaveFailed),
    eEventSetLoaded = parameterEventNumber(kEventParameterSetLoaded),
    eEventSetLoadFailed = parameterEventNumber(kEventParameterSetLoadFailed),
    eEventRecipeLoaded = parameterEventNumber(kEventParameterRecipeLoaded),
    eEventRecipeLoadFailed = parameterEventNumber(kEventParameterRecipeLoadFailed),
    eEventSetDeleted = parameterEventNumber(kEventParameterSetDeleted),
    eEventSetDeleteFailed = parameterEventNumber(kEventParameterSetDeleteFailed),
    eEventRecipeDeleted = parameterEventNumber(kEventParameterRecipeDeleted),
    eEventRecipeDeleteFailed = parameterEventNumber(kEventParameterRecipeDeleteFailed)
};

constexpr std::uint32_t parameterEventCode(std::uint32_t number) {
    return (kParameterEventComponent << 16) | number;
}

// --- reset command (parameter 99) ---------------------------------------------------------

constexpr std::int32_t kResetWriteLevel2 = 1;   // kinds 2, 3 with write level <= 2
constexpr std::int32_t kResetWriteLevel3 = 3;   // kinds 2, 3 with write level <= 3
constexpr std::int32_t kResetAll = 2;           // all kinds 2, 3 (linked, then default)
constexpr std::int32_t kResetToDefaults = 255;  // all kinds 2, 3 from the default only
// Per-parameter commands of CParameter_reset the reset commands use.
constexpr int kParameterResetFromDefault = 1;     // all kinds 2, 3, default only
constexpr int kParameterResetAll = 2;             // linked parameter, then default
constexpr int kParameterResetUpToLevel3 = 3;      // write level <= 3
constexpr int kParameterResetUpToLevel2 = 4;      // write level <= 2
// Highest write level of a parameter that those two commands reset.
constexpr int kResetUpToLevel3MaxWriteLevel = 3;
constexpr int kResetUpToLevel2MaxWriteLevel = 2;
// Levels the reset commands need: 1 and 3, and 2 and 255.
constexpr int kResetPartialLevel = 2;
constexpr int kResetFullLevel = 4;

// --- segment flag byte (save command, CParameterManager_syncSegments) -----------------------

constexpr std::uint8_t kSegmentSram = 0x01;
constexpr std::uint8_t kSegmentPowerFail = 0x02;
constexpr std::uint8_t kSegmentEepromRegion1 = 0x04;
constexpr std::uint8_t kSegmentFlash = 0x08;
constexpr std::uint8_t kSegmentEepromRegion3 = 0x10;
constexpr std::uint8_t kSegmentEepromRegion2 = 0x20;
// Bits only a writer of this level or above may flush.
constexpr int kSaveEepromLevel = 4;
constexpr std::uint8_t kSegmentsNeedSaveEepromLevel = kSegmentEepromRegion1 | kSegmentEepromRegion2;

#endif
