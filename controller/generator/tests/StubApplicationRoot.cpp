/*
 * Brings up the generator's root object on a simulated board in a temporary folder, checks what
 * its start made, and takes everything down by hand. The package table links the two halves: the
 * start fills its slots with services, and the helpers fetch them from there to destroy them one
 * by one. Order matters throughout, because pointers reachable only through an owner must be read
 * before that owner goes, and services must end before the adapter and the CAN line they use.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "generator/CQR77Application.h"
#include "framework/Framework.h"
#include "adapter/OHardware.h"
#include "generator/OQR77Package.h"
#include "sim/SimBoard.h"

#include "system/errors/CErrorHandler.h"
#include "system/startup/CFactoryReset.h"
#include "system/counters/COperatingHourCounter.h"
#include "system/counters/COperatingTimeCounter.h"
#include "system/startup/CSignalOutput.h"
#include "system/startup/CSoftwareWatchdog.h"
#include "system/startup/CSystemStartup.h"
#include "system/services/OSystemServicesPackage.h"
#include "canopen/CANDriver.h"
#include "canopen/CCANopenFront.h"
#include "canopen/OCANopenPackage.h"
#include "canopen/USRMaster.h"
#include "interfaces/OInterfacesPackage.h"
#include "testsupport/TestBoardRoot.h"
#include "update/OUpdatePackage.h"
#include "interfaces/CAccessCodeCalculator.h"
#include "update/CCANopenNetworkManager.h"
#include "system/logging/CCyclicParameterHistory.h"
#include "model/CEepromSegment.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CErrorHistory.h"
#include "system/logging/CEventHistory.h"
#include "model/CFileSegment.h"
#include "update/CGenericSoftwareUpdater.h"
#include "interfaces/CInterfaceManager.h"
#include "system/logging/CLoggingManager.h"
#include "model/CParameter.h"
#include "system/logging/CParameterHistory.h"
#include "model/CParameterManager.h"
#include "system/startup/CFactoryReset.h"
#include "system/counters/COperatingHourCounter.h"
#include "system/counters/COperatingTimeCounter.h"
#include "system/startup/CSignalOutput.h"
#include "system/startup/CSoftwareWatchdog.h"
#include "system/startup/CSystemStartup.h"
#include "system/services/OSystemServicesPackage.h"

namespace {

// The logging manager with its four histories (which it does not destroy itself).
void destroyLoggingManager(CLoggingManager* manager) {
    // An empty slot gives null here, and the getters below are then not called.
    if (manager == nullptr) {
        return;
    }
    // The four pointers are read while the manager still exists, as it is the only way to them
    // here.
    CEventHistory* event = CLoggingManager_getItsEventHistory(manager);
    CErrorHistory* error = CLoggingManager_getItsErrorHistory(manager);
    CParameterHistory* parameter = CLoggingManager_getItsParameterHistory(manager);
    CCyclicParameterHistory* cyclic = CLoggingManager_getItsCyclicParameterHistory(manager);
    CLoggingManager_Destroy(manager);
    // Lets the framework finish what is still pending before the histories are freed.
    frameworkWaitAllIdle(5000);
    CEventHistory_Destroy(event);
    CErrorHistory_Destroy(error);
    CParameterHistory_Destroy(parameter);
    CCyclicParameterHistory_Destroy(cyclic);
}

// The parameter manager with the parameters and segments its dictionary
// made (which live on after the manager).
void destroyParameterManager(CParameterManager* manager) {
    // As with the logging manager, null means that there is nothing to take down.
    if (manager == nullptr) {
        return;
    }
    std::vector<CParameter*> parameters;
    // The counter is wider than the 16-bit index: with a count of 65536, a 16-bit counter would
    // wrap to 0 and never end the loop. Indexes without a parameter are skipped, and index 0 is
    // not asked for.
    for (std::uint32_t index = 1; index < kParameterIndexCount; ++index) {
        if (CParameter* parameter = CParameterManager_findParameter(manager, static_cast<std::uint16_t>(index))) {
            parameters.push_back(parameter);
        }
    }
    // Like the parameters, the segments are looked up before the manager is destroyed, since the
    // lookups need it.
    CFileSegment* files[] = {CParameterManager_getPowerFailSegment(manager), CParameterManager_getSramSegment(manager),
                             CParameterManager_getFlashSegment(manager)};
    CEepromSegment* regions[] = {CParameterManager_getEepromRegion1(manager),
                                 CParameterManager_getEepromRegion2(manager),
                                 CParameterManager_getEepromRegion3(manager)};
    // The manager goes first, then the parameters, then the segments, so that the objects found
    // through it are freed only once it is gone.
    CParameterManager_Destroy(manager);
    for (CParameter* parameter : parameters) {
        CParameter_Destroy(parameter);
    }
    for (CFileSegment* segment : files) {
        CFileSegment_Destroy(segment);
    }
    for (CEepromSegment* segment : regions) {
        CEepromSegment_Destroy(segment);
    }
}

// Takes down what the root's start brought up, as the start-up tests do:
// the services whose threads use the adapter and the board first, then the
// rest of the package table, which is emptied last.
void takeDownPlatformServices(CSystemStartup* startup) {
    frameworkWaitAllIdle(5000);
    // The factory reset and the hour counter are reached through startup, so both go before
    // startup itself does.
    CFactoryReset_Destroy(CSystemStartup_getFactoryReset(startup));
    COperatingHourCounter_Destroy(CSystemStartup_getOperatingHourCounter(startup));
    CSystemStartup_Destroy(startup);
    // Table entries are untyped, so each cast has to name the type that belongs to its slot; the
    // compiler cannot notice a mismatch.
    COperatingTimeCounter_Destroy(static_cast<COperatingTimeCounter*>(packageSingletonGet(eSlotOperatingTimeCounter)));
    CSoftwareWatchdog_Destroy(static_cast<CSoftwareWatchdog*>(packageSingletonGet(eSlotSoftwareWatchdog)));
    CSignalOutput_Destroy(static_cast<CSignalOutput*>(packageSingletonGet(eSlotSignalOutput)));
    CErrorHandler_Destroy(static_cast<CErrorHandler*>(packageSingletonGet(eSlotErrorHandler)));
    // The logging manager needs the helper, because destroying it alone would leave its four
    // histories behind.
    destroyLoggingManager(static_cast<CLoggingManager*>(packageSingletonGet(eSlotLoggingManager)));
    CInterfaceManager_Destroy(static_cast<CInterfaceManager*>(packageSingletonGet(eSlotInterfaceManager)));
    frameworkWaitAllIdle(5000);  // the serial service interfaces it ended go on the main task
    CAccessCodeCalculator_Destroy(
        static_cast<CAccessCodeCalculator*>(packageSingletonGet(eSlotAccessCodeCalculator)));
    CGenericSoftwareUpdater_Destroy(
        static_cast<CGenericSoftwareUpdater*>(packageSingletonGet(eSlotSoftwareUpdater)));
    CCANopenNetworkManager_Destroy(
        static_cast<CCANopenNetworkManager*>(packageSingletonGet(eSlotNetworkManagerLine1)));
    CCANopenNetworkManager_Destroy(
        static_cast<CCANopenNetworkManager*>(packageSingletonGet(eSlotNetworkManagerLine2)));
    // The last service to go, after the others in this function; its parameters and segments go
    // with it in the helper.
    destroyParameterManager(static_cast<CParameterManager*>(packageSingletonGet(eSlotParameterManager)));
    // Must stay last: the lookups above read the table that this empties.
    OSystemServicesPackage_init();
}

TEST(StubApplicationRoot, StartBringsUpTheAdapterOnTheRootsOwnThread) {
    // Despite its name, this holds the finished folder path, which serves as the board's root and
    // is removed at the end.
    std::string pattern = testMakeTempFolder("km09-root");
    ASSERT_FALSE(pattern.empty());
    // Set before anything starts, so that the start already finds the board in the temporary
    // folder.
    simBoardSetRoot(pattern);
    frameworkInit();
    OQR77Package_init();
    OSystemServicesPackage_init();
    // Follows the init above, which empties the table; in the other order the installed services
    // would be lost from it.
    OSystemServicesPackage_installModelServices();
    OCANopenPackage_init();
    OUpdatePackage_init();
    OInterfacesPackage_init();

    CQR77Application* root = CQR77Application_Create(frameworkMainTask());
    ASSERT_NE(root, nullptr);
    // Creating the root makes no adapter yet; only the start does, and the adapter is then the
    // same one that OHardware hands out.
    EXPECT_EQ(CQR77Application_getItsCAdapter(root), nullptr);
    EXPECT_EQ(CQR77Application_startBehavior(root), 1);
    EXPECT_NE(CQR77Application_getItsCAdapter(root), nullptr);
    EXPECT_EQ(CQR77Application_getItsCAdapter(root), OHardware_getAdapter());
    // A repeated start is refused with 0, where the first one returned 1.
    EXPECT_EQ(CQR77Application_startBehavior(root), 0);  // once
    // Fetched while the root exists, because the pointer is needed for the take-down after the
    // root is destroyed.
    CSystemStartup* startup = CQR77Application_getItsCSystemStartup(root);
    ASSERT_NE(startup, nullptr) << "the platform services were started";
    EXPECT_EQ(startup, CSystemStartup_getInstance());
    // the parameter manager's start brought up CAN line 1 (this call makes
    // no second front)
    CCANopenFront* line1 = OHardware_getCanLine(1);
    EXPECT_NE(line1, nullptr);
    // Destroying the root leaves the platform services alive: startup is still used below to reach
    // its counter and factory reset. The second call checks that null is accepted.
    CQR77Application_Destroy(root);
    CQR77Application_Destroy(nullptr);

    takeDownPlatformServices(startup);
    // Comes after the services, whose threads use the adapter until they end.
    OHardware_destroyAdapter();
    // the line's socket and front go last: the services that command the
    // line are gone; the stack's tasks end first, so none of them still
    // reads the line's tables when the process ends
    USR_Terminate();
    // The terminate call alone is not enough; the socket and the front may go only when the
    // stack's tasks have really ended.
    USR_WaitTerminated();
    // Sockets count from 0 and lines from 1, so socket 0 belongs to line1.
    CAN_CloseSocket(0);
    CCANopenFront_Destroy(line1);
    OQR77Package_init();
    // Last, when nothing started above uses the board's files any more.
    std::filesystem::remove_all(pattern);
}

}  // namespace
