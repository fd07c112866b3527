#include "testsupport/slaveline/LineOneBoard.h"

#include <cstdlib>

#include "adapter/OHardware.h"
#include "canopen/CANDriver.h"
#include "canopen/CCANopenFront.h"
#include "canopen/NmtOwnNode.h"
#include "canopen/OCANopenPackage.h"
#include "canopen/USRHooks.h"
#include "canopen/USRMaster.h"
#include "framework/Framework.h"
#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "model/CParameterManager.h"
#include "sim/SimCanLine.h"
#include "update/CCANopenNetworkManager.h"
#include "update/CSdoClient.h"

namespace {

constexpr std::uint32_t kLineOneBitRate = 125000;

}  // namespace

bool openLineOneBoard(LineOneBoard* board, const std::string& rootName, bool withLine, int sdoTimeoutMs,
                      std::string* error) {
    board->root.reset(new SimTestRoot(rootName));
    CSdoClient_setDefaultTimeout(sdoTimeoutMs);
    // the line is the hub of this process, whatever the environment chooses
    unsetenv("KM09_CAN_BACKEND");
    // Success with a null hub, which is how the two later calls know that the board has no line.
    if (!withLine) {
        return true;
    }
    board->hub = SimCanHub_start("can0", -1, kLineOneBitRate, error);
    return board->hub != nullptr;
}

bool startLineOneStack(LineOneBoard* board, std::uint8_t masterId, std::string* error) {
    OHardware_init();
    if (board->hub != nullptr) {
        NMT_ResetLines();
        // The hardware package answers 1 for success, as frameworkInit does below, so anything
        // else ends the start.
        if (OHardware_setCanLineConfig(1, kCanLineDefaultBaudCode, masterId) != 1) {
            *error = "line 1 not configured";
            return false;
        }
        OCANopenPackage_init();
    } else {
        OHardware_setCanFrontOps(nullptr);
    }
    if (frameworkInit() != 1) {
        *error = "framework not started";
        return false;
    }
    board->parameters = CParameterManager_Create();
    if (board->parameters == nullptr) {
        *error = "no parameter manager";
        return false;
    }
    if (board->useParameters != nullptr) {
        board->useParameters(board->parameters);
    }
    board->manager = CCANopenNetworkManager_Create(1, 0);
    if (board->manager == nullptr) {
        *error = "no network manager";
        return false;
    }
    return true;
}

void closeLineOneBoard(LineOneBoard* board, const std::function<void()>& stopSlaves) {
    CCANopenNetworkManager_Destroy(board->manager);
    board->manager = nullptr;
    // The default timeout belongs to no board, so it is put back to 0 here or the next case would
    // inherit it.
    CSdoClient_setDefaultTimeout(0);
    if (board->hub != nullptr) {
        // The stack is told to end and waited for before its hooks, socket and line data go, so
        // that it does not run on without them.
        USR_Terminate();
        USR_WaitTerminated();
        USR_SetHooks(nullptr);
        CAN_CloseSocket(0);
        DLL_CleanupLines();
    }
    if (board->parameters != nullptr) {
        CParameterManager* parameters = board->parameters;
        // The segments are fetched while the manager still exists, because the getters need it,
        // and are destroyed only after it has gone.
        CFileSegment* files[] = {CParameterManager_getPowerFailSegment(parameters),
                                 CParameterManager_getSramSegment(parameters),
                                 CParameterManager_getFlashSegment(parameters)};
        CEepromSegment* regions[] = {CParameterManager_getEepromRegion1(parameters),
                                     CParameterManager_getEepromRegion2(parameters),
                                     CParameterManager_getEepromRegion3(parameters)};
        if (board->useParameters != nullptr) {
            board->useParameters(nullptr);
        }
        CParameterManager_Destroy(parameters);
        if (board->destroyParameters != nullptr) {
            board->destroyParameters();
        }
        for (CFileSegment* segment : files) {
            CFileSegment_Destroy(segment);
        }
        for (CEepromSegment* region : regions) {
            CEepromSegment_Destroy(region);
        }
        board->parameters = nullptr;
    }
    // The hardware package goes with the case (the next one makes it
    // anew): the line's front, now that the stack has ended, and the adapter.
    OHardware_setCanFrontOps(nullptr);
    CCANopenFront_Destroy(OHardware_getCanLine(1));
    OHardware_destroyAdapter();
    OHardware_init();
    // An empty std::function tests false here; calling it would throw std::bad_function_call.
    if (stopSlaves) {
        stopSlaves();
    }
    // The hub stops after the slaves, so they still have their line while they end.
    if (board->hub != nullptr) {
        SimCanHub_stop(board->hub);
        board->hub = nullptr;
    }
    board->root.reset();
}
