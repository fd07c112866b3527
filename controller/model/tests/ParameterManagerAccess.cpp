// Access through the parameter manager: the levels of its operations, the
// control check of interface writes, the change log, observers and the map.

#include <algorithm>

#include "StorageTestSupport.h"
#include "testsupport/StdoutCapture.h"

namespace {

// The numbers equal the access levels only because SetUp enters them so in the levels table. The
// id is what the interface calls take and the change log stores; the level decides whether an
// access is refused with 4.
constexpr std::uint8_t kOperator = 3;   // interface ids of the fake sessions
constexpr std::uint8_t kService = 4;

// Fixture with a started manager and two interface sessions of different level. It names no holder
// of control, so a test that writes from an interface first sets controlHolder, or the write
// answers 19.
class ManagerAccess : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        fakeInterfaceManager().levels = {{kOperator, 3}, {kService, 4}};
        createManager();
    }
};

// The seven accesses share the index check: 0 answers 11, and 9999, which has no parameter,
// answers 12.
TEST_F(ManagerAccess, IndexZeroGives11AndAnUnknownIndex12InEveryAccess) {
    std::uint16_t value = 1;
    // Without control the interface write would answer 19 before its index is looked at.
    fakeInterfaceManager().controlHolder = kOperator;
    using Access = int (*)(CParameterManager*, std::uint16_t, std::uint16_t*);
    // Lambdas without captures convert to plain function pointers, which gives calls of different
    // signature one common shape. The interface variants fix their session to kOperator.
    const Access accesses[] = {
        [](CParameterManager* m, std::uint16_t i, std::uint16_t* v) { return CParameterManager_getValue(m, i, 1, v, 2); },
        [](CParameterManager* m, std::uint16_t i, std::uint16_t* v) {
            return CParameterManager_getValueInternal(m, i, 1, v, 2);
        },
        [](CParameterManager* m, std::uint16_t i, std::uint16_t* v) {
            return CParameterManager_getValueFromInterface(m, i, 1, kOperator, v, 2);
        },
        [](CParameterManager* m, std::uint16_t i, std::uint16_t* v) { return CParameterManager_setValue(m, i, 1, v, 2); },
        [](CParameterManager* m, std::uint16_t i, std::uint16_t* v) {
            return CParameterManager_setValuePrivileged(m, i, 1, v, 2);
        },
        [](CParameterManager* m, std::uint16_t i, std::uint16_t* v) {
            return CParameterManager_setValueInternal(m, i, 1, v, 2);
        },
        [](CParameterManager* m, std::uint16_t i, std::uint16_t* v) {
            return CParameterManager_setValueFromInterface(m, i, 1, kOperator, v, 2);
        },
    };
    for (std::size_t i = 0; i < std::size(accesses); ++i) {
        EXPECT_EQ(11, accesses[i](manager, 0, &value)) << "access " << i;
        EXPECT_EQ(12, accesses[i](manager, 9999, &value)) << "access " << i;
    }
}

// Compares the answers for a parameter with a high write level and for a locked one, depending on
// the operation used.
TEST_F(ManagerAccess, EachOperationWritesAtItsLevel) {
    // Has to come before the table below, because the writes run while that table is being
    // initialised.
    CParameterManager_setWriteProtectFlags(manager, 0x02);
    std::uint8_t byte = 7;
    struct Case {
        const char* what;
        int result;
        int expected;
    };
    // The operator holds control so that its refusal is 4, from the level check, and not 19.
    fakeInterfaceManager().controlHolder = kOperator;
    // Each row performs its write here, from top to bottom, and keeps the answer; the loop only
    // compares. The lock does not follow the level: the internal write at level 9 is refused with
    // 17, while the privileged one at level 8 passes.
    const Case cases[] = {
        // kTestServiceConfig needs write level 4
        {"application", CParameterManager_setValue(manager, kTestServiceConfig, 1, &byte, 1), 0},
        {"internal", CParameterManager_setValueInternal(manager, kTestServiceConfig, 1, &byte, 1), 0},
        {"operator session (3)", CParameterManager_setValueFromInterface(manager, kTestServiceConfig, 1, kOperator, &byte, 1), 4},
        // kTestLocked carries write-lock mask 0x02
        {"locked, application", CParameterManager_setValue(manager, kTestLocked, 1, &byte, 1), 17},
        {"locked, privileged", CParameterManager_setValuePrivileged(manager, kTestLocked, 1, &byte, 1), 0},
        {"locked, internal", CParameterManager_setValueInternal(manager, kTestLocked, 1, &byte, 1), 17},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, c.result) << c.what;
    }
    // The same write from the level 4 session meets the required level 4 and passes. Control has
    // to move along with the session.
    fakeInterfaceManager().controlHolder = kService;
    EXPECT_EQ(0, CParameterManager_setValueFromInterface(manager, kTestServiceConfig, 1, kService, &byte, 1));
}

