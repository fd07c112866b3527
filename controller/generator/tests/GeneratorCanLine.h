#ifndef GENERATOR_CAN_LINE_H
#define GENERATOR_CAN_LINE_H

// The system CAN line of an in-process generator test: a hub "can0" hosted
// by the test on the board root already set, the CANopen package's fronts
// installed, and line 1 set up with the master as node 1 at the given bit
// rate code (4: 125 kbit/s; 9 is a code the front refuses, so the line
// cannot be started). The parameter manager created afterwards starts the
// line. The destructor ends the stack and forgets the front.

#include <cstdlib>
#include <string>

#include "adapter/OHardware.h"
#include "canopen/CANDriver.h"
#include "canopen/CCANopenFront.h"
#include "canopen/OCANopenPackage.h"
#include "canopen/USRHooks.h"
#include "canopen/USRMaster.h"
#include "model/CANopenAccess.h"
#include "sim/SimCanLine.h"

class GeneratorCanLine {
public:
    explicit GeneratorCanLine(std::int32_t baudCode = 4) {
        unsetenv("KM09_CAN_BACKEND");
        hub_ = SimCanHub_start("can0", -1, 125000, &error_);
        OHardware_init();
        OCANopenPackage_init();
        OHardware_setCanLineConfig(1, baudCode, 1);
    }

    ~GeneratorCanLine() {
        CCANopenFront* front = OHardware_getCanLine(1);
        USR_Terminate();
        USR_WaitTerminated();
        USR_SetHooks(nullptr);
        CAN_CloseSocket(0);
        OHardware_setCanFrontOps(nullptr);
        CANopenAccess_setFronts(nullptr);
        OHardware_init();
        CCANopenFront_Destroy(front);
        if (hub_ != nullptr) {
            SimCanHub_stop(hub_);
        }
    }

    bool hosted() const { return hub_ != nullptr; }
    const std::string& error() const { return error_; }

    GeneratorCanLine(const GeneratorCanLine&) = delete;
    GeneratorCanLine& operator=(const GeneratorCanLine&) = delete;

private:
    SimCanHub* hub_ = nullptr;
    std::string error_;
};

#endif
