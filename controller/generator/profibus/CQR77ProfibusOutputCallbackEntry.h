#ifndef CQR77_PROFIBUS_OUTPUT_CALLBACK_ENTRY_H
#define CQR77_PROFIBUS_OUTPUT_CALLBACK_ENTRY_H

// One registration with the Profibus output data handler: an entry of the
// handlers' common callback list.

#include "generator/profibus/CQR77ProfibusCallbackList.h"

#endif
