/*
 * Times parameter writes and reads by putting a start and a stop around each single manager call
 * and printing the statistics block by block. A run first replaces the measurement record, then
 * works through the table of blocks and ends with the refused reads. Resets and printing stay
 * outside the timed intervals, so they do not count towards the results. The tester owns the
 * record but only borrows the manager, which has to be set before a run.
 */
#include "platform_test/testapp/CParameterAccessTester.h"

#include <cstdio>

#include "base/CTimeMeasurement.h"
#include "framework/FrameworkMemory.h"
#include "model/CParameterManager.h"

namespace {

constexpr std::uint8_t kSubindex = 1;

void printLabel(const char* label) {
    std::printf("%s\n", label);
}

// This and the three helpers below accept a null record, so a run without one still makes the same
// parameter calls.
void printMeasurement(const CTimeMeasurement* measurement) {
    if (measurement != nullptr) {
        CTimeMeasurement_print(measurement);
    }
}

void startTiming(CTimeMeasurement* measurement) {
    if (measurement != nullptr) {
        CTimeMeasurement_start(measurement);
    }
}

void stopTiming(CTimeMeasurement* measurement) {
    if (measurement != nullptr) {
        CTimeMeasurement_stop(measurement);
    }
}

void resetTiming(CTimeMeasurement* measurement) {
    if (measurement != nullptr) {
        CTimeMeasurement_reset(measurement);
    }
}

}  // namespace

CParameterAccessTester* CParameterAccessTester_Create(void) {
    auto* me = static_cast<CParameterAccessTester*>(frameworkAlloc(sizeof(CParameterAccessTester)));
    if (me != nullptr) {
        CParameterAccessTester_Init(me);
    }
    return me;
}

void CParameterAccessTester_Init(CParameterAccessTester* me) {
    me->itsCParameterManager = nullptr;
    me->itsCTimeMeasurement = nullptr;
}

void CParameterAccessTester_Cleanup(CParameterAccessTester* me) {
    CTimeMeasurement_Destroy(me->itsCTimeMeasurement);
    // Cleared after the release so that a later Cleanup or a new record does not free the same one
    // twice.
    me->itsCTimeMeasurement = nullptr;
    me->itsCParameterManager = nullptr;
}

void CParameterAccessTester_Destroy(CParameterAccessTester* me) {
    if (me == nullptr) {
        return;
    }
    CParameterAccessTester_Cleanup(me);
    frameworkFree(me);
}

void CParameterAccessTester_setItsParameterManager(CParameterAccessTester* me, CParameterManager* manager) {
    me->itsCParameterManager = manager;
}

CParameterManager* CParameterAccessTester_getItsParameterManager(const CParameterAccessTester* me) {
    return me->itsCParameterManager;
}

void CParameterAccessTester_setItsTimeMeasurement(CParameterAccessTester* me, CTimeMeasurement* measurement) {
    // Setting the record that is already held must not free it, or the tester would keep a
    // dangling pointer.
    if (measurement != me->itsCTimeMeasurement) {
        CTimeMeasurement_Destroy(me->itsCTimeMeasurement);
    }
    me->itsCTimeMeasurement = measurement;
}

CTimeMeasurement* CParameterAccessTester_getItsTimeMeasurement(const CParameterAccessTester* me) {
    return me->itsCTimeMeasurement;
}

void CParameterAccessTester_testAllParameterClasses(CParameterAccessTester* me) {
    CParameterManager* manager = me->itsCParameterManager;
    CParameterAccessTester_setItsTimeMeasurement(me, CTimeMeasurement_Create());
    // Null when the record could not be created; the previous one is already gone by then.
    CTimeMeasurement* measurement = me->itsCTimeMeasurement;
    std::uint32_t value = 0;
    for (const ParameterAccessBlock& block : kParameterAccessBlocks) {
        printLabel(block.writeLabel);
        // Each block starts from an empty record, so writes and reads get separate statistics.
        resetTiming(measurement);
        for (std::uint16_t i = 0; i < block.writeRepetitions; ++i) {
            // Block 1100 writes 0, 1 and 2, the others 0 to 19. The reads below reuse the
            // variable, which does no harm because it is set anew before each write.
            value = i;
            startTiming(measurement);
            CParameterManager_setValue(manager, block.index, kSubindex, &value, sizeof value);
            stopTiming(measurement);
        }
        printMeasurement(measurement);
        printLabel(block.readLabel);
        resetTiming(measurement);
        for (std::uint16_t i = 0; i < kParameterAccessReadRepetitions; ++i) {
            startTiming(measurement);
            CParameterManager_getValue(manager, block.index, kSubindex, &value, sizeof value);
            stopTiming(measurement);
        }
        printMeasurement(measurement);
    }
    std::uint8_t refused = kParameterAccessRefusedFill;
    printLabel(kParameterAccessRefusedLabel);
    resetTiming(measurement);
    for (std::uint16_t i = 0; i < kParameterAccessReadRepetitions; ++i) {
        startTiming(measurement);
        // The length passed is one byte, matching the one-byte buffer. These 20 calls complete the
        // total: 103 writes, 120 reads and 20 refused reads make 243.
        CParameterManager_getValue(manager, kParameterAccessRefusedIndex, kSubindex, &refused, sizeof refused);
        stopTiming(measurement);
    }
    printMeasurement(measurement);
    std::fflush(stdout);
}
