#ifndef STANDIN_C_PANEL_H
#define STANDIN_C_PANEL_H

// Stand-in of the set-point stepper and display until it is built (README.md): Create,
// relation setters and start, nothing more. Destroy frees the record only.

#include <cstdint>

#include "framework/Framework.h"

struct CParameterManager;

struct CPanel {
    CParameterManager* itsCParameterManager;
    std::uint8_t started;  // 1 once started (or run)
};

// A new Panel stand-in (the task is not used); null when out of memory.
CPanel* CPanel_Create(RiCTask* task);
void CPanel_Destroy(CPanel* me);
void CPanel_setItsCParameterManager(CPanel* me, CParameterManager* parameterManager);
CParameterManager* CPanel_getItsCParameterManager(const CPanel* me);
// Marks the stand-in started; 1, 0 for null.
int CPanel_startBehavior(CPanel* me);

#endif
