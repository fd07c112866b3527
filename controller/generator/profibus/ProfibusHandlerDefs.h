#ifndef PROFIBUS_HANDLER_DEFS_H
#define PROFIBUS_HANDLER_DEFS_H

// Numbers of the Profibus output and input data handlers: the values of
// pbMdfStatus (5130), their timers, the places (sources) of the software
// fault 61501 they report and their trace codes (component 0x03 output,
// 0x04 input data handler). The parameters they read and write are named
// in generator/GeneratorSupportDefs.h and generator/QR77ApplicationDefs.h.

#include <cstdint>

#include "base/HistoryEventCodes.h"

// --- pbMdfStatus (5130); 1 and 2 are kPbMdfRunning and kPbMdfDone --------------------

constexpr std::uint8_t kPbMdfStepFailed = 3;  // a download step failed and waits for its repeat

// --- timers ----------------------------------------------------------------------------

// The one timer of the output handler's waiting and download states.
constexpr int kPbOutputTimerId = 1;
constexpr long kPbOutputStepDelayMs = 500;
// Pause after every channel written during a download.
constexpr std::uint32_t kPbOutputChannelPauseNs = 5000000;

// --- places of the software fault 61501 -------------------------------------------------

enum ProfibusHandlerPlace : std::uint32_t {
    ePbPlaceNoChannelForSource = 2,     // warning: no analog input has the written source
    ePbPlaceUnsupportedSourceType = 3,  // warning: a source of a type other than 8 or 16 bits
    ePbPlaceUnknownObserver = 30,       // warning: an observer called for an index it does not watch
    ePbPlaceRegisterCallback = 38,      // warning: a callback could not be registered
    ePbPlaceDownloadStep = 75           // alarm: a download step failed (withdrawn once one succeeds)
};

// --- trace codes (values 1, 0 on a state's entry; 0, 0 at creation): base/HistoryEventCatalog.def

// --- the observed sources of the input data handler --------------------------------------

// Process-image values of the DSP boards.
constexpr std::uint16_t kPbFirstProcessImageSource = 1000;
constexpr std::uint16_t kPbLastProcessImageSource = 1147;
// Module m (1..8) also feeds its channels from kPbModuleSourceBase + 330 m
// and the index after it (M_DSP_m_MDF_AI_ST3_X, _ST4_Y).
constexpr std::uint16_t kPbModuleSourceBase = 5461;
constexpr std::uint16_t kPbModuleSourceStride = 330;

#endif