TEST_F(ManagerAccess, InterfaceReadsUseTheSessionLevelAndNeedNoControl) {
    // Replaces the whole test dictionary by one entry, which the manager takes over at the
    // restart. Its default "3" is the value the permitted read returns.
    fakeDictionaryReset();
    fakeDictionary().push_back(
        {900, "TEST_SECRET", UINT16, 1, FakeSegment::None, eConfigurationParameter, 4, 4, "0", "10", "3", 0, 1, 0, 0, 0, nullptr, 0});
    restart();
    std::uint16_t value = 0;
    // The 4 is the answer code for a level too low; the session has level 3.
    EXPECT_EQ(4, CParameterManager_getValueFromInterface(manager, 900, 1, kOperator, &value, 2));
    EXPECT_EQ(0, CParameterManager_getValueFromInterface(manager, 900, 1, kService, &value, 2));
    EXPECT_EQ(3, value);
    // Neither the refused nor the granted read asked the interface manager who holds control.
    EXPECT_EQ(0, fakeInterfaceManager().controlQuestions);
}

// Runs each write twice, first while the other session holds control and then while the writer
// does. The second run proves that the case has a result of its own, which the 19 had hidden.
TEST_F(ManagerAccess, AnInterfaceWithoutControlGets19BeforeAnyOtherCheck) {
    CParameterManager_setWriteProtectFlags(manager, 0x02);
    struct Case {
        const char* what;
        std::uint16_t index;
        // The call gets the address of this 32-bit value and reads as many bytes as length says.
        // On a little-endian host the first two bytes of 10 are the 16-bit value 10.
        std::uint32_t value;
        std::uint16_t length;
        std::uint8_t subindex;
        int withControl;  // the result once the interface holds control
    };
    // Out of range and wrong length share the answer 6. The last row would succeed, so its 19 can
    // come from the control check alone.
    const Case cases[] = {
        {"write level too high", kTestServiceConfig, 1, 1, 1, 4},
        {"write-protected", kTestLocked, 1, 1, 1, 17},
        {"out of range", kTestConfig, 2000, 2, 1, 6},
        {"wrong length", kTestConfig, 1, 4, 1, 6},
        {"bad subindex", kTestConfig, 1, 2, 2, 18},
        {"in range", kTestConfig, 10, 2, 1, 0},
    };
    for (const Case& c : cases) {
        fakeInterfaceManager().controlHolder = kService;
        EXPECT_EQ(19, CParameterManager_setValueFromInterface(manager, c.index, c.subindex, kOperator, &c.value,
                                                              c.length))
            << c.what;
        fakeInterfaceManager().controlHolder = kOperator;
        EXPECT_EQ(c.withControl, CParameterManager_setValueFromInterface(manager, c.index, c.subindex, kOperator,
                                                                         &c.value, c.length))
            << c.what;
    }
    // Control is not demanded for every parameter: the service session holds it, yet the
    // operator's write to kTestLogin is accepted and can be read back.
    fakeInterfaceManager().controlHolder = kService;
    EXPECT_EQ(0, setFrom<std::uint16_t>(kOperator, kTestLogin, 5)) << "writable without control";
    EXPECT_EQ(5, get<std::uint16_t>(kTestLogin));
}

