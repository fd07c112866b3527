/*
 * Records error reports in place of the error handler and gives the parameter manager a small
 * dictionary. CErrorHandler_getInstance hands out the single ErrorRecorder under the handler's
 * type, and CErrorHandler_reportError casts it back, so that pointer is good only for the
 * functions here. The dictionary source is installed during static initialization. The parameters
 * built from it stay in one list until swUpdateTestDestroyParameters, which the fixtures call
 * after destroying their manager.
 */
#include "fakes/SwUpdateTestServices.h"

#include "model/CParameter.h"
#include "model/CParameterDictionary.h"
#include "model/CParameterManager.h"
#include "system/errors/CErrorHandler.h"
#include "testsupport/dictionary/TestDictionary.h"

ErrorRecorder& errorRecorder() {
    static ErrorRecorder recorder;
    return recorder;
}

CErrorHandler* CErrorHandler_getInstance(void) { return reinterpret_cast<CErrorHandler*>(&errorRecorder()); }

int CErrorHandler_reportError(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber,
                              std::uint32_t value, std::uint32_t source) {
    if (me == nullptr) {
        return 1;
    }
    auto* recorder = reinterpret_cast<ErrorRecorder*>(me);
    std::lock_guard<std::mutex> guard(recorder->lock);
    recorder->errors.push_back(ReportedError{errorClass, errorNumber, value, source});
    return 0;
}

// A withdrawal succeeds but removes nothing, so the recorder keeps every report until it is
// cleared.
int CErrorHandler_unreportError(CErrorHandler* /*me*/, ErrorClass /*errorClass*/, std::uint32_t /*errorNumber*/,
                                std::uint32_t /*value*/, std::uint32_t /*source*/) {
    return 0;
}

// The update source parameters, in the dictionary of this program.
namespace {

std::vector<CParameter*>& madeParameters() {
    static std::vector<CParameter*> made;
    return made;
}

std::uint16_t createTestParameters(CParameterManager* manager) {
    using TS = TestSegment;
    // index, name, type, count, segment, kind, read, write, min, max, default
    const std::vector<TestDictionaryRow> rows = {
        {1, "DEVICETYPEZQ", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0x96"},
        {2, "PRODUCTCODE", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "4711"},
        {23, "KM09_SWUPDATE_USBFILE", VECTOR, 1, TS::None, eResult, 1, 2, nullptr, nullptr, "System.tar.bz2"},
        {24, "KM09_SWUPDATE_TFTPFILE", VECTOR, 1, TS::None, eResult, 1, 2, nullptr, nullptr, "System.tar.bz2"},
        {25, "KM09_SWUPDATE_TFTPSERVERIP", VECTOR, 1, TS::None, eResult, 1, 2, nullptr, nullptr, "192.168.100.2"},
    };
    return testDictionaryBuild(manager, rows, &madeParameters());
}

const ParameterDictionarySource kTestDictionary = {createTestParameters};
// The comma expression runs the call as part of the initializer, before main starts.
[[maybe_unused]] const bool kTestDictionaryInstalled = (CParameterDictionary_setSource(&kTestDictionary), true);

}  // namespace

void swUpdateTestDestroyParameters() {
    for (CParameter* parameter : madeParameters()) {
        CParameter_Destroy(parameter);
    }
    // The list must end up empty, or the next test would destroy these parameters a second time.
    madeParameters().clear();
}
