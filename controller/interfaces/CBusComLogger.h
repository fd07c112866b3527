#ifndef CBUS_COM_LOGGER_H
#define CBUS_COM_LOGGER_H

// Bus communication logger: writes the traffic of one service interface into
// a bounded text file, one line per block of bytes:
//
//   "in : " | "out: " | "data on bus: " | "unknown direction: "
//   then "<seconds>.<microseconds, 6 digits> : ", then the bytes as "%02x"
//   with one blank before every fourth byte (groups of four), then "\n".
//
// Switching logging on empties the file; logging stops by itself with the
// first line that would make the file reach the size limit. The file stays
// open while logging is on and each line is appended with one write of its
// own (no buffering in the process, no synchronous write): a line is in the
// file, for every reader, when the call returns, and a stop or the end of
// the logger closes the file with nothing left to write. The time stamp
// comes from the adapter's date device (hardware 14).
//
// Log files live in the private folder kBusLogFolder (mode 0700, created on
// first use and refused when it is a symbolic link or open to others). A
// switch-on removes the old file and creates it anew exclusively, without
// following links, with mode 0600; a line is appended only while that very
// file still stands at the name (a file removed or replaced under a running
// logger, a link included, loses the line: result 1, logging stays on).
//
// Secret values: a caller may pass a mask (one byte per logged byte); where
// the mask is non-zero the byte is written as "xx" instead of its digits, so
// the line keeps its width. CBusComLogger_maskServicePayload builds that mask
// for a service-protocol payload (values of the log-on parameters).
//
// The logger has no thread; it runs in its callers' threads and serialises
// them with its own mutex (lines never interleave).
//
// Results: 0 done (also: inactive, nothing written; line dropped because the
// file is full), 1 the file could not be opened.

#include <cstddef>
#include <cstdint>

#include "framework/RiCOS.h"

struct CAdapter;

// Direction code of a line.
enum BusLogDirection : std::uint8_t {
    BUS_LOG_IN = 1,           // "in : "
    BUS_LOG_OUT = 2,          // "out: "
    BUS_LOG_DATA_ON_BUS = 3,  // "data on bus: "
};

// Direction argument of a link layer's bus-log callback.
enum BusLogCallbackDirection : std::uint8_t {
    BUS_LOG_CALLBACK_RECEIVED = 0,
    BUS_LOG_CALLBACK_SENT = 1,
};

// Bus-log callback of a link layer: (instance, interface or connection
// number, bytes, count, direction 0 received / 1 sent, mask or null). The
// mask, when given, has count entries (see above).
typedef void (*BusLogCallback)(void* instance, std::uint8_t number, const std::uint8_t* bytes,
                               std::uint16_t count, std::uint8_t direction, const std::uint8_t* secretMask);

// Board folder of all bus-log files.
constexpr const char kBusLogFolder[] = "/tmp/busLog";
// Longest line: direction text, time stamp and the digits of a 261-byte
// serial frame fit; longer blocks are cut to what fits (kBusLogMaxBytes).
constexpr int kBusLogLineCapacity = 800;
constexpr int kBusLogMaxBytes = 261;

struct CBusComLogger {
    char* filePath;          // board path, own copy
    std::uint32_t sizeLimit; // bytes, set at switch-on
    RiCOSMutex mutex;
    std::uint8_t active;     // 1 while logging
    CAdapter* itsAdapter;
    char* hostPath;          // filePath on this host, set at the first switch-on
    int fd;                  // adapter descriptor of the open log file, -1 when closed
    std::uint64_t fileDevice;  // identity of the file created at switch-on
    std::uint64_t fileInode;
};

// New inactive logger for the board path (e.g. "/tmp/busLog/ServiceIfc.busLog");
// null when memory is short or the path is empty.
CBusComLogger* CBusComLogger_Create(const char* filePath);
// 0 done, 1 no path / no memory for its copy (the logger then never logs).
int CBusComLogger_Init(CBusComLogger* me, const char* filePath);
void CBusComLogger_Cleanup(CBusComLogger* me);
// Cleanup and free; the file stays. Null does nothing.
void CBusComLogger_Destroy(CBusComLogger* me);

// Switches logging on with the size limit: empties the file. Already active:
// 0 and nothing changes (limit and file kept). 1 when the file cannot be
// created (stays inactive).
int CBusComLogger_setLogging(CBusComLogger* me, std::uint32_t sizeLimit);
// Switches logging off; the file stays. 0.
int CBusComLogger_stopLogging(CBusComLogger* me);
int CBusComLogger_isLogging(CBusComLogger* me);

// Writes one line (direction code as BusLogDirection). 0 done or nothing to
// do, 1 the file could not be opened (line lost, logging stays on).
int CBusComLogger_logData(CBusComLogger* me, const std::uint8_t* bytes, std::uint16_t count,
                          std::uint8_t direction);
// The same with a mask (null: none).
int CBusComLogger_logDataMasked(CBusComLogger* me, const std::uint8_t* bytes, std::uint16_t count,
                                std::uint8_t direction, const std::uint8_t* secretMask);

// Formats one line into out (at least kBusLogLineCapacity characters);
// returns its length. No file access.
int CBusComLogger_formatLine(char* out, std::uint8_t direction, std::int64_t seconds, long microseconds,
                             const std::uint8_t* bytes, std::uint16_t count, const std::uint8_t* secretMask);

// Marks in mask (length entries, set to 0 first) the value bytes of read,
// write and limit items on the log-on parameters (332, 404, 405, 406) of a
// service payload (status byte, service number, items), request or response.
// Works on a prefix of a payload too: it marks what the bytes so far show.
// A secret item whose value cannot be delimited is masked to the end.
void CBusComLogger_maskServicePayload(const std::uint8_t* payload, std::size_t length, std::uint8_t* mask);

CAdapter* CBusComLogger_getItsAdapter(const CBusComLogger* me);
void CBusComLogger_setItsAdapter(CBusComLogger* me, CAdapter* adapter);

#endif
