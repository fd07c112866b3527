/*
 * Fills a record with the build constants, writes them to the parameter manager and compares the
 * board's identity parameters with the expected values. Creation does all the work in one pass in
 * the caller's thread: Init fetches the shared managers, copies the texts, derives the numeric
 * version, then publishes and checks. Publishing reads the record's date and version number, so
 * both must be filled before it. Destruction gives back only the record; the managers are
 * borrowed.
 */
#include "generator/CQR77ApplicationInfo.h"

#include <cstdio>
#include <cstring>

#include "base/CDataType.h"
#include "framework/FrameworkMemory.h"
#include "generator/GeneratorSupportDefs.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"

namespace {

// Text in the 248-byte string form, written with that length.
void writeText(CQR77ApplicationInfo* me, std::uint16_t index, const char* text) {
    // The buffer starts zeroed because all of it is written, not just the text's length. A text
    // that cannot be parsed leaves the parameter unwritten.
    std::uint8_t value[kVectorSize] = {};
    if (CDataType_parseLiteral(VECTOR, text, value) == 0) {
        CParameterManager_setValue(me->itsCParameterManager, index, kParamSubindex, value, sizeof value);
    }
}

void publishIdentity(CQR77ApplicationInfo* me) {
    const std::uint32_t buildNumber = kApplicationBuildNumber;
    CParameterManager_setValue(me->itsCParameterManager, kParamApplicationBuild, kParamSubindex, &buildNumber,
                               sizeof buildNumber);
    char text[kVectorSize];
    std::snprintf(text, sizeof text, "%s %s", me->buildDate, kApplicationBuildTime);
    writeText(me, kParamBuildDate, text);
    // Gives "Apr 14 2010 08:38:02 1982:14762M" with the present constants; the text written before
    // it is the same without the revision.
    std::snprintf(text, sizeof text, "%s %s %s", me->buildDate, kApplicationBuildTime, kApplicationRevision);
    writeText(me, kParamRealBuildNumberAppl, text);
    // Packs one group per byte, the first on top: 11, 8, 3, 0 become 0x0B080300. A group is at
    // most 99, so the sign bit stays clear and later versions compare greater as plain numbers.
    const std::int32_t version = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(me->versionNumber[0]) << 24 | static_cast<std::uint32_t>(me->versionNumber[1]) << 16 |
        static_cast<std::uint32_t>(me->versionNumber[2]) << 8 | me->versionNumber[3]);
    CParameterManager_setValue(me->itsCParameterManager, kParamSoftwareVersion, kParamSubindex, &version,
                               sizeof version);
    const std::int32_t identification = kApplicationDeviceIdentification;
    CParameterManager_setValue(me->itsCParameterManager, kParamSystemDeviceId, kParamSubindex, &identification,
                               sizeof identification);
}

// Any character that is not a digit counts as 0, so a malformed version gives a wrong number
// rather than an error.
int digitAt(const char* text, int position) {
    const char c = text[position];
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

}  // namespace

CQR77ApplicationInfo* CQR77ApplicationInfo_Create(void) {
    auto* me = static_cast<CQR77ApplicationInfo*>(frameworkAlloc(sizeof(CQR77ApplicationInfo)));
    if (me != nullptr) {
        CQR77ApplicationInfo_Init(me);
    }
    return me;
}

void CQR77ApplicationInfo_Init(CQR77ApplicationInfo* me) {
    me->itsCErrorHandler = CErrorHandler_getInstance();
    me->itsCParameterManager = CParameterManager_getInstance();
    me->itsCLoggingManager = CLoggingManager_getInstance();

    std::snprintf(me->version, sizeof me->version, "%s", kApplicationVersion);
    std::snprintf(me->buildDate, sizeof me->buildDate, "%s", kApplicationBuildDate);
    std::snprintf(me->title, sizeof me->title, "%s", kApplicationTitle);
    std::snprintf(me->manufacturer, sizeof me->manufacturer, "%s", kApplicationManufacturer);
    for (int i = 0; i < 4; ++i) {
        me->versionNumber[i] = static_cast<std::uint8_t>(10 * digitAt(me->version, 3 * i) + digitAt(me->version, 3 * i + 1));
    }

    publishIdentity(me);
    CQR77ApplicationInfo_checkIdentity(me);
    CLoggingManager_logEvent(me->itsCLoggingManager, kTraceApplicationInfo, 0, 0);
}

void CQR77ApplicationInfo_checkIdentity(CQR77ApplicationInfo* me) {
    // The two tables are paired by position, and the loop bound of 3 must follow their length.
    static const std::uint16_t kIndexes[] = {kParamDeviceTypeZQ, kParamProductCodeOwn, kParamHardwareVersion};
    static const std::uint32_t kExpected[] = {kExpectedDeviceTypeZQ, kExpectedProductCode, kExpectedHardwareVersion};
    bool differs = false;
    for (int i = 0; i < 3; ++i) {
        std::uint32_t value = 0;
        const int result = CParameterManager_getValue(me->itsCParameterManager, kIndexes[i], kParamSubindex, &value,
                                                      sizeof value);
        if (result != 0) {
            CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
            // Leaving here also drops a difference found in an earlier pass, so a failed read
            // never comes with the identity warning.
            return;
        }
        // Differences are only collected here, so several wrong values still lead to a single
        // warning after the loop.
        differs = differs || value != kExpected[i];
    }
    if (differs) {
        CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassWarning, kErrorSoftwareFault, kSoftwareFaultValue,
                                  ePlaceIdentityDiffers);
    }
}

// Does not test for null, so Destroy does that first. The record cannot publish or check again
// afterwards, as its managers are gone.
void CQR77ApplicationInfo_Cleanup(CQR77ApplicationInfo* me) {
    me->itsCErrorHandler = nullptr;
    me->itsCLoggingManager = nullptr;
    me->itsCParameterManager = nullptr;
}

void CQR77ApplicationInfo_Destroy(CQR77ApplicationInfo* me) {
    if (me == nullptr) {
        return;
    }
    CQR77ApplicationInfo_Cleanup(me);
    frameworkFree(me);
}

CErrorHandler* CQR77ApplicationInfo_getItsCErrorHandler(const CQR77ApplicationInfo* me) { return me->itsCErrorHandler; }
CLoggingManager* CQR77ApplicationInfo_getItsCLoggingManager(const CQR77ApplicationInfo* me) {
    return me->itsCLoggingManager;
}
CParameterManager* CQR77ApplicationInfo_getItsCParameterManager(const CQR77ApplicationInfo* me) {
    return me->itsCParameterManager;
}
