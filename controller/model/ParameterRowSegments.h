#ifndef PARAMETER_ROW_SEGMENTS_H
#define PARAMETER_ROW_SEGMENTS_H

// Short names of the storage segments for the segment column of a
// firmware's written-out dictionary rows (ParameterDefinition). Included
// only by the files that hold such rows.

#include "model/CParameterDictionary.h"

constexpr ParameterSegment kNoSegment = ParameterSegment::None;
constexpr ParameterSegment kFlash = ParameterSegment::Flash;
constexpr ParameterSegment kSram = ParameterSegment::Sram;
constexpr ParameterSegment kEeprom1 = ParameterSegment::EepromRegion1;
constexpr ParameterSegment kEeprom2 = ParameterSegment::EepromRegion2;
constexpr ParameterSegment kEeprom3 = ParameterSegment::EepromRegion3;
constexpr ParameterSegment kPowerFail = ParameterSegment::PowerFail;

#endif
