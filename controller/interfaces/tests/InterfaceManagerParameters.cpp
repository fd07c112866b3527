// The interface manager's parameters as clients reach them: control access
// through 400, levels and log-on through 403-411 (each interface only at its
// own element), the supervision time 409, and the Ethernet settings 500-502
// (checked when written and again when applied; commands reach the board's
// command runner as argument vectors, never a shell).

#include <cstdlib>
#include <cstring>

#include "InterfaceTestSupport.h"
#include "interfaces/CEthernetCustomerInterface.h"
#include "sim/SimCommand.h"
#include "system/services/OSystemServicesPackage.h"
#include "testsupport/TimeScale.h"

namespace {

// Runs each test against a started manager with two registered interfaces. The order in SetUp
// matters: both managers are in their package slots, the environment variable is unset and the
// command log is empty before the start, because the start itself handles the Ethernet settings.
// The start also takes id 1 for the Ethernet interface, so first is 2 and second is 3.
class ManagerParameters : public InterfaceTest {
protected:
    void SetUp() override {
        InterfaceTest::SetUp();
        packageSingletonSet(eSlotParameterManager, parameters);
        packageSingletonSet(eSlotInterfaceManager, manager);
        unsetenv("KM09_MOUNTED_NFS");
        simCommandLogClear();
        beforeStart();
        CInterfaceManager_start(manager);
        first = registerInterface("First");
        second = registerInterface("Second");
    }
    // The environment variable, the simulated command results and the package slots outlive a
    // single test, so they are put back here, before the base class takes its own objects down.
    void TearDown() override {
        unsetenv("KM09_MOUNTED_NFS");
        simSetCommandResult("route", -1);
        simSetCommandResult("ifconfig", -1);
        packageSingletonSet(eSlotParameterManager, nullptr);
        packageSingletonSet(eSlotInterfaceManager, nullptr);
        InterfaceTest::TearDown();
    }

    // Hooks of the calculator are set before the start.
    virtual void beforeStart() {}

    // Reads in the name of an interface, so that level and element checks apply to that id. The
    // size of T is passed as the length, so T has to match the parameter's type.
    template <typename T>
    int readAs(InterfaceId id, std::uint16_t index, std::uint8_t subindex, T* value) {
        return CParameterManager_getValueFromInterface(parameters, index, subindex, id, value, sizeof *value);
    }
    // Callers name T explicitly: a plain literal such as 99 would make T an int and pass four
    // bytes where the parameter has one.
    template <typename T>
    int writeAs(InterfaceId id, std::uint16_t index, std::uint8_t subindex, T value) {
        return CParameterManager_setValueFromInterface(parameters, index, subindex, id, &value, sizeof value);
    }

    // A type-95 value with the text (length byte in the last byte).
    static std::vector<std::uint8_t> text(const std::string& value) {
        // Starting from zeros puts a NUL behind a shorter text, which the write check of the
        // Ethernet settings asks for at the stored length.
        std::vector<std::uint8_t> bytes(kVectorSize, 0);
        std::memcpy(bytes.data(), value.data(), std::min<std::size_t>(value.size(), kVectorLengthByte));
        bytes[kVectorLengthByte] = static_cast<std::uint8_t>(value.size());
        return bytes;
    }
    // Takes the internal way in, which does not run the check that a normal write goes through.
    // Tests use it to store texts such as a broken address that setValue would refuse.
    void storeInternally(std::uint16_t index, const std::string& value) {
        std::vector<std::uint8_t> bytes = text(value);
        ASSERT_EQ(0, CParameterManager_setValueInternal(parameters, index, 1, bytes.data(), kVectorSize));
    }

    // Returns the argument vectors in the order they were run, and fails the test if a command was
    // really executed on the machine running it.
    std::vector<std::vector<std::string>> commands() {
        std::vector<std::vector<std::string>> all;
        for (const SimCommandRecord& record : simCommandLog()) {
            EXPECT_FALSE(record.executed) << record.argv[0] << " must only be recorded";
            all.push_back(record.argv);
        }
        return all;
    }