TEST_F(ManagerAccess, AChangeOfASelectedTypeIsLoggedWithTheWriterAndItsLevelAndAnswers0) {
    ASSERT_EQ(0, set<std::uint16_t>(kParamLogActivationFlags, 0x10));  // UINT16
    // Drops what the set-up and the flag write may have logged, so that the count below covers
    // only the following writes.
    fakeLoggingManager().changes.clear();
    fakeInterfaceManager().controlHolder = kOperator;
    // The values rise from 11 to 14, so the first four writes are real changes. The second 14
    // changes nothing and the UINT8 write is not selected, which leaves four records.
    EXPECT_EQ(0, set<std::uint16_t>(kTestConfig, 11));
    std::uint16_t value = 12;
    EXPECT_EQ(0, CParameterManager_setValuePrivileged(manager, kTestConfig, 1, &value, 2));
    value = 13;
    EXPECT_EQ(0, CParameterManager_setValueInternal(manager, kTestConfig, 1, &value, 2));
    EXPECT_EQ(0, setFrom<std::uint16_t>(kOperator, kTestConfig, 14));
    EXPECT_EQ(0, setFrom<std::uint16_t>(kOperator, kTestConfig, 14)) << "unchanged: not logged";
    EXPECT_EQ(0, set<std::uint8_t>(kTestServiceConfig, 9)) << "UINT8 is not selected";
    const std::vector<FakeLoggedChange>& changes = fakeLoggingManager().changes;
    // Has to stop the test on a wrong count, as the loop indexes two arrays of four elements by
    // the position of the record.
    ASSERT_EQ(4u, changes.size());
    // In the order of the writes: application 7, privileged 8, internal 9, and the operator with
    // its session level 3. Interface 0 marks a write that came from no session.
    const int levels[] = {7, 8, 9, 3};
    const int interfaces[] = {0, 0, 0, kOperator};
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(interfaces[i], changes[i].interfaceId);
        EXPECT_EQ(levels[i], changes[i].accessLevel);
        EXPECT_EQ(kTestConfig, changes[i].index);
        EXPECT_EQ(1, changes[i].subindex);
    }
}

TEST_F(ManagerAccess, BeforeTheStartAChangeAnswers0WithoutARecord) {
    destroyManager();
    createManager(false);
    // The same selection as in the test above, so a missing record is due to the manager not being
    // started and not to the type.
    std::uint16_t flags = 0x10;
    ASSERT_EQ(0, CParameterManager_setValue(manager, kParamLogActivationFlags, 1, &flags, 2));
    EXPECT_EQ(0, set<std::uint16_t>(kTestConfig, 11));
    EXPECT_TRUE(fakeLoggingManager().changes.empty());
}

// Serves as observer of writes and of reads. It counts its calls in the int behind context, which
// therefore has to live as long as the registration is used, and answers 42 so that a veto can be
// told from the manager's own answers.
int vetoObserver(void* context, std::uint16_t, std::uint8_t, void*, AccessLevel, std::uint8_t) {
    ++*static_cast<int*>(context);
    return 42;
}

TEST_F(ManagerAccess, ObserversRegisterThroughTheManager) {
    int calls = 0;
    // Index 0, a missing context and a missing function are each refused with 1. None of them
    // leaves a registration behind, or the call count at the end would be higher.
    EXPECT_EQ(1, CParameterManager_addPreWriteObserver(manager, 0, &calls, vetoObserver));
    EXPECT_EQ(1, CParameterManager_addPreWriteObserver(manager, kTestConfig, nullptr, vetoObserver));
    EXPECT_EQ(1, CParameterManager_addPreWriteObserver(manager, kTestConfig, &calls, nullptr));
    // an index without parameter is told, not taken for a registration
    EXPECT_EQ(eParamUnknownIndex, CParameterManager_addPreWriteObserver(manager, 9999, &calls, vetoObserver));
    EXPECT_EQ(eParamUnknownIndex, CParameterManager_addPostWriteObserver(manager, 9999, &calls, vetoObserver));
    EXPECT_EQ(0, CParameterManager_addPreWriteObserver(manager, kTestConfig, &calls, vetoObserver));
    EXPECT_EQ(0, CParameterManager_addPostReadObserver(manager, kTestConfig, &calls, vetoObserver));
    // The observer runs before the value is stored: its 42 becomes the answer of the write, and 6
    // is not taken over.
    EXPECT_EQ(42, set<std::uint16_t>(kTestConfig, 6)) << "vetoed";
    std::uint16_t value = 0;
    // A post-read observer runs after the value was copied out. The caller gets 42 as answer and
    // still finds 5 in its buffer.
    EXPECT_EQ(42, CParameterManager_getValue(manager, kTestConfig, 1, &value, 2));
    EXPECT_EQ(5, value) << "default kept";
    EXPECT_EQ(0, CParameterManager_setValueInternal(manager, kTestConfig, 1, &value, 2)) << "level 9 runs no observer";
    // One call from the vetoed write and one from the read; the internal write added none.
    EXPECT_EQ(2, calls);
}

