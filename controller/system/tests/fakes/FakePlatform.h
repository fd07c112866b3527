#ifndef FAKE_PLATFORM_H
#define FAKE_PLATFORM_H

// Board root for the image tests. With the simulated board in the build this
// is its own operation; until then a stand-in (FakePlatform.cpp) maps board
// paths under the root the same way and serves the adapter's file device.

#include <string>

#include "ErrorHandlerPlatform.h"

#ifdef ERROR_IMAGE_SIM_BOARD_DECLARED
int simBoardSetRoot(const std::string& dir);
#endif

#endif
