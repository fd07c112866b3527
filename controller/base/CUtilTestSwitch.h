#ifndef C_UTIL_TEST_SWITCH_H
#define C_UTIL_TEST_SWITCH_H

// The one way to turn the test switch on: the answer of CUtil_noOperation
// from now on, for every thread (0, the delivered program's answer, turns
// it off again). For tests only; no program option or environment variable
// reaches it, and nothing in the delivered programs calls it.
void CUtil_setTestSwitch(int answer);

#endif
