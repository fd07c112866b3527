#ifndef VPC3_TEST_SUPPORT_H
#define VPC3_TEST_SUPPORT_H

// Fixture of the VPC3 driver tests: the driver on the chip model's windows,
// no device and no threads. Interrupts are counted by the model and handled
// by pump(), which runs what the device's reader and worker run per
// interrupt: Vpc3_isr, then Vpc3_dpCycle.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/SimDpMaster.h"
#include "sim/SimVpc3.h"
#include "adapter/profibus/Vpc3.h"

// The controller's three modules: C1 01 01 06, C0 71 71, C0 8E 8E.
inline std::vector<std::uint8_t> controllerModules() {
    return {3, 0, 4, 0xC1, 0x01, 0x01, 0x06, 3, 0xC0, 0x71, 0x71, 0, 3, 0xC0, 0x8E, 0x8E, 0};
}

constexpr std::uint16_t kTestIdent = 0x726;
constexpr std::uint8_t kTestStation = 3;

class Vpc3Chip : public ::testing::Test {
protected:
    void SetUp() override {
        simVpc3SetInterruptHook(nullptr, nullptr);
        simVpc3PowerOn();
        SimWindow model{};
        simVpc3ChipWindow(&model);
        chip = Vpc3Window{nullptr, model, model.size};
        simVpc3ResetWindow(&model);
        reset = Vpc3Window{nullptr, model, model.size};
        Vpc3_setWindows(&chip, &reset);
        Vpc3_setWaitLimitMs(kVpc3DefaultWaitLimitMs);
        modules = controllerModules();
    }
    void TearDown() override {
        Vpc3_detach();
        simVpc3PowerOn();
        Vpc3_setWaitLimitMs(kVpc3DefaultWaitLimitMs);
    }

    // The chip start of the device: state cleared, modules, init, start.
    std::uint8_t startChip(std::uint8_t station = kTestStation, std::uint16_t ident = kTestIdent) {
        Vpc3_resetDataExchange();
        Vpc3_setModules(modules.data());
        std::uint8_t result = Vpc3_init(station, Vpc3_getConfigBuffer(), ident);
        if (result == kVpc3Ok) {
            Vpc3_start();
            handled = simVpc3InterruptCount();
        }
        return result;
    }
    // Handles every interrupt the model raised (also those raised meanwhile).
    void pump() {
        while (handled < simVpc3InterruptCount()) {
            ++handled;
            Vpc3_isr();
            Vpc3_dpCycle();
        }
    }
    // Master start-up with the driver pumped synchronously; the answer of
    // the configuration.
    SimVpc3Answer parameterise(const std::vector<std::uint8_t>& user = {0, 0, 0}) {
        if (simDpMasterSendPrm(kTestIdent, user.data(), static_cast<int>(user.size())) == 0) {
            return kSimVpc3Refused;
        }
        pump();
        return simVpc3PrmAnswer();
    }
    SimVpc3Answer configure(const std::vector<std::uint8_t>& cfg) {
        if (simDpMasterSendCfg(cfg.data(), static_cast<int>(cfg.size())) == 0) {
            return kSimVpc3Refused;
        }
        pump();
        return simVpc3CfgAnswer();
    }
    std::vector<std::uint8_t> diagnosis() {
        std::uint8_t buffer[64];
        int length = simDpMasterDiagnosis(buffer, sizeof buffer);
        pump();
        return std::vector<std::uint8_t>(buffer, buffer + (length > 0 ? length : 0));
    }
    // Inputs the master gets for `output` (its length must be the configured one).
    std::vector<std::uint8_t> exchange(const std::vector<std::uint8_t>& output) {
        std::uint8_t input[128] = {};
        int length = simDpMasterExchange(output.data(), static_cast<int>(output.size()), input, sizeof input);
        pump();
        return std::vector<std::uint8_t>(input, input + (length > 0 ? length : 0));
    }
    std::vector<std::uint8_t> peek(std::uint32_t offset, int length) {
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < length; ++i) {
            bytes.push_back(simVpc3Peek(offset + static_cast<std::uint32_t>(i)));
        }
        return bytes;
    }
    std::uint32_t bufferOf(std::uint32_t pointerRegister) { return simVpc3Peek(pointerRegister) * 16u; }

    Vpc3Window chip{};
    Vpc3Window reset{};
    std::vector<std::uint8_t> modules;
    unsigned long handled = 0;
};

#endif
