#ifndef SAFE_MODE_FIXTURE_H
#define SAFE_MODE_FIXTURE_H

// The safe-mode handler on the road to the simulated DSP board: the SPI
// application running, the board's interlock closed and RF on, a system
// start-up object that only holds the safe-state callback and the safe-mode
// flag, the handler's messages read back from standard output (redirected
// to a file under the board root), and the control words the board saw, in
// order. Time runs on the test clock in steps of the SPI cycle.
//
// SafeModeTesterFixture: the same without the road, the test switch on, so
// that the handler makes the safe-mode tester, which stands in for the
// board; the control words are then the values written to 5102, in order.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "SpiRoadFixture.h"
#include "base/CUtilTestSwitch.h"
#include "framework/RiCOS.h"
#include "generator/CQR77SafeModeHandler.h"
#include "generator/CQR77SafeModeTester.h"
#include "generator/QR77SafeModeDefs.h"
#include "system/startup/CSystemStartup.h"

class SafeModeFixture : public SpiRoadFixture {
protected:
    void SetUp() override {
        SpiRoadFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        startup = static_cast<CSystemStartup*>(std::calloc(1, sizeof(CSystemStartup)));
        ASSERT_NE(nullptr, startup);
        ASSERT_EQ(1, RiCOSMutex_init(&startup->safeStateMutex));
        withdrawStandingAlarms();
        if (withTester()) {
            CUtil_setTestSwitch(1);
            ASSERT_EQ(0, CParameterManager_addPostWriteObserver(pm, kParamSpiControlMode, this, recordControlMode));
        } else {
            startApplication();
            simDspBoardSetRequestHook(recordRequest, this);
            ASSERT_EQ(0, set<std::uint16_t>(kParamSpiControlMode, kSpiCloseInterlockRequest | kSpiRfOnRequest));
            run(50);
            ASSERT_EQ(1, simDspBoardState().rfOn);
            ASSERT_EQ(kSpiStatusRfOn | kSpiStatusInterlockClosed, get16(kParamSpiStatus));
        }
        outputPath_ = std::string(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp") +
                      "/km09-safemode-" + std::to_string(::getpid()) + ".out";
        std::fflush(stdout);
        savedStdout_ = ::dup(1);
        const int fd = ::open(outputPath_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ::dup2(fd, 1);
        ::close(fd);
        clearWords();
    }

    void TearDown() override {
        settle();
        simDspBoardSetRequestHook(nullptr, nullptr);
        if (app != nullptr) {  // nothing writes 5105 any more once the road is gone
            CQR77SpiApplication_destroyObjects(app);
            CQR77SpiApplication_Destroy(app);
            app = nullptr;
        }
        settle();
        CQR77SafeModeTester* tester = CQR77SafeModeHandler_getItsCQR77SafeModeTester(handler);
        CQR77SafeModeHandler_Destroy(handler);
        handler = nullptr;
        settle();
        CQR77SafeModeTester_Destroy(tester);
        if (withTester()) {
            CParameterManager_removePostWriteObserver(pm, kParamSpiControlMode, this, recordControlMode);
            CUtil_setTestSwitch(0);
        }
        if (savedStdout_ >= 0) {
            std::fflush(stdout);
            ::dup2(savedStdout_, 1);
            ::close(savedStdout_);
            std::ifstream captured(outputPath_);  // what the test printed, failures too
            std::string line;
            while (std::getline(captured, line)) {
                std::printf("%s\n", line.c_str());
            }
            std::fflush(stdout);
            ::unlink(outputPath_.c_str());
        }
        if (startup != nullptr) {
            RiCOSMutex_cleanup(&startup->safeStateMutex);
            std::free(startup);
        }
        SpiRoadFixture::TearDown();
    }

    // Without the road: false. With the tester, the handler's start also
    // closes the interlock and switches RF on through it, as the road's
    // set-up does with the board.
    virtual bool withTester() const { return false; }

    void startHandler() {
        handler = CQR77SafeModeHandler_Create(pm, eh, startup, nullptr);
        ASSERT_NE(nullptr, handler);
        ASSERT_EQ(1, CQR77SafeModeHandler_startBehavior(handler));
        settle();
        if (withTester()) {
            ASSERT_NE(nullptr, tester());
            ASSERT_EQ(0, set<std::uint16_t>(kParamSpiControlMode, kSpiCloseInterlockRequest));
            settle();
            ASSERT_EQ(0, set<std::uint16_t>(kParamSpiControlMode, kSpiCloseInterlockRequest | kSpiRfOnRequest));
            settle();
            ASSERT_EQ(kSpiStatusRfOn | kSpiStatusInterlockClosed, get16(kParamSpiStatus));
            clearWords();
        }
    }
    CQR77SafeModeTester* tester() const { return CQR77SafeModeHandler_getItsCQR77SafeModeTester(handler); }

    // Advances the test clock by ms in steps of the SPI cycle.
    static void run(long ms) {
        for (long t = 0; t < ms; t += kSpiRequestPeriodMs) {
            advance(kSpiRequestPeriodMs);
        }
    }

    bool in(QR77SafeModeState state) const { return CQR77SafeModeHandler_isIn(handler, state) == 1; }
    bool locked() { return (CParameterManager_getWriteProtectFlags(pm) & kSafeModeWriteProtectFlag) != 0; }
    bool secured() { return CSystemStartup_needsSafeStateCallback(startup) == 0; }

    // The handler's lines since the start, in order.
    std::vector<std::string> messages() {
        std::fflush(stdout);
        std::vector<std::string> lines;
        std::ifstream in(outputPath_);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("SafeModeHandler", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    int count(const std::string& line) {
        int n = 0;
        for (const std::string& m : messages()) {
            n += m == line ? 1 : 0;
        }
        return n;
    }

    // Control words of the well-formed requests, each change once.
    std::vector<std::uint16_t> words() {
        std::lock_guard<std::mutex> lock(wordsLock_);
        return words_;
    }
    void clearWords() {
        std::lock_guard<std::mutex> lock(wordsLock_);
        words_.clear();
    }

    // A controller alarm of its own, and its withdrawal.
    void raiseAlarm() { ASSERT_EQ(0, CErrorHandler_reportError(eh, kErrorClassAlarm, kErrorModuleCount, 1, 1)); }
    void dropAlarm() { ASSERT_EQ(0, CErrorHandler_unreportError(eh, kErrorClassAlarm, kErrorModuleCount, 1, 1)); }
    // The error handler keeps withdrawn alarms until its own error reset
    // (the operator's, or the PLC's through the Profibus application).
    void resetErrorList() {
        ASSERT_EQ(0, CErrorHandler_resetErrors(eh));
        settle();
    }

    // The fresh board root has no stored segments, whose alarms would keep
    // the generator in safe mode from the start.
    void withdrawStandingAlarms() {
        settle();
        if (RiCList* list = CErrorHandler_getErrorSnapshotList(eh, kErrorClassAlarm)) {
            while (void* item = frameworkListRemoveHead(list)) {
                auto* s = static_cast<CErrorSnapshotItem*>(item);
                CErrorHandler_unreportError(eh, kErrorClassAlarm, s->errorNumber, s->value, s->source);
                CErrorSnapshotItem_Destroy(s);
            }
            frameworkListDestroy(list);
        }
        settle();
        ASSERT_EQ(0, CErrorHandler_resetErrors(eh));  // withdrawn entries that are kept until a reset
        settle();
        ASSERT_NE(ActiveAlarm, CErrorHandler_getErrorState(eh));
    }

    CSystemStartup* startup = nullptr;
    CQR77SafeModeHandler* handler = nullptr;

    // What the next level-7 reads of 5105 answer, in order, through a
    // pre-read observer (a status written at level 9, or a refused read);
    // once the script is used up, reads see the value as it stands.
    struct ScriptedRead {
        int result;           // non-zero: the read is refused with it
        std::uint16_t status;  // else the status word the read sees
    };
    void scriptStatusReads(std::vector<ScriptedRead> reads) {
        {
            std::lock_guard<std::mutex> lock(scriptLock_);
            script_ = std::move(reads);
            scriptAt_ = 0;
        }
        if (!scriptInstalled_) {
            ASSERT_EQ(0, CParameterManager_addPreReadObserver(pm, kParamSpiStatus, this, scriptedRead));
            scriptInstalled_ = true;
        }
    }
    std::size_t scriptedReadsUsed() {
        std::lock_guard<std::mutex> lock(scriptLock_);
        return scriptAt_;
    }

private:
    static int scriptedRead(void* context, std::uint16_t index, std::uint8_t, void*, AccessLevel, std::uint8_t) {
        auto* me = static_cast<SafeModeFixture*>(context);
        std::lock_guard<std::mutex> lock(me->scriptLock_);
        if (me->scriptAt_ >= me->script_.size()) {
            return 0;
        }
        const ScriptedRead next = me->script_[me->scriptAt_++];
        if (next.result != 0) {
            return next.result;
        }
        std::uint16_t status = next.status;
        return CParameterManager_setValueInternal(me->pm, index, 1, &status, sizeof status);
    }

    static int recordControlMode(void* context, std::uint16_t index, std::uint8_t, void*, AccessLevel,
                                 std::uint8_t) {
        auto* me = static_cast<SafeModeFixture*>(context);
        std::uint16_t word = 0;
        if (CParameterManager_getValueInternal(me->pm, index, 1, &word, sizeof word) != 0) {
            return 0;
        }
        std::lock_guard<std::mutex> lock(me->wordsLock_);
        me->words_.push_back(word);
        return 0;
    }

    static void recordRequest(void* context, const std::uint8_t* request, int length) {
        if (length != 12 || request[0] != 0x01 || request[1] != 0x04) {
            return;
        }
        auto* me = static_cast<SafeModeFixture*>(context);
        const auto word = static_cast<std::uint16_t>(request[2] << 8 | request[3]);
        std::lock_guard<std::mutex> lock(me->wordsLock_);
        if (!me->seen_ || me->lastWord_ != word) {
            me->words_.push_back(word);
        }
        me->seen_ = true;
        me->lastWord_ = word;
    }

    std::string outputPath_;
    int savedStdout_ = -1;
    std::mutex wordsLock_;
    std::vector<std::uint16_t> words_;
    bool seen_ = false;
    std::uint16_t lastWord_ = 0;
    std::mutex scriptLock_;
    std::vector<ScriptedRead> script_;
    std::size_t scriptAt_ = 0;
    bool scriptInstalled_ = false;
};

class SafeModeTesterFixture : public SafeModeFixture {
protected:
    bool withTester() const override { return true; }
};

#endif
