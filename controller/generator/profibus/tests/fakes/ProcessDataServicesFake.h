#ifndef PROCESS_DATA_SERVICES_FAKE_H
#define PROCESS_DATA_SERVICES_FAKE_H

// Stand-ins for the services the process-data table calls: the error
// handler records reports, the logging manager records events, and the
// parameter manager answers from a small map of values (host order, as the
// parameters hold them) or with a given failure.

#include <cstdint>
#include <map>
#include <vector>

#include "model/ModelServices.h"

struct FakeReport {
    ErrorClass errorClass;
    std::uint32_t number;
    std::uint32_t value;
    std::uint32_t source;
};

struct FakeEvent {
    std::uint32_t code;
    std::int32_t value1;
    std::int32_t value2;
};

struct FakeParameter {
    int result;                      // 0: the read succeeds
    std::vector<std::uint8_t> bytes; // the element, host order
};

// One write of a parameter (internal: at level 9), host-order bytes.
struct FakeWrite {
    std::uint16_t index;
    std::vector<std::uint8_t> bytes;
    bool internal;
};

std::vector<FakeReport>& fakeReports();
std::vector<FakeWrite>& fakeWrites();
// false: writes are kept but not recorded (benchmarks); true by default.
bool& fakeWritesRecorded();
// Copies taken under the fake's lock, for tests whose writers still run.
std::vector<FakeWrite> fakeWritesSnapshot();
FakeParameter fakeParameterSnapshot(std::uint16_t index);
std::vector<FakeReport> fakeReportsSnapshot();
std::vector<FakeEvent> fakeEventsSnapshot();
std::vector<FakeEvent>& fakeEvents();
std::map<std::uint16_t, FakeParameter>& fakeParameters();

// Empties writes, reports and events; parameters 5112 (module count), 5103 and 5104.
void fakeServicesReset(int moduleCount);
// Empties writes, reports and events under the fake's lock (while other
// threads of the code under test may record).
void fakeClearRecords();
void fakeSetU8(std::uint16_t index, std::uint8_t value);
void fakeSetU16(std::uint16_t index, std::uint16_t value);
void fakeFail(std::uint16_t index, int result);

#endif
