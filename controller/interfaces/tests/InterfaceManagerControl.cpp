// The interface manager: ids and their parameters, control access by
// request and release, the access level it answers the parameter manager,
// and the supervision of the interface in control on the test clock.

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "InterfaceTestSupport.h"
#include "system/errors/ErrorHandlerTypes.h"

namespace {

using ManagerRegistry = InterfaceTest;
using ManagerControl = InterfaceTest;
using ManagerSupervision = InterfaceTest;

// The text is cut by the length stored in the vector's own length byte, not by a search for a NUL.
// A failed read is reported here, but the helper still returns a string.
std::string nameOf(CParameterManager* parameters, std::uint8_t id) {
    std::uint8_t text[kVectorSize] = {};
    EXPECT_EQ(0, CParameterManager_getValue(parameters, kParamInterfaceNames, id, text, kVectorSize));
    return std::string(reinterpret_cast<const char*>(text), text[kVectorLengthByte]);
}

TEST_F(ManagerRegistry, IdsCountFrom1InOrderAndArePublished) {
    EXPECT_EQ(1, registerInterface("Ethernet"));
    EXPECT_EQ(2, registerInterface("SerialServiceInterface"));
    EXPECT_EQ(2, getParameter<std::uint8_t>(kParamNumberOfInterfaces));
    EXPECT_EQ("Ethernet", nameOf(parameters, 1));
    EXPECT_EQ("SerialServiceInterface", nameOf(parameters, 2));
    // An element whose id has not been handed out yet reads as this fixed text, not as an error or
    // an empty name.
    EXPECT_EQ("No Interface", nameOf(parameters, 3));
    for (int id = 3; id <= 16; ++id) {
        EXPECT_EQ(id, registerInterface(("EthernetServiceInterface" + std::to_string(id)).c_str()));
    }
    // The count goes on past the name table: 16 interfaces are counted although the last one has
    // no element for its name. Registration must therefore not depend on a free name element.
    EXPECT_EQ(16, getParameter<std::uint8_t>(kParamNumberOfInterfaces));
    std::uint8_t text[kVectorSize] = {};
    EXPECT_EQ(eParamBadSubindex, CParameterManager_getValue(parameters, kParamInterfaceNames, 16, text, kVectorSize))
        << "402 has 15 elements";
    EXPECT_EQ(2, level(16)) << "interface 16 works all the same";
}

// Ids run out after 254. The failed registration is repeated to show that the counter neither
// wraps round to an id in use nor raises the published count.
TEST_F(ManagerRegistry, AfterId254NoIdIsHandedOut) {
    for (int id = 1; id <= 254; ++id) {
        ASSERT_EQ(id, registerInterface());
    }
    EXPECT_EQ(kNoInterface, registerInterface());
    EXPECT_EQ(kNoInterface, registerInterface());
    // The value returned by a failed registration leads to no session, so a caller that passes it
    // on gets null.
    EXPECT_EQ(nullptr, session(kNoInterface));
    EXPECT_EQ(254, getParameter<std::uint8_t>(kParamNumberOfInterfaces));
}

// Level 1 is below the default level 2 of a registered interface, so an id nobody registered gets
// less than one that has not logged on.
TEST_F(ManagerRegistry, AnUnknownIdHasLevel1AndNoSession) {
    registerInterface();
    EXPECT_EQ(1, level(7));
    EXPECT_EQ(nullptr, session(7));
    CInterfaceManager_retriggerSession(manager, 7);  // nothing to do, nothing breaks
}

TEST_F(ManagerRegistry, TheParameterManagerAsksForTheSessionsLevel) {
    const InterfaceId id = registerInterface();
    std::uint16_t value = 0;
    // The read names the asking interface, so the result depends on the level the interface
    // manager reports for that id at that moment.
    auto readPassword = [&](InterfaceId from) {  // 406 has read level 2
        return CParameterManager_getValueFromInterface(parameters, kParamUserPassword, 1, from, &value, sizeof value);
    };
    EXPECT_EQ(eParamLevelTooLow, readPassword(9)) << "an unknown id reads at level 1";
    EXPECT_EQ(eParamDone, readPassword(id)) << "default level 2";
    // A log-on can also lower the level: from the default 2 down to 1, which is too low for the
    // password. The log-on at level 3 then opens it again.
    logOn(id, 1, 0);
    EXPECT_EQ(eParamLevelTooLow, readPassword(id)) << "logged on at level 1";
    logOnWithRightCode(id, 3);
    EXPECT_EQ(eParamDone, readPassword(id)) << "logged on at level 3";
}

TEST_F(ManagerRegistry, TheStartGivesThePasswordItsFactoryDefault) {
    writeAccessCodeSettings(std::string(kT1Text) + "USER_PASSWORD = 31415\n");
    ASSERT_EQ(0, CAccessCodeCalculator_loadSettings(calculator, kAccessCodeSettingsPath));
    // Loading the settings alone leaves the parameter at its placeholder; it is the start that
    // puts 31415 in.
    ASSERT_EQ(kTestPasswordPlaceholder, getParameter<std::uint16_t>(kParamUserPassword));
    CInterfaceManager_start(manager);
    EXPECT_EQ(31415, getParameter<std::uint16_t>(kParamUserPassword));
    ASSERT_EQ(0, setParameter<std::uint16_t>(kParamUserPassword, 1234));
    // A second start must not overwrite a password that has been changed in the meantime, or each
    // restart would undo the user's choice.
    CInterfaceManager_start(manager);
    EXPECT_EQ(1234, getParameter<std::uint16_t>(kParamUserPassword)) << "a password set since stays";
    // The reset yields 31415 and not the placeholder, so the start has to replace the parameter's
    // default as well as its current value.
    CParameterManager_resetParameters(parameters, 1);
    EXPECT_EQ(31415, getParameter<std::uint16_t>(kParamUserPassword)) << "a reset brings the factory default";
}

// A result other than 0 refuses the release; the context is not used.
int refuseRelease(void*) { return 1; }

TEST_F(ManagerControl, RequestAndReleaseFollowTheTable) {
    for (int i = 0; i < 5; ++i) {
        registerInterface();
    }
    // The steps share one manager, and each starts with the holder the step before left behind, so
    // their order matters. Here result 0 means done and 1 refused.
    struct Step {
        const char* what;
        bool request;  // else release
        InterfaceId id;
        int result;
        InterfaceId holderAfter;
        std::uint32_t event;  // 0: none
    };
    // Events mark changes only: asking again as the holder, or releasing when nobody holds
    // control, succeeds without one. Interface 5 is refused while 4 holds control, and its request
    // is not queued: it has to ask again after the release.
    const Step steps[] = {
        {"release while nobody holds it", false, 4, 0, kNoInterface, 0},
        {"request while nobody holds it", true, 4, 0, 4, kEventControlGranted},
        {"the holder asks again", true, 4, 0, 4, 0},
        {"a second interface asks", true, 5, 1, 4, 0},
        {"release by a non-holder", false, 5, 1, 4, 0},
        {"release by the holder", false, 4, 0, kNoInterface, kEventControlReleased},
        {"the second interface now gets it", true, 5, 0, 5, kEventControlGranted},
    };
    for (const Step& s : steps) {
        // Emptying the recorder for each step lets the check below demand exactly one event, or
        // none, for this step alone.
        testRecorder().clear();
        const int result = s.request ? CInterfaceManager_requestControl(manager, s.id)
                                     : CInterfaceManager_releaseControl(manager, s.id);
        EXPECT_EQ(s.result, result) << s.what;
        EXPECT_EQ(s.holderAfter, CInterfaceManager_getControllingInterface(manager)) << s.what;
        // The two ways to ask must agree: isNotInControl answers 0 for the holder and 1 for the
        // others. When nobody holds control, all five ids get 1.
        for (InterfaceId id = 1; id <= 5; ++id) {
            EXPECT_EQ(id == s.holderAfter ? 0 : 1, CInterfaceManager_isNotInControl(manager, id)) << s.what;
        }
        const std::vector<RecordedEvent> events = testRecorder().eventLog();
        ASSERT_EQ(s.event == 0 ? 0u : 1u, events.size()) << s.what;
        if (s.event != 0) {
            EXPECT_EQ(s.event, events[0].code) << s.what;
            EXPECT_EQ(0, events[0].value1) << s.what;
            // The event carries the id of the interface that asked, also for a release, where the
            // holder afterwards is kNoInterface.
            EXPECT_EQ(s.id, events[0].value2) << s.what;
        }
    }
}

TEST_F(ManagerControl, TheReleaseHookCanRefuseARelease) {
    const InterfaceId id = registerInterface();
    ASSERT_EQ(0, CAccessCodeCalculator_setReleaseControlHook(calculator, this, refuseRelease));
    ASSERT_EQ(0, CInterfaceManager_requestControl(manager, id));
    // The holder itself asks, so the refusal can only come from the hook, and control has to stay
    // where it was.
    EXPECT_EQ(1, CInterfaceManager_releaseControl(manager, id));
    EXPECT_EQ(id, CInterfaceManager_getControllingInterface(manager));
}

TEST_F(ManagerControl, WritesThatNeedControlPassOnlyForTheHolder) {
    const InterfaceId holder = registerInterface();
    const InterfaceId other = registerInterface();
    // Neither interface logs on, so both have the same default level and control is the only
    // difference between the two writes.
    ASSERT_EQ(0, CInterfaceManager_requestControl(manager, holder));
    std::uint16_t value = 9;
    EXPECT_EQ(eParamNotInControl, CParameterManager_setValueFromInterface(parameters, kTestApplicationParameter, 1,
                                                                          other, &value, sizeof value));
    EXPECT_EQ(eParamDone, CParameterManager_setValueFromInterface(parameters, kTestApplicationParameter, 1, holder,
                                                                  &value, sizeof value));
}

// Six interfaces are registered so that two different holders, 4 and 6, can time out one after the
// other. Each must appear as the source of its own alarm.
TEST_F(ManagerSupervision, ASilentHolderLosesControlAndTheAlarmNamesIt) {
    for (int i = 0; i < 6; ++i) {
        registerInterface();
    }
    CInterfaceManager_setSupervisionTime(manager, 1000);
    ASSERT_EQ(0, CInterfaceManager_requestControl(manager, 4));
    // Settling comes before the clock moves, so that the period counts from the request and not
    // from some later moment.
    settleSupervision();
    frameworkTestClockAdvance(999);
    // The retrigger restarts the full period. At the check below 999 + 999 = 1998 has passed since
    // the request, but only 999 since the retrigger; one more tick makes it 1000 and control is
    // lost.
    CInterfaceManager_retriggerSession(manager, 4);
    settleSupervision();
    frameworkTestClockAdvance(999);
    EXPECT_EQ(4, CInterfaceManager_getControllingInterface(manager)) << "retriggered in time";
    EXPECT_TRUE(errorsWith(kErrorInterfaceSupervision, false).empty());
    frameworkTestClockAdvance(1);
    settleSupervision();
    EXPECT_EQ(kNoInterface, CInterfaceManager_getControllingInterface(manager));
    std::vector<RecordedError> alarms = errorsWith(kErrorInterfaceSupervision, false);
    ASSERT_EQ(1u, alarms.size());
    EXPECT_EQ(kErrorClassAlarm, alarms[0].errorClass);
    EXPECT_EQ(4u, alarms[0].source);
    EXPECT_EQ(0u, alarms[0].value);
    const std::vector<RecordedEvent> released = eventsWith(kEventControlReleased);
    ASSERT_EQ(1u, released.size());
    // A release by time-out names no interface in the event, unlike a release by the holder, which
    // carries the holder's id. The alarm is what tells who fell silent.
    EXPECT_EQ(kNoInterface, released[0].value2);
    frameworkTestClockAdvance(5000);
    EXPECT_EQ(1u, errorsWith(kErrorInterfaceSupervision, false).size()) << "stopped after the time-out";

    // Another interface takes control, goes silent: its own id is the source.
    testRecorder().clear();
    // Supervision stopped with the first time-out, so taking control has to arm it anew, with the
    // new id in place of 4.
    ASSERT_EQ(0, CInterfaceManager_requestControl(manager, 6));
    settleSupervision();
    frameworkTestClockAdvance(1000);
    settleSupervision();
    alarms = errorsWith(kErrorInterfaceSupervision, false);
    ASSERT_EQ(1u, alarms.size());
    EXPECT_EQ(6u, alarms[0].source);
}

TEST_F(ManagerSupervision, TheNextRetriggerWithdrawsTheAlarm) {
    for (int i = 0; i < 5; ++i) {
        registerInterface();
    }
    CInterfaceManager_setSupervisionTime(manager, 500);
    ASSERT_EQ(0, CInterfaceManager_requestControl(manager, 4));
    settleSupervision();
    frameworkTestClockAdvance(500);
    settleSupervision();
    ASSERT_EQ(1u, errorsWith(kErrorInterfaceSupervision, false).size());
    // The next holder's first retrigger withdraws the alarm raised for 4.
    ASSERT_EQ(0, CInterfaceManager_requestControl(manager, 5));
    // The alarm was raised with source 4, so it must be withdrawn with source 4 although interface
    // 5 retriggers. Withdrawing it under the current holder's id would leave the old alarm
    // standing.
    CInterfaceManager_retriggerSession(manager, 5);
    settleSupervision();
    const std::vector<RecordedError> withdrawn = errorsWith(kErrorInterfaceSupervision, true);
    // Other withdrawals may be recorded too, so the test looks for one with source 4 and does not
    // fix their number.
    bool withdrew4 = false;
    for (const RecordedError& error : withdrawn) {
        withdrew4 = withdrew4 || error.source == 4;
    }
    EXPECT_TRUE(withdrew4);
    // A retrigger of an interface without control reaches no supervision.
    testRecorder().clear();
    CInterfaceManager_retriggerSession(manager, 3);
    settleSupervision();
    EXPECT_TRUE(testRecorder().errorLog().empty());
}

// Four threads retrigger without pause while 4 holds control and stays silent. Their calls may not
// restart its period, nor may any of them be taken for the holder while control changes from 4 to
// nobody.
TEST_F(ManagerSupervision, RequestsOfOtherInterfacesInTheirThreadsKeepNoSilentHolderAlive) {
    for (int i = 0; i < 5; ++i) {
        registerInterface();
    }
    CInterfaceManager_setSupervisionTime(manager, 1000);
    ASSERT_EQ(0, CInterfaceManager_requestControl(manager, 4));
    settleSupervision();
    std::atomic<bool> done{false};
    std::atomic<int> claimedControl{0};
    std::vector<std::thread> others;
    for (const InterfaceId id : {InterfaceId{1}, InterfaceId{2}, InterfaceId{3}, InterfaceId{5}}) {
        others.emplace_back([&, id] {
            while (!done) {
                CInterfaceManager_retriggerSession(manager, id);
                if (CInterfaceManager_isNotInControl(manager, id) == 0) {
                    // The threads only count; the test checks the sum once they have ended.
                    ++claimedControl;
                }
            }
        });
    }
    // The period is walked up to its edge under load: at 999 interface 4 still holds control, at
    // 1000 it has lost it.
    frameworkTestClockAdvance(999);
    settleSupervision();
    EXPECT_EQ(4, CInterfaceManager_getControllingInterface(manager));
    frameworkTestClockAdvance(1);
    settleSupervision();
    EXPECT_EQ(kNoInterface, CInterfaceManager_getControllingInterface(manager)) << "the holder itself was silent";
    // The flag must be set before the joins, or the loops never end. The checks since the threads
    // started are EXPECTs for the same reason: an ASSERT would leave the test with threads still
    // joinable, which ends the program.
    done = true;
    for (std::thread& other : others) {
        other.join();
    }
    EXPECT_EQ(0, claimedControl.load());
    ASSERT_EQ(1u, errorsWith(kErrorInterfaceSupervision, false).size());
    EXPECT_EQ(4u, errorsWith(kErrorInterfaceSupervision, false)[0].source);
}

TEST_F(ManagerSupervision, WithoutASupervisionTimeControlStays) {
    const InterfaceId id = registerInterface();
    // No supervision time is set in this test, so even a long silence takes nothing away.
    ASSERT_EQ(0, CInterfaceManager_requestControl(manager, id));
    settleSupervision();
    frameworkTestClockAdvance(60000);
    settleSupervision();
    EXPECT_EQ(id, CInterfaceManager_getControllingInterface(manager));
    EXPECT_TRUE(errorsWith(kErrorInterfaceSupervision, false).empty());
}

TEST_F(ManagerSupervision, ControlSetDirectlyIsSupervisedAsWell) {
    registerInterface();
    registerInterface();
    CInterfaceManager_setSupervisionTime(manager, 200);
    // This call skips the request, so supervision has to be armed by the change of holder and not
    // by the request alone.
    CInterfaceManager_setControllingInterface(manager, 2);
    settleSupervision();
    frameworkTestClockAdvance(200);
    settleSupervision();
    const std::vector<RecordedError> alarms = errorsWith(kErrorInterfaceSupervision, false);
    ASSERT_EQ(1u, alarms.size());
    EXPECT_EQ(2u, alarms[0].source);
    EXPECT_EQ(kNoInterface, CInterfaceManager_getControllingInterface(manager));
}

}  // namespace
