// Shared by the program's tests and their main.
#pragma once

// True in a death test's child, which runs the test body again from its
// start: parts that only the parent may do (starting the firmware, writing
// its settings) are skipped there.
bool programTestIsChild();
