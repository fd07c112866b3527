/*
 * Gives transfer tests a running service interface whose requests and replies are plain byte
 * vectors. SetUp puts the base fixture's parts into the package singleton slots, registers two
 * interfaces, then creates, connects and starts the service interface and its application layer. A
 * test builds a request with the static helpers, passes it to run() and compares the reply; work
 * that goes on afterwards on the main task is awaited with settleStatechart(). TearDown takes the
 * objects down in reverse order.
 */
#ifndef SERVICE_INTERFACE_SUPPORT_H
#define SERVICE_INTERFACE_SUPPORT_H

// A service interface object behind a real application layer, on the
// interface fixture's parameter manager, interface manager and calculator;
// requests go in as bytes, responses come back as bytes.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "InterfaceTestSupport.h"
#include "ServiceTestSupport.h"
#include "fakes/ServiceInterfaceFakes.h"
#include "interfaces/CServiceApplicationLayer.h"
#include "interfaces/CServiceInterface.h"
#include "system/services/OSystemServicesPackage.h"

class ServiceInterfaceTest : public InterfaceTest {
protected:
    void SetUp() override {
        InterfaceTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so it has to be
        // asked for here before the base members are used.
        if (HasFatalFailure()) {
            return;
        }
        serviceFakes().clear();
        packageSingletonSet(eSlotParameterManager, parameters);
        packageSingletonSet(eSlotInterfaceManager, manager);
        packageSingletonSet(eSlotAccessCodeCalculator, calculator);
        id = registerInterface("EthernetServiceInterface0");
        other = registerInterface("EthernetServiceInterface1");
        si = CServiceInterface_Create(EthernetIFC, "EthernetIfc0", id, nullptr);
        ASSERT_NE(nullptr, si);
        app = CServiceApplicationLayer_Create(EthernetIFC);
        ASSERT_NE(nullptr, app);
        CServiceInterface_connect(si, app);
        ASSERT_EQ(1, CServiceInterface_startBehavior(si));
        ASSERT_EQ(1, CServiceApplicationLayer_startBehavior(app));
    }

    void TearDown() override {
        // Null when a test has already ended the object itself, which keeps it from being
        // destroyed twice.
        if (app != nullptr) {
            CServiceApplicationLayer_Destroy(app);
        }
        // Events already queued to the main task run out while the service interface still exists.
        frameworkTaskWaitIdle(frameworkMainTask(), 2000);
        if (si != nullptr) {
            CServiceInterface_Destroy(si);
        }
        forgetPackageSingletons();
        InterfaceTest::TearDown();
    }

    Bytes run(const Bytes& request) { return runRequest(app, request); }

    // The status byte this interface sees now (no errors active).
    std::uint8_t status() { return CServiceInterface_getStatus(si, EthernetIFC); }

    void takeControl() { ASSERT_EQ(Bytes({0x08, 0x05, 0x01, 0x00, 0x00, 0xFF}), run({0x00, 0x05, 0x01, 0x00, 0x00, 0xFF})); }

    // Runs the main task's queue and the statechart until it is back in Idle.
    bool settleStatechart() {
        // Bounded wait: after 5000 rounds with at least 1 ms of sleep each the result is false.
        for (int i = 0; i < 5000; ++i) {
            frameworkTaskWaitIdle(frameworkMainTask(), 100);
            // Idle alone is not enough: a pending archive still has its hand-over ahead.
            if (CServiceInterface_IS_IN_Idle(si) && CServiceInterface_isArchivePending(si) == 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    static std::string folder() { return simBoardPath(kServiceTransferFolder); }
    static std::vector<std::string> folderFiles() {
        std::vector<std::string> names;
        // With an error code instead of an exception, a folder that cannot be opened gives an
        // empty list.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder(), error)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    static Bytes selectRequest(std::uint8_t type, const std::string& name) {
        return cat({{0x00, 0x03, type, 0x00, 0x00, 0x00, 0x5F, static_cast<std::uint8_t>(name.size())},
                    textBytes(name)});
    }
    static Bytes selectWriteRequest(const std::string& name, std::uint32_t size) {
        // The size follows the name, low byte first: 300 is sent as 2C 01 00 00.
        return cat({selectRequest(2, name),
                    {0x00, 0x40, static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                     static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)}});
    }
    // One chunk in a block write of the given kind (3 first, 4 next).
    static Bytes chunkRequest(std::uint8_t kind, std::uint8_t lastFlag, const Bytes& data) {
        return cat({{0x00, 0x03, kind, lastFlag, 0x81, 0x00, 0x5F, static_cast<std::uint8_t>(data.size())}, data});
    }

    CServiceInterface* si = nullptr;
    CServiceApplicationLayer* app = nullptr;
    InterfaceId id = 0;
    InterfaceId other = 0;
};

#endif
