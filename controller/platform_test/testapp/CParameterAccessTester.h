#ifndef C_PARAMETER_ACCESS_TESTER_H
#define C_PARAMETER_ACCESS_TESTER_H

// Measures how long parameter writes and reads take through the parameter
// manager at level 7, for six test parameters of different kinds and
// storage segments (1100..1105), and a read of parameter 3 that the manager
// refuses (one byte for a four-byte value: the buffer keeps its '!').
// Each block prints its label as a line, then one CTimeMeasurement line
// with the minimum, average and maximum in ns; each timed interval holds
// exactly one parameter call. Results of the calls are not checked.
//
// A plain record without task: the whole run executes in the caller's
// thread. It owns the measurement record of its run: a new run frees the
// previous one, Cleanup the last. Without a record (out of memory) a run
// still makes its calls and prints its labels, but no measurement lines.

#include <cstdint>

struct CParameterManager;
struct CTimeMeasurement;

// The blocks of a run, in order: a write block (label, repetitions with
// the values 0, 1, ...), then a read block of 20 reads.
struct ParameterAccessBlock {
    std::uint16_t index;
    const char* writeLabel;
    std::uint16_t writeRepetitions;
    const char* readLabel;
};
constexpr ParameterAccessBlock kParameterAccessBlocks[] = {
    {1100, "set eConfigurationParameter", 3, "get eConfigurationParameter"},
    {1101, "set eSetPoint", 20, "get eGetPoint"},
    {1102, "set eNonVolatileSetPoint", 20, "get eNonVolatileSetPoint"},
    {1103, "set eResult", 20, "get eResult"},
    {1104, "set eDiagnostic", 20, "get eDiagnostic"},
    {1105, "set eNonVolatileDiagnostic", 20, "get eNonVolatileDiagnostic"},
};
constexpr std::uint16_t kParameterAccessReadRepetitions = 20;
// The last block: reads of SERIALNUMBER with a length of one byte.
constexpr std::uint16_t kParameterAccessRefusedIndex = 3;
constexpr const char* kParameterAccessRefusedLabel = "get eCOP VALUE";
constexpr std::uint8_t kParameterAccessRefusedFill = 0x21;  // '!'

struct CParameterAccessTester {
    CParameterManager* itsCParameterManager;
    CTimeMeasurement* itsCTimeMeasurement;  // the last run's record, owned
};

// A new tester without relations; null when out of memory.
CParameterAccessTester* CParameterAccessTester_Create(void);
void CParameterAccessTester_Init(CParameterAccessTester* me);
// Frees the measurement record and clears both relations.
void CParameterAccessTester_Cleanup(CParameterAccessTester* me);
// Cleanup, then frees. Null does nothing.
void CParameterAccessTester_Destroy(CParameterAccessTester* me);

void CParameterAccessTester_setItsParameterManager(CParameterAccessTester* me, CParameterManager* manager);
CParameterManager* CParameterAccessTester_getItsParameterManager(const CParameterAccessTester* me);
// The record becomes the tester's: the next run or Cleanup frees it.
void CParameterAccessTester_setItsTimeMeasurement(CParameterAccessTester* me, CTimeMeasurement* measurement);
CTimeMeasurement* CParameterAccessTester_getItsTimeMeasurement(const CParameterAccessTester* me);

// The measurement run: 13 labels, each followed by its measurement line
// (243 timed calls). Needs the parameter manager.
void CParameterAccessTester_testAllParameterClasses(CParameterAccessTester* me);

#endif
