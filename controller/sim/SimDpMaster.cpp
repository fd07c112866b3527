/*
 * Builds a master's telegrams, hands them to the chip model and reads back what the slave's driver
 * answered. Start-up chains the other calls: parameters, then configuration, then diagnosis
 * polling, and a refusal or missing answer ends it with 0. Nothing is kept here between calls; the
 * state of the exchange sits in the chip model.
 */
#include "sim/SimDpMaster.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "sim/Vpc3Registers.h"

namespace {

constexpr int kMaxPrmTelegram = 64;
constexpr std::uint8_t kWatchdogFactor = 10;
constexpr std::uint8_t kSimDpMasterStatus1StatDiag = 0x02;
constexpr int kDiagnosisSize = 64;
constexpr auto kDiagnosisPollPause = std::chrono::milliseconds(1);

}  // namespace

int simDpMasterSendPrm(std::uint16_t ident, const std::uint8_t* user, int userLength) {
    // At most 57 user bytes fit behind the 7-byte header in the 64-byte telegram, so the check
    // must come before the copy into that fixed buffer.
    if (userLength < 0 || userLength > kMaxPrmTelegram - kSimDpMasterPrmHeader) {
        return 0;
    }
    std::uint8_t telegram[kMaxPrmTelegram] = {};
    telegram[0] = kSimDpMasterStationStatus;
    telegram[1] = kWatchdogFactor;
    telegram[2] = kWatchdogFactor;
    telegram[3] = kVpc3MinTsdrValue;
    telegram[4] = static_cast<std::uint8_t>(ident >> 8);
    telegram[5] = static_cast<std::uint8_t>(ident & 0xFF);
    telegram[6] = 0;  // group
    // With length 0 user may be null, and memcpy must not be given a null pointer.
    if (userLength > 0) {
        std::memcpy(telegram + kSimDpMasterPrmHeader, user, static_cast<std::size_t>(userLength));
    }
    return simVpc3ReceivePrm(kSimDpMasterAddress, telegram, kSimDpMasterPrmHeader + userLength);
}

int simDpMasterSendCfg(const std::uint8_t* cfg, int length) { return simVpc3ReceiveCfg(cfg, length); }

SimVpc3Answer simDpMasterParameterise(std::uint16_t ident, const std::uint8_t* user, int userLength, long timeoutMs) {
    if (simDpMasterSendPrm(ident, user, userLength) == 0) {
        return kSimVpc3Refused;
    }
    // The wait's own result is not used: after a time-out the answer read next is still pending.
    simVpc3WaitAnswered(timeoutMs);
    return simVpc3PrmAnswer();
}

SimVpc3Answer simDpMasterConfigure(const std::uint8_t* cfg, int length, long timeoutMs) {
    if (simDpMasterSendCfg(cfg, length) == 0) {
        return kSimVpc3Refused;
    }
    simVpc3WaitAnswered(timeoutMs);
    return simVpc3CfgAnswer();
}

int simDpMasterDiagnosis(std::uint8_t* diagnosis, int capacity) { return simVpc3ReadDiag(diagnosis, capacity); }

bool simDpMasterStaticDiagnosis(const std::uint8_t* diagnosis, int length) {
    return length > 0 && (diagnosis[0] & kSimDpMasterStatus1StatDiag) != 0;
}

int simDpMasterStartUp(std::uint16_t ident, const std::uint8_t* cfg, int length, long timeoutMs) {
    const std::uint8_t dpv1Bytes[3] = {0, 0, 0};
    // Taken before the first telegram, so time spent waiting for the two answers shortens the
    // polling below.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (simDpMasterParameterise(ident, dpv1Bytes, sizeof dpv1Bytes, timeoutMs) != kSimVpc3Accepted ||
        simDpMasterConfigure(cfg, length, timeoutMs) != kSimVpc3Accepted) {
        return 0;
    }
    // the slave reports a static diagnosis until it has released data exchange
    std::uint8_t diagnosis[kDiagnosisSize];
    while (std::chrono::steady_clock::now() < deadline) {
        int got = simDpMasterDiagnosis(diagnosis, sizeof diagnosis);
        // An empty diagnosis must be ruled out here, since simDpMasterStaticDiagnosis gives false
        // for length 0 as well.
        bool released = got > 0 && !simDpMasterStaticDiagnosis(diagnosis, got);
        // The chip must also report data exchange; a clear diagnosis alone does not end the wait.
        if (released && (simVpc3Status() & kVpc3StatusDpStateMask) == kVpc3DpStateDataEx) {
            return 1;
        }
        std::this_thread::sleep_for(kDiagnosisPollPause);
    }
    return 0;
}

int simDpMasterExchange(const std::uint8_t* output, int outputLength, std::uint8_t* input, int capacity) {
    return simVpc3Exchange(output, outputLength, input, capacity);
}

void simDpMasterLeave(void) { simVpc3MasterLost(); }
