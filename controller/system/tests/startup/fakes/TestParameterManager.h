#ifndef TEST_PARAMETER_MANAGER_H
#define TEST_PARAMETER_MANAGER_H

// A real parameter manager for the platform start-up tests, built from a
// small test dictionary (CParameterDictionary_createParameters here) with
// the parameters the error handler, the system start-up object, the
// factory reset and the counters use.

#include <cstdint>
#include <vector>

#include "model/CParameter.h"
#include "model/CParameterManager.h"
#include "testsupport/dictionary/TestDictionary.h"

// Rows: index, name, type, count, segment, kind, read and write level,
// limits, default, always notify (testsupport/dictionary/TestDictionary.h).
using TestDictionaryEntry = TestDictionaryRow;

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

#endif
