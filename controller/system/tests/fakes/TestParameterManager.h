#ifndef TEST_PARAMETER_MANAGER_H
#define TEST_PARAMETER_MANAGER_H

// A real parameter manager for the system services' tests, built from a
// small test dictionary (CParameterDictionary_createParameters here) with
// the parameters the error handler, the system start-up object, the
// factory reset and the counters use; and a recorder of the parameter
// writes of the error handler.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "CParameter.h"
#include "CParameterManager.h"

enum class TestSegment { None, PowerFail, Sram, Flash, EepromRegion1, EepromRegion2, EepromRegion3 };

struct TestDictionaryEntry {
    std::uint16_t index;
    const char* name;
    int type;
    int count;
    TestSegment segment;
    int kind;
    AccessLevel readLevel;
    AccessLevel writeLevel;
    const char* minimum;  // null: no limits
    const char* maximum;
    const char* defaultValue;
    int alwaysNotify;
};

// The table the dictionary builds; tests may change it before the manager
// is created (testDictionaryReset restores it).
std::vector<TestDictionaryEntry>& testDictionary();
void testDictionaryReset();

// A parameter manager from the test dictionary on the current board root.
// The destructor (or destroy) removes it with its parameters and segments;
// a later create loads what the segments stored, as a restart would.
class TestParameterManager {
public:
    TestParameterManager() = default;
    ~TestParameterManager() { destroy(); }
    TestParameterManager(const TestParameterManager&) = delete;
    TestParameterManager& operator=(const TestParameterManager&) = delete;

    // Creates the manager (without its start) once; the manager.
    CParameterManager* create();
    void destroy();
    CParameterManager* get() const { return manager_; }

private:
    CParameterManager* manager_ = nullptr;
};

// Destroys a manager made from the test dictionary (also one a getter
// made) with its parameters and segments. Null does nothing.
void testParameterManagerDestroy(CParameterManager* manager);

// One write of a parameter the recorder watches.
struct RecordedParameterWrite {
    std::uint16_t index;
    std::uint8_t subindex;
    std::uint16_t length;
    std::uint16_t value;  // the first two bytes, host order
    std::chrono::steady_clock::time_point at;
};

// Records every write of parameters 201 to 204 (the error handler's) that
// reaches their observers, in a real manager it creates on first use.
class ParameterWriteRecorder {
public:
    ParameterWriteRecorder() = default;
    ~ParameterWriteRecorder() = default;
    ParameterWriteRecorder(const ParameterWriteRecorder&) = delete;
    ParameterWriteRecorder& operator=(const ParameterWriteRecorder&) = delete;

    // The manager (created on the first call, on the current board root).
    CParameterManager* handle();
    // Removes the manager (the board root must still be there).
    void destroy() { manager_.destroy(); }
    std::vector<RecordedParameterWrite> snapshot();
    void clear();
    // Waits until a write of index with the value arrived; false on time-out.
    bool waitFor(std::uint16_t index, std::uint16_t value, int timeoutMs = 5000);
    // The last value written to index, -1 when none.
    int last(std::uint16_t index);

    // Runs inside every recorded write, as another observer of the parameter would (may be empty).
    std::function<void(const RecordedParameterWrite&)> observer;

private:
    static int record(void* context, std::uint16_t index, std::uint8_t subindex, void* value, AccessLevel level,
                      std::uint8_t interfaceId);

    TestParameterManager manager_;
    std::mutex mutex_;
    std::condition_variable written_;
    std::vector<RecordedParameterWrite> writes_;
};

#endif
