// Environment of the PC test programs, set up by their common main.
#pragma once

#include <QString>

// The temporary folder that is HOME and the current folder while the test
// program runs; it is
// removed when the program ends (a death test's child shares its parent's).
QString pcTestHome();
