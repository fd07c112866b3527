#ifndef NETWORK_TEST_SERVICES_H
#define NETWORK_TEST_SERVICES_H

// The network manager's tests run with the recording stand-ins of the test
// support (serviceRecorder()) and a dictionary with the identity parameters,
// the member table (40-53) and the software update's parameters (15, 26, 27,
// 30-38).

#include "testsupport/services/RecordingServices.h"

#endif