    InterfaceId first = 0;
    InterfaceId second = 0;
};

TEST_F(ManagerParameters, TheStartRegistersEthernetFirstAndReportsSettingsNotApplied) {
    EXPECT_NE(nullptr, manager->itsCEthernetCustomerInterface);
    EXPECT_EQ(1, manager->itsCEthernetCustomerInterface->interfaceId);
    EXPECT_EQ(2, first);
    // Without the variable the start must leave the network alone, yet say so: one information
    // report for the route and one for the address.
    EXPECT_TRUE(commands().empty()) << "KM09_MOUNTED_NFS unset: nothing runs";
    const auto reports = errorsWith(kErrorEthernetNotApplied, false);
    ASSERT_EQ(2u, reports.size()) << "once for the route, once for the address";
    EXPECT_EQ(kErrorClassInformation, reports[0].errorClass);
    // The second start adds no reports, so the count stays at 2.
    CInterfaceManager_start(manager);
    EXPECT_EQ(2u, errorsWith(kErrorEthernetNotApplied, false).size()) << "applied at the first start only";
}

TEST_F(ManagerParameters, ControlAccessIsTakenThroughParameter400OnlyForOneself) {
    std::uint8_t holder = 0;
    ASSERT_EQ(0, readAs(first, kParamActiveInterface, 1, &holder));
    EXPECT_EQ(kNoInterface, holder);
    // Both interfaces get level 3 first, so the refusals below come from the id that is written
    // and not from the caller's level: the same caller succeeds with its own id.
    logOnWithRightCode(first, 3);
    logOnWithRightCode(second, 3);
    EXPECT_EQ(eParamLevelTooLow, writeAs<std::uint8_t>(first, kParamActiveInterface, 1, second)) << "another id";
    EXPECT_EQ(eParamLevelTooLow, writeAs<std::uint8_t>(first, kParamActiveInterface, 1, 99)) << "no such id";
    EXPECT_EQ(kNoInterface, CInterfaceManager_getControllingInterface(manager));
    EXPECT_EQ(0, writeAs<std::uint8_t>(first, kParamActiveInterface, 1, first));
    EXPECT_EQ(first, CInterfaceManager_getControllingInterface(manager));
    ASSERT_EQ(1u, eventsWith(kEventControlSetByParameter).size());
    // The event's second value is the new holder's id.
    EXPECT_EQ(first, eventsWith(kEventControlSetByParameter)[0].value2);
    ASSERT_EQ(0, readAs(second, kParamActiveInterface, 1, &holder));
    EXPECT_EQ(first, holder) << "a read yields the holder";
    // Writing the id of the present holder succeeds but logs nothing, so the event count stays at
    // 1 until control really changes.
    EXPECT_EQ(0, writeAs<std::uint8_t>(first, kParamActiveInterface, 1, first)) << "again: nothing changes";
    EXPECT_EQ(1u, eventsWith(kEventControlSetByParameter).size());
    // Writing kNoInterface gives control back, and this counts as a change with its own event, the
    // second one.
    EXPECT_EQ(0, writeAs<std::uint8_t>(first, kParamActiveInterface, 1, kNoInterface));
    EXPECT_EQ(kNoInterface, CInterfaceManager_getControllingInterface(manager));
    EXPECT_EQ(2u, eventsWith(kEventControlSetByParameter).size());
    // the firmware itself may hand control to any registered id
    EXPECT_EQ(0, setParameter<std::uint8_t>(kParamActiveInterface, second));
    EXPECT_EQ(second, CInterfaceManager_getControllingInterface(manager));
    // Even the firmware cannot give control to an id that was not registered; 200 is refused with
    // the same result as a wrong id from a client.
    EXPECT_EQ(eParamLevelTooLow, setParameter<std::uint8_t>(kParamActiveInterface, 200));
}

// The answer is read through the context at each call, so a test can change it after the hook has
// been set.
int refuseReleaseWith(void* context) { return *static_cast<int*>(context); }

// The hook has to be in place before the manager starts, hence beforeStart. It points at refuse,
// which is 0 at first, so releases pass until a test sets it to 1.
class ManagerParametersWithReleaseHook : public ManagerParameters {
protected:
    void beforeStart() override {
        ASSERT_EQ(0, CAccessCodeCalculator_setReleaseControlHook(calculator, &refuse, refuseReleaseWith));
    }
    int refuse = 0;
};

TEST_F(ManagerParametersWithReleaseHook, ARefusedReleaseLeavesControlAsItIs) {
    logOnWithRightCode(first, 3);
    ASSERT_EQ(0, writeAs<std::uint8_t>(first, kParamActiveInterface, 1, first));
    refuse = 1;
    // Only a result other than 0 is required, not a certain code; what counts is that the holder
    // stays the same.
    EXPECT_NE(0, writeAs<std::uint8_t>(first, kParamActiveInterface, 1, kNoInterface));
    EXPECT_EQ(first, CInterfaceManager_getControllingInterface(manager));
}

TEST_F(ManagerParameters, LevelsAndLogOnAreServedOnlyAtTheCallersOwnElement) {
    std::uint8_t byte = 0;
    std::uint16_t word = 0;
    // 410/411: the reader's own level and id
    ASSERT_EQ(0, readAs(second, kParamInterfaceIdOfInterface, 1, &byte));
    EXPECT_EQ(second, byte);
    ASSERT_EQ(0, readAs(second, kParamRoleOfInterface, 1, &byte));
    EXPECT_EQ(2, byte);
    // log-on through the parameters with an injected challenge
    challenges.push({40001});
    // The steps must come in this order: the requested level, then the read of 404 that hands out
    // the challenge, then the code. 0x44D8 fits challenge 40001 at level 3 and would not do for
    // another pair.
    ASSERT_EQ(0, writeAs<std::uint8_t>(first, kParamRequestedRole, first, 3));
    ASSERT_EQ(0, readAs(first, kParamReferenceCode, first, &word));
    EXPECT_EQ(40001, word);
    ASSERT_EQ(0, writeAs<std::uint16_t>(first, kParamAccessCode, first, 0x44D8));
    EXPECT_EQ(3, level(first));
    ASSERT_EQ(0, readAs(second, kParamInterfaceRole, first, &byte)) << "403 shows every interface's level";
    EXPECT_EQ(3, byte);
    // An element without an interface shows 0, which differs from level 1, the answer for an
    // unknown id when access is checked.
    ASSERT_EQ(0, readAs(second, kParamInterfaceRole, 15, &byte));
    EXPECT_EQ(0, byte) << "no session";
    // another interface's element is refused and leaves the session alone
    const std::uint16_t challenge = CAccessLevelSession_getReferenceCode(session(first));
    EXPECT_EQ(eParamLevelTooLow, readAs(second, kParamReferenceCode, first, &word));
    EXPECT_EQ(eParamLevelTooLow, writeAs<std::uint8_t>(second, kParamRequestedRole, first, 1));
    EXPECT_EQ(eParamLevelTooLow, writeAs<std::uint16_t>(second, kParamAccessCode, first, 0x1234));
    EXPECT_EQ(3, level(first));
    EXPECT_EQ(challenge, CAccessLevelSession_getReferenceCode(session(first)));
    // the firmware itself (internal) reaches every element
    CParameterManager_getValue(parameters, kParamReferenceCode, first, &word, sizeof word);
    EXPECT_EQ(2, level(first)) << "a read of 404 starts a new log-on";
}

// A parameter reset puts the defaults back into 405 and 407 (every element,
// as the firmware): that is no log-on step of any interface. Neither the
// interface that logged on nor the one at its default level changes level,
// and no attempt is counted.
TEST_F(ManagerParameters, AParameterResetLogsNoInterfaceOnOrOff) {
    challenges.push({40001});
    std::uint16_t word = 0;
    ASSERT_EQ(0, writeAs<std::uint8_t>(first, kParamRequestedRole, first, 3));
    ASSERT_EQ(0, readAs(first, kParamReferenceCode, first, &word));
    ASSERT_EQ(0, writeAs<std::uint16_t>(first, kParamAccessCode, first, 0x44D8));
    ASSERT_EQ(3, level(first));
    ASSERT_EQ(2, level(second));
    // The log-on above has already left events, so the counts are taken here and compared after
    // the resets instead of being expected to be 0.
    const std::size_t accepted = eventsWith(kEventLogOnAccepted).size();
    const std::size_t refused = eventsWith(kEventLogOnRefused).size();
    // Several reset commands run one after the other, the first of them again at the end, so that
    // a reset following other resets is covered too.
    for (int command : {kParameterResetUpToLevel3, kParameterResetUpToLevel2, kParameterResetAll,
                        kParameterResetFromDefault, kParameterResetUpToLevel3}) {
        SCOPED_TRACE(command);
        ASSERT_EQ(0, CParameterManager_resetParameters(parameters, command));
        // One interface is above its default level and one is at it. A default written to 405 or
        // 407 and taken for a log-on step would show as a changed level or an extra event.
        EXPECT_EQ(3, level(first));
        EXPECT_EQ(2, level(second));
    }
    EXPECT_EQ(accepted, eventsWith(kEventLogOnAccepted).size());
    EXPECT_EQ(refused, eventsWith(kEventLogOnRefused).size());
    // the interfaces still log themselves on through the parameters
    challenges.push({0x1234});
    ASSERT_EQ(0, writeAs<std::uint8_t>(second, kParamRequestedRole, second, 4));
    ASSERT_EQ(0, readAs(second, kParamReferenceCode, second, &word));
    ASSERT_EQ(0, writeAs<std::uint16_t>(second, kParamAccessCode, second, 0x4985));
    EXPECT_EQ(4, level(second));
    EXPECT_EQ(3, level(first));
}

TEST_F(ManagerParameters, SupervisionTimeArmsOnlyWhileAnInterfaceHoldsControl) {
    EXPECT_EQ(0, setParameter<std::uint16_t>(kParamSupervisionTime, 1000));
    // The time is taken over at once, even though nobody holds control yet.
    EXPECT_EQ(1000, manager->supervisionTime);
    logOnWithRightCode(first, 3);
    ASSERT_EQ(0, writeAs<std::uint8_t>(first, kParamActiveInterface, 1, first));
    // A new time set while first holds control replaces the 1000 it started with: control is still
    // there at 1999 and goes at 2000.
    EXPECT_EQ(0, setParameter<std::uint16_t>(kParamSupervisionTime, 2000));
    settleSupervision();
    frameworkTestClockAdvance(1999);
    EXPECT_EQ(first, CInterfaceManager_getControllingInterface(manager));
    frameworkTestClockAdvance(1);
    // The loss of control may come a little after the clock step, so the test polls. The limit is
    // real time, not the test clock, and only ends a run in which control never goes.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(10000));
    while (CInterfaceManager_getControllingInterface(manager) != kNoInterface &&
           std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(kNoInterface, CInterfaceManager_getControllingInterface(manager)) << "the supervision ran out";
    ASSERT_FALSE(errorsWith(kErrorInterfaceSupervision, false).empty());
    EXPECT_EQ(first, errorsWith(kErrorInterfaceSupervision, false).back().source);
}

struct SettingCase {
    const char* text;
    bool accepted;
};

TEST_F(ManagerParameters, EthernetSettingsAreCheckedWhenWritten) {
    // An empty text is accepted and stands for a setting that is not given. The refused ones have
    // a number with too many digits, a letter, a trailing space or further text behind the number.
    const SettingCase cases[] = {
        {"192.168.100.200", true}, {"", true}, {"10.0.0.1", true},     {"192.168.100.2001", false},
        {"10.0.0.a", false},       {"10.0.0.1 ", false}, {"1;reboot", false},
    };
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::uint8_t> value = text(c.text);
        // Address, netmask and gateway go through the same check, so each text is tried on all
        // three.
        for (std::uint16_t index = kParamEthAddress; index <= kParamEthGateway; ++index) {
            EXPECT_EQ(c.accepted ? 0 : 1, CParameterManager_setValue(parameters, index, 1, value.data(), kVectorSize));
        }
    }
    std::vector<std::uint8_t> noEnd = text("10.0.0.1");
    noEnd[8] = '5';  // no NUL at the stored length
    EXPECT_EQ(1, CParameterManager_setValue(parameters, kParamEthAddress, 1, noEnd.data(), kVectorSize));
}

// The value of KM09_MOUNTED_NFS and whether the settings are applied with it.
struct ApplyCase {
    const char* mounted;  // null: unset
    bool applies;
};

TEST_F(ManagerParameters, EthernetSettingsApplyOnlyWhenTheBoardBootsFromFlash) {
    storeInternally(kParamEthAddress, "10.1.2.3");
    storeInternally(kParamEthNetmask, "255.255.0.0");
    storeInternally(kParamEthGateway, "10.1.0.1");
    // The first character decides: 0yes applies, x0 does not, and an empty value counts like an
    // unset one.
    const ApplyCase cases[] = {{nullptr, false}, {"", false}, {"1", false}, {"x0", false}, {"0", true}, {"0yes", true}};
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.mounted == nullptr ? "unset" : c.mounted);
        if (c.mounted == nullptr) {
            unsetenv("KM09_MOUNTED_NFS");
        } else {
            setenv("KM09_MOUNTED_NFS", c.mounted, 1);
        }
        simCommandLogClear();
        // The manager reports again on each call, so both logs are emptied for the counts to
        // belong to one case.
        testRecorder().clear();
        CInterfaceManager_applyEthernetConfigurationParameters(manager);
        if (c.applies) {
            // The whole list is compared, so the order counts: the old default route goes first,
            // then the new one is added, then the address is set.
            EXPECT_EQ((std::vector<std::vector<std::string>>{{"route", "del", "default"},
                                                             {"route", "add", "default", "gw", "10.1.0.1"},
                                                             {"ifconfig", "eth0", "10.1.2.3", "netmask", "255.255.0.0"}}),
                      commands());
            EXPECT_TRUE(errorsWith(kErrorEthernetNotApplied, false).empty());
        } else {
            EXPECT_TRUE(commands().empty());
            EXPECT_EQ(2u, errorsWith(kErrorEthernetNotApplied, false).size());
        }
        EXPECT_TRUE(errorsWith(kErrorEthernetSettings, false).empty());
    }
}

