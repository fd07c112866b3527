#ifndef RECORDING_LOG_H
#define RECORDING_LOG_H

// The logging manager of the line tests: records the event codes entered.

#include <cstdint>
#include <vector>

struct CLoggingManager;

CLoggingManager* recordingLog(void);
std::vector<std::uint32_t> recordedEvents(void);
void clearRecordedEvents(void);

#endif
