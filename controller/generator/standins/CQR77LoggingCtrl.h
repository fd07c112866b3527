#ifndef CQR77_LOGGING_CTRL_STANDIN_H
#define CQR77_LOGGING_CTRL_STANDIN_H

// Stand-in of the log control until it is built: created and started, it
// selects and copies no log file. Goes when the log control comes.

#include <cstdint>

struct CQR77LoggingCtrl {
    std::uint8_t started;
};

// Allocates; the argument is not used. Null when out of memory.
CQR77LoggingCtrl* CQR77LoggingCtrl_Create(void* unused);
// 1 started; 0 when started before or null.
int CQR77LoggingCtrl_startBehavior(CQR77LoggingCtrl* me);
// Frees; null does nothing.
void CQR77LoggingCtrl_Destroy(CQR77LoggingCtrl* me);

#endif