TEST_F(ManagerParameters, EthernetSettingsAreParsedAgainWhenApplied) {
    setenv("KM09_MOUNTED_NFS", "0", 1);
    // The run member lists the commands expected in order, and warnings counts the settings
    // reports.
    struct Case {
        const char* address;
        const char* netmask;
        const char* gateway;
        std::vector<std::vector<std::string>> run;
        std::size_t warnings;
    };
    // The old route is deleted in each case, and address and gateway are judged apart. In the
    // first both are bad, giving 2 warnings; in the last only the gateway is, so ifconfig still
    // runs and there is 1. An address without a netmask is also 1 warning, while leaving
    // everything empty gives none.
    const Case cases[] = {
        // stored past the write check (a file, a parameter set, an internal write)
        {"10.1.2.3;reboot", "255.0.0.0", "1.2.3.4 && halt", {{"route", "del", "default"}}, 2},
        {"999.1.1.1", "255.0.0.0", "", {{"route", "del", "default"}}, 1},
        {"10.1.2.3", "", "", {{"route", "del", "default"}}, 1},
        {"", "", "", {{"route", "del", "default"}}, 0},
        {"10.1.2.3", "255.0.0.0", "10.0.0.1.5", {{"route", "del", "default"}, {"ifconfig", "eth0", "10.1.2.3", "netmask", "255.0.0.0"}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        storeInternally(kParamEthAddress, c.address);
        storeInternally(kParamEthNetmask, c.netmask);
        storeInternally(kParamEthGateway, c.gateway);
        simCommandLogClear();
        testRecorder().clear();
        CInterfaceManager_applyEthernetConfigurationParameters(manager);
        // A text that fails the parse must not reach a command at all, not even as a harmless
        // single argument.
        EXPECT_EQ(c.run, commands());
        EXPECT_EQ(c.warnings, errorsWith(kErrorEthernetSettings, false).size());
    }
    // a command that fails is reported
    storeInternally(kParamEthAddress, "10.1.2.3");
    storeInternally(kParamEthNetmask, "255.0.0.0");
    storeInternally(kParamEthGateway, "10.0.0.1");
    // All three settings are valid now, so the warning can only come from the failing command. A
    // good gateway normally means two route calls, del and add, yet exactly one warning is
    // expected.
    simSetCommandResult("route", 1);
    testRecorder().clear();
    CInterfaceManager_applyEthernetConfigurationParameters(manager);
    ASSERT_EQ(1u, errorsWith(kErrorEthernetSettings, false).size());
    EXPECT_EQ(kErrorClassWarning, errorsWith(kErrorEthernetSettings, false)[0].errorClass);
}

}  // namespace
