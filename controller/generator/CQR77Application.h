#ifndef CQR77_APPLICATION_H
#define CQR77_APPLICATION_H

// The generator application's root object, for now a stand-in until the
// generator application is built: an active object on its own thread whose
// start configures CAN line 1 from the system CAN bit-rate switch, then
// brings up the platform (the adapter facade, and with it the
// SIGTERM/SIGINT handling; the system start-up object with the services it
// starts; the CANopen network manager of line 1, the RF-on time counter and
// the signal outputs), publishes the module count (5112) read from the
// module-count switch, creates and starts the system-CAN application and
// then waits for events.

#include <atomic>
#include <cstdint>

#include "adapter/CAdapter.h"
#include "framework/Framework.h"

struct CSystemStartup;
struct CQR77SystemCanApplication;

struct CQR77Application {
    RiCTask task;
    RiCReactive reactive;
    CAdapter* itsCAdapter;
    CSystemStartup* itsCSystemStartup;
    CQR77SystemCanApplication* itsCQR77SystemCanApplication;
    std::atomic<std::uint8_t> applStatusSystemCAN;  // last status of the system-CAN application
    std::uint8_t nrOfModules;                       // from the module-count switch; 1 by default
    int rootState;
};

// The controller's node id on the system CAN bus (line 1).
constexpr std::uint8_t kSystemCanMasterNodeId = 1;

// Reads the system CAN bit-rate switch (hardware 17) and configures CAN
// line 1 with its bit rate (positions 0..3: 125, 250, 500, 1000 kbit/s,
// others 125) and the controller as node 1. Nothing is configured when the
// adapter or the switch cannot be read. First action of the root's start.
void CQR77Application_readSystemCanBaudrate(CQR77Application* me);

// Reads the module-count switch (hardware 22) into nrOfModules: positions 0
// and 9 are taken as 1, others as they are; nothing changes when the
// adapter or the switch cannot be read. Second action of the root's start.
void CQR77Application_readNrOfModules(CQR77Application* me);
// The system-CAN application's observer: stores the status byte. 0.
int CQR77Application_setApplStatusSystemCAN(void* root, std::uint8_t status);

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
CQR77SystemCanApplication* CQR77Application_getItsCQR77SystemCanApplication(const CQR77Application* me);

#endif
