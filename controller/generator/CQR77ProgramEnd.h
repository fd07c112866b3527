#ifndef CQR77_PROGRAM_END_H
#define CQR77_PROGRAM_END_H

// How ctrl_generator ends on SIGTERM or SIGINT. The system start-up object
// stops the program in order (kKillCallbackOrderlyStop) and first calls the
// application's call-back registered here: it takes back the RF-on request
// (5102 bit 2) and waits until the master DSP board's status word shows RF
// off (5105 bit 2 clear) or kRfOffWaitMs have passed. The start-up object
// then lets no segment flush or history record begin any more and finishes
// those in progress; the signal handler ends the program with status 0,
// which closes its ports and connections.
//
// Threads: the call-back runs in the signal handling thread; the observer
// of 5105 in the writer's thread.

struct CSystemStartup;
struct CParameterManager;

constexpr long kRfOffWaitMs = 400;

// Registers the call-back with the start-up object and the observer of 5105
// with the parameter manager (once; a later call changes nothing).
void CQR77ProgramEnd_register(CSystemStartup* startup, CParameterManager* parameters);
// The SIGTERM call-back; the instance is not used.
void CQR77ProgramEnd_sigtermCallback(int instance);

#endif
