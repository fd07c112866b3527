// The generator's test board as scripts/run.sh sets it up (one module, CAN
// switch 0 at 125 kbit/s, the PLC running), with patient SDO time-outs, and
// a service connection on its service port once the program started.
#pragma once

#include <unistd.h>

#include <cstdint>

#include "GeneratorClients.h"
#include "interfaces/CServiceInterface.h"
#include "interfaces/ServiceProtocol.h"
#include "testsupport/GeneratorTestBoard.h"

namespace generatortest {

// The service protocol's data type INTEGER32.
constexpr std::uint8_t kServiceInteger32 = 4;
// The service protocol's data type UNSIGNED8.
constexpr std::uint8_t kServiceUnsigned8 = 5;

class ServiceConnectedBoard : public GeneratorTestBoard {
public:
    ServiceConnectedBoard() : GeneratorTestBoard(1, 0, 125000, true) { givePatientSdoTimeout(); }
    ~ServiceConnectedBoard() {
        if (service >= 0) {
            ::close(service);
        }
    }
    // Starts the program, then connects to its service port (service is -1
    // when that fails).
    void start() {
        GeneratorTestBoard::start();
        service = servicePort() == 0 ? -1 : connectTo(servicePort());
    }
    // index.1 over the service connection, -1 when not read.
    long value(std::uint16_t index) { return serviceReadValue(service, index); }
    // The operator's error reset through the service port: control taken
    // (refused while another interface holds it), 77 := 170; true when the
    // reset was done.
    bool serviceErrorReset() {
        frameExchange(service, {0x06, 0x00, SERVICE_CONTROL_ACCESS, 0x01, 0x00, 0x00, 0xFF});
        return serviceWriteValue(service, kParamErrorReset, kServiceInteger32, kErrorResetValue) == kItemDone;
    }

    int service = -1;
};

}  // namespace generatortest
