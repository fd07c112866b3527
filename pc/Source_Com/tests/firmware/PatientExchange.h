// The exchange time-outs of a TCP link to a running firmware, for tests that
// check what the firmware answers, not how soon.
#pragma once

#include "Source_Com/CComAsipEthernetMaster.h"
#include "testsupport/TimeScale.h"

// On a busy host the firmware's answer to a save or a write (it writes and
// syncs its parameter files) can come after the program's own exchange
// time-out of five seconds. The link then waits up to 20 s times the time
// scale for an answer, 10 s for an exchange of a file transfer; a firmware
// that does not answer still ends the exchange at that bound.
inline void givePatientExchangeTimeouts(CComAsipEthernetMaster* master)
{
    master->setExchangeTimeouts(static_cast<int>(scaledMs(20000)), static_cast<int>(scaledMs(10000)));
}
