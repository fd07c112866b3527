#ifndef GENERATOR_PROGRAM_H
#define GENERATOR_PROGRAM_H

// The ctrl_generator program as the controller's process entry runs it: its
// package initialisers in their order and its root object, the generator
// application.

#include "adapter/ControllerMain.h"

const ControllerApplication* GeneratorProgram_application(void);

#endif
