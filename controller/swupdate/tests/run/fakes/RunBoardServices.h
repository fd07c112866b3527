#ifndef RUN_BOARD_SERVICES_H
#define RUN_BOARD_SERVICES_H

// The updater's runs use the recording stand-ins of the test support
// (serviceRecorder()) and a dictionary with the identity parameters and the
// software update's parameters (15, 21-27, 30-38).

#include "testsupport/services/RecordingServices.h"

#endif