TEST_F(ManagerAccess, APreReadObserverTakenBackNoLongerVetoesReads) {
    int calls = 0;
    ASSERT_EQ(0, CParameterManager_addPreReadObserver(manager, kTestConfig, &calls, vetoObserver));
    std::uint16_t value = 0;
    EXPECT_EQ(42, CParameterManager_getValue(manager, kTestConfig, 1, &value, 2));
    // A registration is taken back by the same index, context and function it was made with.
    EXPECT_EQ(0, CParameterManager_removePreReadObserver(manager, kTestConfig, &calls, vetoObserver));
    EXPECT_EQ(0, CParameterManager_getValue(manager, kTestConfig, 1, &value, 2));
    // Only the first read reached the observer.
    EXPECT_EQ(1, calls);
    // nothing left to take back, and no parameter to take it from
    EXPECT_EQ(1, CParameterManager_removePreReadObserver(manager, kTestConfig, &calls, vetoObserver));
    // An unknown index answers 1 here, where the add functions answer eParamUnknownIndex.
    EXPECT_EQ(1, CParameterManager_removePreReadObserver(manager, 9999, &calls, vetoObserver));
}

TEST_F(ManagerAccess, ALinkedParameterStartsWithTheValueOfItsLink) {
    // The manager already exists at this point, so the 321 read below cannot have been copied from
    // the link when the manager was created.
    ASSERT_EQ(0, set<std::uint16_t>(kTestConfig, 321));
    EXPECT_EQ(321, get<std::uint16_t>(kTestLinked));
}

TEST_F(ManagerAccess, TheMapFindsAddsReplacesAndRemoves) {
    CParameter* config = CParameterManager_findParameter(manager, kTestConfig);
    ASSERT_NE(nullptr, config);
    EXPECT_EQ(UINT16, CParameterManager_getDataType(manager, kTestConfig));
    EXPECT_EQ(0, CParameterManager_getDataType(manager, 9999));
    EXPECT_EQ(nullptr, CParameterManager_findParameter(manager, 0));

    // Same index but another type, and not yet known to the manager.
    CParameter* other = CParameter_Create(kTestConfig, UINT32, 1);
    EXPECT_EQ(1, CParameterManager_addParameter(manager, 0, other));
    // Adding under an index in use replaces the entry. The old parameter is only unlinked, not
    // destroyed, which is why config can still be asked for its manager below.
    EXPECT_EQ(0, CParameterManager_addParameter(manager, kTestConfig, other));
    EXPECT_EQ(other, CParameterManager_findParameter(manager, kTestConfig));
    EXPECT_EQ(nullptr, CParameter_getItsParameterManager(config)) << "the replaced parameter left the manager";
    EXPECT_EQ(manager, CParameter_getItsParameterManager(other));

    // Removing unlinks as well and leaves the parameter alive, so the test has to destroy it
    // itself.
    CParameterManager_removeParameter(manager, kTestConfig);
    EXPECT_EQ(nullptr, CParameterManager_findParameter(manager, kTestConfig));
    EXPECT_EQ(nullptr, CParameter_getItsParameterManager(other));
    CParameter_Destroy(other);

    CParameter* result = CParameterManager_findParameter(manager, kTestResult);
    // Takes the pointer out of the fake dictionary's list first, so that the list keeps none to a
    // destroyed parameter.
    fakeDictionaryParameters().erase(
        std::find(fakeDictionaryParameters().begin(), fakeDictionaryParameters().end(), result));
    CParameter_Destroy(result);
    EXPECT_EQ(nullptr, CParameterManager_findParameter(manager, kTestResult)) << "a destroyed parameter leaves";
}

TEST_F(ManagerAccess, DestroyUnlinksEveryParameter) {
    CParameter* config = CParameterManager_findParameter(manager, kTestConfig);
    // The parameters have to outlive the manager, since one of them is asked for its manager
    // afterwards. Their pointers move from the fake list into this copy, and the loop at the end
    // destroys each of them once.
    std::vector<CParameter*> parameters = fakeDictionaryParameters();
    fakeDictionaryParameters().clear();
    destroyManager();
    EXPECT_EQ(nullptr, CParameter_getItsParameterManager(config));
    for (CParameter* parameter : parameters) {
        CParameter_Destroy(parameter);
    }
}

