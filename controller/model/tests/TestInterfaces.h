#ifndef TEST_INTERFACES_H
#define TEST_INTERFACES_H

// The real interface manager for the parameter manager's tests: four
// interfaces registered in order (ids 1 to 4), their levels reached through
// the sessions' log-on with a calculator whose level hooks accept any code,
// and control access handed over as a write of 400 would. Log-on events go
// to a logging record of their own.

#include <gtest/gtest.h>

#include "fakes/FakeServices.h"
#include "interfaces/CAccessCodeCalculator.h"
#include "interfaces/CAccessLevelSession.h"
#include "interfaces/CInterfaceManager.h"
#include "model/CParameterManager.h"

class TestInterfaces {
public:
    static constexpr int kInterfaces = 4;

    ~TestInterfaces() { destroy(); }

    // Makes the manager's interface manager this one (created on first use).
    void attach(CParameterManager* parameterManager) {
        if (manager_ == nullptr) {
            create();
        }
        CParameterManager_setItsInterfaceManager(parameterManager, manager_);
    }

    // Logs the interface on at the level (1 to 5).
    void setLevel(std::uint8_t interfaceId, int level) {
        CAccessLevelSession* session = CInterfaceManager_findSession(manager_, interfaceId);
        ASSERT_NE(nullptr, session) << "interface " << int(interfaceId);
        CAccessLevelSession_setRequestedLevel(session, level);
        CAccessLevelSession_setAccessCode(session, 0);
        if (level == 2) {
            // without a password parameter the default level is 2
            CAccessLevelSession_newReferenceCode(session);
        } else {
            CAccessLevelSession_enterAccessCode(session);
        }
        ASSERT_EQ(level, CInterfaceManager_getAccessLevel(manager_, interfaceId));
    }

    // Hands control access to the interface; 255 or -1: nobody.
    void giveControl(int interfaceId) {
        CInterfaceManager_setControllingInterface(
            manager_, interfaceId < 0 ? kNoInterface : static_cast<InterfaceId>(interfaceId));
    }

    CInterfaceManager* manager() { return manager_; }

private:
    static int acceptAny(void*, std::uint16_t, std::uint16_t) { return 0; }

    void create() {
        calculator_ = CAccessCodeCalculator_Create();
        ASSERT_NE(nullptr, calculator_);
        CAccessCodeCalculator_setLevel3Hook(calculator_, this, acceptAny);
        CAccessCodeCalculator_setLevel4Hook(calculator_, this, acceptAny);
        CAccessCodeCalculator_setLevel5Hook(calculator_, this, acceptAny);
        manager_ = CInterfaceManager_Create();
        ASSERT_NE(nullptr, manager_);
        CInterfaceManager_setItsCAccessCodeCalculator(manager_, calculator_);
        CInterfaceManager_setItsCLoggingManager(manager_, reinterpret_cast<CLoggingManager*>(&log_));
        for (int i = 1; i <= kInterfaces; ++i) {
            ASSERT_EQ(i, CInterfaceManager_registerInterface(manager_, "TestInterface", 0));
        }
    }

    void destroy() {
        CInterfaceManager_Destroy(manager_);
        manager_ = nullptr;
        CAccessCodeCalculator_Destroy(calculator_);
        calculator_ = nullptr;
    }

    CInterfaceManager* manager_ = nullptr;
    CAccessCodeCalculator* calculator_ = nullptr;
    FakeLoggingManager log_;
};

#endif
