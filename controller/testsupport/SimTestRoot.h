#ifndef SIM_TEST_ROOT_H
#define SIM_TEST_ROOT_H

// A fresh board root in a temporary folder for one test; removed afterwards.

#include "sim/SimBoard.h"
#include "testsupport/TestBoardRoot.h"

using SimTestRoot = TestBoardRoot;

#endif