TEST_F(ManagerAccess, NetworkVariablesOfLine1AreWrittenAtApplicationLevel) {
    // The test plays the line's part: it calls the callback the manager registered at the front
    // and hands back the registered instance.
    FakeCANopenFront& front = fakeFront(1);
    ASSERT_NE(nullptr, front.valueCallback);
    EXPECT_EQ(manager, front.valueInstance);
    // the process image holds its values in the controller's byte order
    std::uint8_t value[2];
    // 77 is stored as the bytes 00 4D, high byte first; reading back 77 shows that the callback
    // converts the order.
    putBe16(value, 77);
    EXPECT_EQ(0, front.valueCallback(front.valueInstance, kTestConfig, value, sizeof value));
    EXPECT_EQ(77, get<std::uint16_t>(kTestConfig));
    EXPECT_EQ(0u, CParameterManager_getRefusedNetworkValues(manager));
}

// The line's thread may deliver a value at any time: a manager that goes
// withdraws its callback first, so no value reaches a freed manager.
TEST_F(ManagerAccess, DestroyWithdrawsTheNetworkVariableCallback) {
    // The front belongs to the fake and not to the manager, so its fields can be read after the
    // manager is gone.
    FakeCANopenFront& front = fakeFront(1);
    ASSERT_NE(nullptr, front.valueCallback);
    destroyManager();
    EXPECT_EQ(nullptr, front.valueCallback);
    EXPECT_EQ(nullptr, front.valueInstance);
}

// A value the range check refuses leaves the parameter as it was, and is
// counted; the report of refusals goes out at most once per second.
TEST_F(ManagerAccess, RefusedNetworkValuesAreCountedAndReportedRateLimited) {
    FakeCANopenFront& front = fakeFront(1);
    ASSERT_NE(nullptr, front.valueCallback);
    std::uint8_t value[2];
    // Sets a value other than the default 5, so that a refused write which fell back to the
    // default would be noticed.
    putBe16(value, 77);
    ASSERT_EQ(0, front.valueCallback(front.valueInstance, kTestConfig, value, sizeof value));
    StdoutCapture output;
    // 1001 lies just above the upper limit of 1000, and 65535 is the largest value two bytes can
    // carry.
    for (std::uint16_t refused : {1001, 2000, 65535}) {
        putBe16(value, refused);
        EXPECT_EQ(6, front.valueCallback(front.valueInstance, kTestConfig, value, sizeof value)) << refused;
        EXPECT_EQ(77, get<std::uint16_t>(kTestConfig)) << refused;
    }
    // The limit itself is accepted, also right after refusals, and does not raise the count of 3.
    putBe16(value, 1000);
    EXPECT_EQ(0, front.valueCallback(front.valueInstance, kTestConfig, value, sizeof value));
    EXPECT_EQ(1000, get<std::uint16_t>(kTestConfig));
    EXPECT_EQ(3u, CParameterManager_getRefusedNetworkValues(manager));
    const std::string text = output.text();
    // The first refusal is reported at once, hence the count of 1 in the text. The other two
    // follow within the same second and are only counted.
    const std::string line =
        "CParameterManager: Error: value of process-image parameter 500 refused by its range check (1 refused so far)";
    EXPECT_NE(std::string::npos, text.find(line)) << text;
    // First and last occurrence at the same place means exactly one report. Without any report
    // both would be npos and equal too, which the check above rules out.
    EXPECT_EQ(text.find("refused by its range check"), text.rfind("refused by its range check")) << text;
}

TEST_F(ManagerAccess, ThePlatformVariantRegistersNoNetworkVariableCallback) {
    destroyManager();
    fakeCANopenReset();
    // Has to be selected before the manager is created, because the callback is registered during
    // creation.
    CParameter_selectPlatformVariant(1);
    createManager();
    EXPECT_EQ(nullptr, fakeFront(1).valueCallback);
    // The variant is not tied to a manager, so it is set back for the tests that follow.
    CParameter_selectPlatformVariant(0);
}

}  // namespace
