#include "base/CUtilTestSwitch.h"

#include <atomic>

// Defined beside CUtil_noOperation. This file is an object of its own in
// the library, so a program that never calls the seam does not contain it.
extern std::atomic<int> gCUtilTestSwitchAnswer;

void CUtil_setTestSwitch(int answer) { gCUtilTestSwitchAnswer.store(answer); }
