#ifndef SERIAL_HANDLER_SERVICES_H
#define SERIAL_HANDLER_SERVICES_H

// Stand-ins for the serial handler's tests: the parameter dictionary of the
// serial interface rows (550..557, 570, 571, 573), an error handler that
// records reports, and the parts that other units will own (interface
// registration, service interface object, bus logger), recording every call.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/RecordingServiceInterface.h"
#include "interfaces/CSerialComHandler.h"

struct CParameterManager;

struct ReportedError {
    int errorClass;
    std::uint32_t number;
    std::uint32_t value;
    std::uint32_t source;
};

// Reports of the stand-in error handler since the last clear.
std::vector<ReportedError> reportedErrors();
void clearReportedErrors();
// The numbers of the reported errors.
std::vector<std::uint32_t> reportedNumbers();

// Destroys the parameters the test dictionary made.
void destroyTestDictionary();

// One recording bus logger.
struct FakeBusLogger {
    std::string path;
    bool logging = false;
    std::uint32_t sizeLimit = 0;
    int setLoggingCalls = 0;
    std::vector<std::string> lines;  // "in : xx xx" / "out: xx"
};

// The parts of the serial interfaces, recording; the table to hand over.
class SerialPartsRecorder {
public:
    SerialPartsRecorder();
    const SerialComParts* table() const { return &table_; }

    std::mutex mutex;
    std::vector<std::string> registered;        // names, in order
    std::uint8_t nextId = 2;
    bool refuseServiceInterface = false;
    bool refuseBusLogger = false;
    int setLoggingResult = 0;
    std::vector<std::unique_ptr<RecordingServiceInterface>> interfaces;
    std::vector<std::unique_ptr<FakeBusLogger>> loggers;

    FakeBusLogger* logger(const std::string& path);
    std::vector<std::string> linesOf(const std::string& path);

private:
    SerialComParts table_;
};

#endif
