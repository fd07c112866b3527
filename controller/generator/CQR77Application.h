#ifndef CQR77_APPLICATION_H
#define CQR77_APPLICATION_H

// The generator application's root object, for now a stand-in until the
// generator application is built: an active object on its own thread whose
// start configures CAN line 1 from the system CAN bit-rate switch, then
// brings up the platform (the adapter facade, and with it the
// SIGTERM/SIGINT handling; the system start-up object with the services it
// starts; the CANopen network manager of line 1, the RF-on time counter and
// the signal outputs) and then waits for events.

#include <cstdint>

#include "adapter/CAdapter.h"
#include "framework/Framework.h"

struct CSystemStartup;

struct CQR77Application {
    RiCTask task;
    RiCReactive reactive;
    CAdapter* itsCAdapter;
    CSystemStartup* itsCSystemStartup;
    int rootState;
};

// The controller's node id on the system CAN bus (line 1).
constexpr std::uint8_t kSystemCanMasterNodeId = 1;

// Reads the system CAN bit-rate switch (hardware 17) and configures CAN
// line 1 with its bit rate (positions 0..3: 125, 250, 500, 1000 kbit/s,
// others 125) and the controller as node 1. Nothing is configured when the
// adapter or the switch cannot be read. First action of the root's start.
void CQR77Application_readSystemCanBaudrate(CQR77Application* me);

// Allocates and initialises the root object (the task argument is not used:
// the root runs on its own thread) and marks it for deletion when its
// statechart terminates. Null when out of memory.
CQR77Application* CQR77Application_Create(RiCTask* task);
// Takes the default transition and, when that succeeded, starts the
// object's thread. 1 when started, else 0.
int CQR77Application_startBehavior(CQR77Application* me);
// Cleans up (stops its thread) and frees; null does nothing.
void CQR77Application_Destroy(CQR77Application* me);
CAdapter* CQR77Application_getItsCAdapter(const CQR77Application* me);
CSystemStartup* CQR77Application_getItsCSystemStartup(const CQR77Application* me);

#endif
