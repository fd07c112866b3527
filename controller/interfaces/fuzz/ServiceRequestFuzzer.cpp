// libFuzzer entry: arbitrary request payloads through the application layer.
#include <cstdio>
#include <cstdlib>

#include "interfaces/fuzz/ServiceRequestFuzzHarness.h"

namespace {

// The fake and the layer live together because the layer is handed the table the fake provides.
// The fake gets its parameters, limits and status first and the layer is started last, so no
// request meets a half-prepared interface.
struct FuzzRig {
    RecordingServiceInterface fake;
    CServiceApplicationLayer* layer = nullptr;

    FuzzRig() {
        fuzzPrepareInterface(fake);
        layer = CServiceApplicationLayer_Create(EthernetIFC);
        CServiceApplicationLayer_setServiceInterface(layer, fake.table());
        CServiceApplicationLayer_startBehavior(layer);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One rig serves every input of the process, so layer state carries over between runs.
    static FuzzRig* rig = new FuzzRig();
    static std::uint8_t swap = 0;
    static unsigned long runs = 0;
    // Runs 512, 1024 and so on wait here, so queued events cannot pile up without bound.
    if (++runs % 512 == 0) {
        frameworkTaskWaitIdle(&rig->layer->task, 5000);  // the supervision takes the queued restarts
    }
    CServiceApplicationLayer_setByteOrderFlag(rig->layer, swap);
    // Toggles between 0 and 1: the first input runs with flag 0, the second with 1.
    swap ^= 1;
    const char* broken = nullptr;
    if (!fuzzOneRequest(rig->layer, rig->fake, data, size, &broken)) {
        // The broken rule is printed before the abort, which libFuzzer reports as a crash and for
        // which it keeps the input.
        std::fprintf(stderr, "service request fuzz: %s\n", broken);
        std::abort();
    }
    return 0;
}
