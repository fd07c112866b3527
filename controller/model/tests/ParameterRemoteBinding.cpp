// Parameters bound to an object of a CANopen node: the mapping text, SDO
// transfers on read and write against the fake front, their failures, the
// sync, and the late binding of ctrl_platform.

#include "ParameterTestSupport.h"
#include "base/ByteOrder.h"

namespace {

// Fixture for parameters bound to objects of node 2. Transfers end in the fake front of the mapped
// line, whose object store plays the node: setRemoteObject puts a value there for a read to fetch,
// remoteObject shows what a write has left. The local value of a parameter is reached without a
// transfer at kAccessLevelInternal, which is how the tests tell the two apart.
class ParameterRemote : public ParameterTest {
protected:
    void SetUp() override {
        // The base set-up goes first; the node states are added to the fakes afterwards.
        ParameterTest::SetUp();
        fakeNetworkManager(1).states[2] = 4;  // node 2 operational
        fakeNetworkManager(2).states[2] = 4;
    }

    // A UINT32 parameter bound to node 2, object 0x5000 of line 1.
    CParameter* remote(const char* mapping = "cop://1/2/5000/0/Unsigned32", int mode = eRemoteSdo, int count = 1) {
        ParamDef def;
        def.type = UINT32;
        def.count = count;
        def.maximum = "100000";
        def.mapping = mapping;
        def.remoteMode = mode;
        return make(def);
    }

    // The front moves numbers in the controller's byte order (big-endian).
    static void setRemoteObject(int line, int node, int index, int subindex, std::uint32_t value) {
        std::vector<std::uint8_t> bytes(4);
        // 4711 is 0x1267 and is stored as 00 00 12 67.
        putBe32(bytes.data(), value);
        fakeFront(line).objects[std::make_tuple(node, index, subindex)] = bytes;
    }

    static std::uint32_t remoteObject(int line, int node, int index, int subindex) {
        std::vector<std::uint8_t> bytes = fakeFront(line).objects[std::make_tuple(node, index, subindex)];
        // Works on a copy, so the stored object keeps its length. The zeros are added behind the
        // bytes, which makes this a helper for four-byte objects: a two-byte 00 05 would come out
        // as 0x00050000.
        bytes.resize(4, 0);
        return getBe32(bytes.data());
    }
};

TEST_F(ParameterRemote, MappingTextFillsTheRequest) {
    CParameter* p = remote();
    EXPECT_EQ(1, CParameter_hasRemoteMapping(p));
    // The front is fetched while the parameter is being defined, once, and for the line named in
    // the text.
    EXPECT_EQ(std::vector<int>{1}, fakeCANopen().lineRequests);
    EXPECT_EQ(reinterpret_cast<CCANopenFront*>(&fakeFront(1)), CParameter_getItsCANopenFront(p));
    const CCANopenSdoRequest& request = p->sdoRequest;
    EXPECT_EQ(2, request.nodeId);
    // Index and subindex are hexadecimal in the text, without a prefix: "5000" means 0x5000.
    EXPECT_EQ(0x5000, request.index);
    EXPECT_EQ(0, request.subindex);
    EXPECT_EQ(UINT32, request.dataType);
    EXPECT_EQ(kSdoRead, request.direction);
    EXPECT_EQ(0, request.flags);
    // Size and data type both come from the type name of the text, here four bytes for Unsigned32.
    EXPECT_EQ(4, request.size);
    EXPECT_EQ(100, request.timeout);
    // The request points into the parameter itself, so the parameter has to stay where it is as
    // long as a transfer may still report its status.
    EXPECT_EQ(&p->requestStatus, request.status);
}

TEST_F(ParameterRemote, MalformedMappingTextsAreRefused) {
    const std::string longName(300, 'U');
    // The numbers sit just past their fields: 256 for the 8-bit line and node, 0x10000 for the
    // 16-bit index, and 0x100 for the 8-bit subindex, which would fit if it were read as decimal.
    const char* refused[] = {
        "cop://1/2/5000",                      // fields missing
        "cop://1/2/5000/0",
        "cop://1/2/5000/0/",
        "cop:/1/2/5000/0/Unsigned32",
        "can://1/2/5000/0/Unsigned32",
        "",
        "cop://",
        "cop://x/2/5000/0/Unsigned32",
        "cop://256/2/5000/0/Unsigned32",       // wider than its field
        "cop://1/256/5000/0/Unsigned32",
        "cop://1/2/10000/0/Unsigned32",
        "cop://1/2/5000/100/Unsigned32",
        "cop://1000/2/5000/0/Unsigned32",      // too many digits
        "cop://1/2/12345678/0/Unsigned32",
        "cop://-1/2/5000/0/Unsigned32",
        "cop://3/2/5000/0/Unsigned32",         // no such line
        "cop://0/2/5000/0/Unsigned32",
    };
    for (const char* text : refused) {
        CParameter* p = CParameter_Create(60, UINT32, 1);
        own(p);
        EXPECT_EQ(1, CParameter_setRemoteAddress(p, text)) << text;
        // A refused text must leave no half-filled mapping behind, or later reads would start
        // transfers to a wrong object.
        EXPECT_EQ(0, CParameter_hasRemoteMapping(p)) << text;
        // The same text given among the attributes makes the whole call fail with 1.
        EXPECT_EQ(1, CParameter_setAttributes(p, "P60", 3, 1, 1, text, 0, 2, 0, 0, 0, 0, 1)) << text;
    }
    // an over-long type name is cut while it is read and then names no type
    CParameter* p = CParameter_Create(61, UINT32, 1);
    own(p);
    const std::string text = "cop://1/2/5000/0/" + longName;
    // In contrast to a missing type name, an unknown one is no error: the mapping is accepted and
    // its data type stays 0.
    EXPECT_EQ(0, CParameter_setRemoteAddress(p, text.c_str()));
    EXPECT_EQ(0, p->sdoRequest.dataType);
    // a null text is no mapping
    EXPECT_EQ(0, CParameter_setRemoteAddress(p, nullptr));
    // The call before this one was accepted for the same parameter, so the null text also takes
    // away a mapping that was already set.
    EXPECT_EQ(0, CParameter_hasRemoteMapping(p));
}

TEST_F(ParameterRemote, LineWithoutFrontIsRefused) {
    // The line exists but has no front to offer. Here this fails at once; ctrl_platform accepts it
    // and fails at the sync.
    fakeFront(1).available = false;
    CParameter* p = CParameter_Create(60, UINT32, 1);
    own(p);
    EXPECT_EQ(1, CParameter_setRemoteAddress(p, "cop://1/2/5000/0/Unsigned32"));
    EXPECT_EQ(0, CParameter_hasRemoteMapping(p));
}

TEST_F(ParameterRemote, ReadAndWriteTransferTheElement) {
    CParameter* p = remote();
    setRemoteObject(1, 2, 0x5000, 0, 4711);
    // The local value is still the default 5, so 4711 can come only from the node.
    EXPECT_EQ(4711u, readAs<std::uint32_t>(p));
    EXPECT_EQ(eParamDone, writeAs<std::uint32_t>(p, 815));
    EXPECT_EQ(815u, remoteObject(1, 2, 0x5000, 0));
    FakeCANopenFront& front = fakeFront(1);
    // One access makes exactly one transfer; the write does not read the object back.
    ASSERT_EQ(2u, front.requests.size());
    EXPECT_EQ(kSdoRead, front.requests[0].direction);
    EXPECT_EQ(kSdoWrite, front.requests[1].direction);
    EXPECT_EQ(std::vector<int>({400, 400}), front.waits);
    EXPECT_EQ(2, front.lockedDuringResult);  // the front is locked while the transfer is awaited
    // Every lock taken for the two transfers was given back.
    EXPECT_EQ(0, front.lockDepth);
    // -1 means that the parameter holds no transfer handle.
    EXPECT_EQ(-1, p->transferHandle);
}

// A patient SDO time-out set for tests reaches the transfers of a parameter
// bound before, and the confirmation is awaited four times as long; a reset
// brings back 100 ms and 400 ms.
TEST_F(ParameterRemote, TheSdoTimeoutOfTheTransfersCanBeSetForTests) {
    CParameter* p = remote();
    setRemoteObject(1, 2, 0x5000, 0, 4711);
    // The request was filled at the binding with 100 ms. For 2000 to show up below, the time-out
    // has to be taken over when a transfer starts.
    CParameter_setSdoTimeout(2000);
    EXPECT_EQ(4711u, readAs<std::uint32_t>(p));
    // The setting names no parameter and would outlast this test, so 0 also restores the normal
    // time for the tests that follow.
    CParameter_setSdoTimeout(0);
    EXPECT_EQ(eParamDone, writeAs<std::uint32_t>(p, 815));
    FakeCANopenFront& front = fakeFront(1);
    ASSERT_EQ(2u, front.requests.size());
    EXPECT_EQ(2000, front.requests[0].timeout);
    EXPECT_EQ(100, front.requests[1].timeout);
    EXPECT_EQ(std::vector<int>({8000, 400}), front.waits);
}

// An UNSIGNED16 element mapped onto an Unsigned32 object travels as four
// bytes: written zero-extended, read back only when the object's value fits
// the element; never more than the element's two bytes reach the parameter.
TEST_F(ParameterRemote, NarrowElementOnAWiderObjectTravelsWithTheObjectsSize) {
    ParamDef def;
    def.type = UINT16;
    def.maximum = "65535";
    def.mapping = "cop://1/2/5102/00/Unsigned32";
    CParameter* p = make(def);
    // The top bit of 0xBEEF is set on purpose: extended as a signed number it would travel as FF
    // FF BE EF instead of 00 00 BE EF.
    EXPECT_EQ(eParamDone, writeAs<std::uint16_t>(p, 0xBEEF));
    FakeCANopenFront& front = fakeFront(1);
    ASSERT_EQ(1u, front.requests.size());
    EXPECT_EQ(4, front.requests[0].size);
    EXPECT_EQ((std::vector<std::uint8_t>{0x00, 0x00, 0xBE, 0xEF}), front.objects[std::make_tuple(2, 0x5102, 0)]);

    struct Case {
        std::uint32_t onNode;
        int result;
        std::uint16_t held;
    };
    // The rows build on each other. The second leaves 0 in the parameter, so after the refused
    // 0xFFFF1234 a held 0x1234 would reveal that the low half was taken over. The last row shows
    // that the same low half is accepted once the upper half is zero.
    const Case cases[] = {
        {0x0000FFFF, eParamDone, 0xFFFF},
        {0x00000000, eParamDone, 0},
        {0x00010000, eParamOutOfRange, 0},      // above 65535: refused, the value held stays
        {0xFFFF1234, eParamOutOfRange, 0},      // never cut to its low half
        {0x00001234, eParamDone, 0x1234},
    };
    for (const Case& c : cases) {
        setRemoteObject(1, 2, 0x5102, 0, c.onNode);
        // Starts at a value that no row expects, so a result that was never filled in fails the
        // comparison.
        int result = -1;
        const std::uint16_t value = readAs<std::uint16_t>(p, 7, 1, &result);
        EXPECT_EQ(c.result, result) << std::hex << c.onNode;
        EXPECT_EQ(c.held, value) << std::hex << c.onNode;
        // The refused reads asked for four bytes as well: the value is judged after the transfer,
        // not before it.
        EXPECT_EQ(4, front.requests.back().size);
    }
    // a caller's four-byte value is refused before anything is sent
    const std::size_t sent = front.requests.size();
    // 7 would fit the element as a number; the length of four bytes is what gets it refused. A
    // caller has to use the element's size, never that of the mapped object.
    const std::uint32_t wide = 7;
    EXPECT_EQ(eParamOutOfRange, CParameter_write(p, 1, 7, 0, &wide, sizeof wide));
    EXPECT_EQ(sent, front.requests.size());
}

TEST_F(ParameterRemote, ArrayElementsUseTheirSubindexScalarsTheMappedOne) {
    CParameter* scalar = remote("cop://1/2/5000/3/Unsigned32");
    EXPECT_EQ(eParamDone, writeAs<std::uint32_t>(scalar, 5));
    // A single element goes to the subindex of the text, 3, not to its own element number 1.
    EXPECT_EQ(3, fakeFront(1).requests.back().subindex);

    ParamDef def;
    def.index = 101;
    def.type = UINT32;
    def.count = 4;
    def.mapping = "cop://1/2/6000/0/Unsigned32";
    CParameter* array = make(def);
    EXPECT_EQ(eParamDone, writeAs<std::uint32_t>(array, 44, 7, 4));
    // With several elements the element number becomes the subindex: element 4 goes to subindex 4
    // although the text says 0.
    EXPECT_EQ(4, fakeFront(1).requests.back().subindex);
    EXPECT_EQ(44u, remoteObject(1, 2, 0x6000, 4));
    setRemoteObject(1, 2, 0x6000, 2, 22);
    EXPECT_EQ(22u, readAs<std::uint32_t>(array, 7, 2));
}

TEST_F(ParameterRemote, NodeStateDecidesTheTransfer) {
    struct Case {
        std::uint8_t state;
        bool masterItself;
        int result;
        bool transferred;
    };
    // States fall into three groups: 4, 6 and 7 transfer; 1 and 2 quietly use the local value and
    // report success; 5, 0 and 127 use it too but report eParamRemoteNotOperational. In the last
    // row state 5 no longer matters because node 2 is the master.
    const Case cases[] = {
        {4, false, eParamDone, true},  {6, false, eParamDone, true},  {7, false, eParamDone, true},
        {1, false, eParamDone, false}, {2, false, eParamDone, false},
        {5, false, eParamRemoteNotOperational, false}, {0, false, eParamRemoteNotOperational, false},
        {127, false, eParamRemoteNotOperational, false},
        {5, true, eParamDone, true},   // the master's own objects are always served
    };
    CParameter* p = remote();
    // The node holds 1000 and the parameter 3, so the value read tells which of the two was used.
    ASSERT_EQ(eParamDone, writeAs<std::uint32_t>(p, 3, kAccessLevelInternal));  // local value 3
    for (const Case& c : cases) {
        fakeNetworkManager(1).states[2] = c.state;
        // Any number other than 2 would do for the rows in which the master is a different node.
        fakeNetworkManager(1).master.nodeId = c.masterItself ? 2 : 127;
        setRemoteObject(1, 2, 0x5000, 0, 1000);
        fakeFront(1).requests.clear();
        int result = 0;
        const std::uint32_t value = readAs<std::uint32_t>(p, 7, 1, &result);
        EXPECT_EQ(c.result, result) << "state " << int(c.state);
        EXPECT_EQ(c.transferred ? 1u : 0u, fakeFront(1).requests.size()) << "state " << int(c.state);
        // without a transfer the local value is read, also when refused
        EXPECT_EQ(c.transferred ? 1000u : 3u, value) << "state " << int(c.state);
        // A transferred read has overwritten the local value with 1000. The next row needs the 3
        // again, and level 9 puts it back without a transfer.
        if (c.transferred) {
            ASSERT_EQ(eParamDone, writeAs<std::uint32_t>(p, 3, kAccessLevelInternal));
        }
    }
}

TEST_F(ParameterRemote, TransferFailuresBecomeResultCodes) {
    struct Case {
        const char* what;
        bool refuse;
        int confirm;
        int result;
    };
    // Two kinds of time-out must not be mixed up: no confirmation within the wait gives
    // eParamRemoteTimeout, while a time-out reported by the protocol is counted among the other
    // failures as eParamFailure.
    const Case cases[] = {
        {"front busy: no slot", true, kSdoResultDone, eParamRemoteNotStarted},
        {"not confirmed in time", false, kSdoResultNotComplete, eParamRemoteTimeout},
        {"aborted by the node", false, kSdoResultAborted, eParamRemoteAborted},
        {"protocol time-out", false, kSdoResultTimedOut, eParamFailure},
        {"other failure", false, kSdoResultFailed, eParamFailure},
    };
    CParameter* p = remote();
    ASSERT_EQ(eParamDone, writeAs<std::uint32_t>(p, 3, kAccessLevelInternal));
    setRemoteObject(1, 2, 0x5000, 0, 1000);
    for (const Case& c : cases) {
        fakeFront(1).refuseRequests = c.refuse;
        fakeFront(1).confirmResult = c.confirm;
        int result = 0;
        // a failed read still gives the last known value
        EXPECT_EQ(3u, readAs<std::uint32_t>(p, 7, 1, &result)) << c.what;
        EXPECT_EQ(c.result, result) << c.what;
        // The handle is released on each failure path, also when no transfer could be started.
        EXPECT_EQ(-1, p->transferHandle) << c.what;
        // a failed write keeps the new value and runs no post-write observer
        calls_.clear();
        EXPECT_EQ(c.result, writeAs<std::uint32_t>(p, 4)) << c.what;
        // Read at level 9, so that the local value is seen and the failing transfer is not tried
        // again.
        EXPECT_EQ(4u, readAs<std::uint32_t>(p, kAccessLevelInternal)) << c.what;
        // Restores the 3 that the read of the next row expects.
        ASSERT_EQ(eParamDone, writeAs<std::uint32_t>(p, 3, kAccessLevelInternal));
    }
    // the handle is free again: the next transfer works
    fakeFront(1).refuseRequests = false;
    fakeFront(1).confirmResult = kSdoResultDone;
    EXPECT_EQ(1000u, readAs<std::uint32_t>(p));
}

TEST_F(ParameterRemote, WriteObserversSeeOnlyConfirmedTransfers) {
    CParameter* p = remote();
    ASSERT_EQ(0, CParameter_addPostWriteObserver(p, recorder("post", 0, 4), Recorder::callback));
    // The local value changes despite the abort, as the test before shows, but the observer is not
    // told of a value the node never confirmed.
    fakeFront(1).confirmResult = kSdoResultAborted;
    EXPECT_EQ(eParamRemoteAborted, writeAs<std::uint32_t>(p, 9));
    EXPECT_TRUE(calls_.empty());
    fakeFront(1).confirmResult = kSdoResultDone;
    EXPECT_EQ(eParamDone, writeAs<std::uint32_t>(p, 10));
    EXPECT_EQ(1u, calls_.size());
}

TEST_F(ParameterRemote, NoTransferAtLevel9OrForNetworkVariablesOrWhenSwitchedOff) {
    CParameter* p = remote();
    EXPECT_EQ(eParamDone, writeAs<std::uint32_t>(p, 9, kAccessLevelInternal));
    EXPECT_EQ(9u, readAs<std::uint32_t>(p, kAccessLevelInternal));
    // A switch of the manager, not of the parameter: mapping and mode stay as they are, and reads
    // and writes merely remain local.
    manager_.remoteAccessEnabled = 0;
    EXPECT_EQ(eParamDone, writeAs<std::uint32_t>(p, 10));
    EXPECT_EQ(10u, readAs<std::uint32_t>(p));
    // Covers both halves so far, level 9 and the switched-off access.
    EXPECT_TRUE(fakeFront(1).requests.empty());

    // Transfers have to be possible again, or the missing requests below would say nothing about
    // the mode.
    manager_.remoteAccessEnabled = 1;
    ParamDef def;
    def.index = 101;
    def.type = UINT32;
    def.mapping = "cop://1/2/A480/1/Unsigned16";
    def.remoteMode = eRemoteNetworkVariable;
    CParameter* variable = make(def);
    EXPECT_EQ(eParamDone, writeAs<std::uint32_t>(variable, 5));
    EXPECT_EQ(5u, readAs<std::uint32_t>(variable));
    EXPECT_TRUE(fakeFront(1).requests.empty());
}

TEST_F(ParameterRemote, NetworkVariableModeRegistersTheParameter) {
    // The definition alone registers the variable, so the returned parameter is not needed here.
    remote("cop://1/2/A480/1/Unsigned16", eRemoteNetworkVariable);
    ASSERT_EQ(1u, fakeFront(1).networkVariables.size());
    EXPECT_EQ(0xA480, fakeFront(1).networkVariables[0].index);
    EXPECT_EQ(1, fakeFront(1).networkVariables[0].subindex);
    // The front learns the index of the parameter, 100, beside that of the object.
    EXPECT_EQ(100, fakeFront(1).networkVariables[0].parameterIndex);

    // Any failure of the front is reported as 1; its own code 20 is not passed on.
    fakeFront(1).networkVariableResult = 20;
    CParameter* p = CParameter_Create(102, UINT32, 1);
    own(p);
    // The address is accepted by itself, since registering waits until the mode is set as well.
    ASSERT_EQ(0, CParameter_setRemoteAddress(p, "cop://1/2/9000/1/Unsigned16"));
    EXPECT_EQ(1, CParameter_setRemoteMode(p, eRemoteNetworkVariable));
    // without a mapping mode 1 is only stored
    CParameter* q = CParameter_Create(103, UINT32, 1);
    own(q);
    EXPECT_EQ(0, CParameter_setRemoteMode(q, eRemoteNetworkVariable));
}

TEST_F(ParameterRemote, MissingNetworkManagerOrMasterFailsTheTransfer) {
    CParameter* p = remote();
    // The manager is there but knows no master, so neither the node state nor the master's own
    // number can be judged.
    fakeNetworkManager(1).hasMaster = false;
    int result = 0;
    readAs<std::uint32_t>(p, 7, 1, &result);
    EXPECT_EQ(eParamFailure, result);
    // Now the manager itself is missing, with the same result. In both cases the access ends
    // before a request goes out.
    fakeNetworkManager(1).available = false;
    EXPECT_EQ(eParamFailure, writeAs<std::uint32_t>(p, 7));
    EXPECT_TRUE(fakeFront(1).requests.empty());
}

TEST_F(ParameterRemote, SyncWritesOrReadsEveryElementByMode) {
    struct Case {
        int mode;
        int result;
        std::size_t requests;
        int direction;
    };
    // Modes 0 and 1 have nothing to do at the sync and succeed. Mode 7 names no known mode:
    // setting it is accepted, and the sync is what answers with 1.
    const Case cases[] = {
        {eRemoteSdo, 0, 0, 0},
        {eRemoteNetworkVariable, 0, 0, 0},
        {eRemoteSdoSyncWrite, 0, 3, kSdoWrite},
        {eRemoteSdoSyncRead, 0, 3, kSdoRead},
        {7, 1, 0, 0},
    };
    std::uint16_t index = 500;
    for (const Case& c : cases) {
        ParamDef def;
        def.index = index++;
        def.type = UINT32;
        def.count = 3;
        def.maximum = "100000";
        def.mapping = "cop://1/2/7000/0/Unsigned32";
        CParameter* p = make(def);
        ASSERT_EQ(0, CParameter_setRemoteMode(p, c.mode));
        // The write row before the read row has left 5 in subindexes 1 to 3, so 2222 stands out in
        // element 2.
        setRemoteObject(1, 2, 0x7000, 2, 2222);
        // Counting starts here, so requests made during the definition would not be taken for
        // those of the sync.
        fakeFront(1).requests.clear();
        EXPECT_EQ(c.result, CParameter_syncRemote(p)) << c.mode;
        ASSERT_EQ(c.requests, fakeFront(1).requests.size()) << c.mode;
        for (std::size_t i = 0; i < c.requests; ++i) {
            EXPECT_EQ(c.direction, fakeFront(1).requests[i].direction);
            // Elements go in ascending order from 1: a count of 3 gives subindexes 1, 2, 3.
            EXPECT_EQ(i + 1, fakeFront(1).requests[i].subindex);
        }
        if (c.mode == eRemoteSdoSyncWrite) {
            EXPECT_EQ(5u, remoteObject(1, 2, 0x7000, 3));  // the default went out
        }
        if (c.mode == eRemoteSdoSyncRead) {
            // Level 9 reads what the sync has stored. A normal read would fetch the value itself
            // and hide a sync that did nothing.
            EXPECT_EQ(2222u, readAs<std::uint32_t>(p, kAccessLevelInternal, 2));
        }
    }
    CParameter* unmapped = make(ParamDef{});
    EXPECT_EQ(0, CParameter_syncRemote(unmapped));
}

TEST_F(ParameterRemote, SyncStopsAtTheFirstFailure) {
    CParameter* p = remote("cop://1/2/7000/0/Unsigned32", eRemoteSdoSyncRead, 3);
    fakeFront(1).confirmResult = kSdoResultAborted;
    // The code of the failed transfer is passed on unchanged, unlike the plain 1 for an unknown
    // mode or a failed binding.
    EXPECT_EQ(eParamRemoteAborted, CParameter_syncRemote(p));
    // Elements 2 and 3 are not tried.
    EXPECT_EQ(1u, fakeFront(1).requests.size());
}

// --- ctrl_platform -------------------------------------------------------------------

class ParameterRemotePlatform : public ParameterRemote {
protected:
    void SetUp() override {
        ParameterRemote::SetUp();
        // Chosen before a test makes its first parameter, because it decides whether a definition
        // fetches the front at once or leaves that to the sync.
        CParameter_selectPlatformVariant(1);
    }
};

TEST_F(ParameterRemotePlatform, BindsAtTheSyncOnItsOwnLine) {
    CParameter* p = remote("cop://2/2/5000/0/Unsigned32");
    EXPECT_TRUE(fakeCANopen().lineRequests.empty());  // the front is not fetched yet
    // Until the binding, the parameter keeps just the line number from the text.
    EXPECT_EQ(2, p->canLine);
    setRemoteObject(2, 2, 0x5000, 0, 77);
    // unbound: the local value, no transfer
    EXPECT_EQ(5u, readAs<std::uint32_t>(p));
    EXPECT_TRUE(fakeFront(2).requests.empty());
    // In mode eRemoteSdo the sync does no more than bind; the single request counted below belongs
    // to the read after it.
    EXPECT_EQ(0, CParameter_syncRemote(p));
    EXPECT_EQ(std::vector<int>{2}, fakeCANopen().lineRequests);
    EXPECT_EQ(1, p->bound);
    // bound: transfers use the front and network manager of line 2
    EXPECT_EQ(77u, readAs<std::uint32_t>(p));
    EXPECT_EQ(1u, fakeFront(2).requests.size());
    EXPECT_TRUE(fakeFront(1).requests.empty());
    fakeNetworkManager(2).states[2] = 5;
    int result = 0;
    readAs<std::uint32_t>(p, 7, 1, &result);
    EXPECT_EQ(eParamRemoteNotOperational, result);
}

TEST_F(ParameterRemotePlatform, NetworkVariableIsRegisteredAtTheSync) {
    CParameter* p = remote("cop://1/2/A4C0/2/Unsigned16", eRemoteNetworkVariable);
    EXPECT_TRUE(fakeFront(1).networkVariables.empty());
    // The mode was stored at the definition; fetching the front and registering the variable both
    // happen here.
    EXPECT_EQ(0, CParameter_syncRemote(p));
    ASSERT_EQ(1u, fakeFront(1).networkVariables.size());
    EXPECT_EQ(0xA4C0, fakeFront(1).networkVariables[0].index);
}

TEST_F(ParameterRemotePlatform, FailedBindingGivesOne) {
    CParameter* p = remote("cop://1/2/A4C0/2/Unsigned16", eRemoteNetworkVariable);
    fakeFront(1).networkVariableResult = 20;
    EXPECT_EQ(1, CParameter_syncRemote(p));
    // A failed binding leaves the parameter unbound, so the next sync tries again from the start
    // and this time fails for want of a front.
    EXPECT_EQ(0, p->bound);
    fakeFront(1).available = false;
    EXPECT_EQ(1, CParameter_syncRemote(p));
    // a line without front is accepted at definition time here
    EXPECT_NE(nullptr, remote("cop://1/9/5000/0/Unsigned32"));
}

TEST_F(ParameterRemotePlatform, LogFlagsSelectKinds) {
    struct Case {
        int kind;
        std::uint16_t bit;
    };
    // One bit for each kind, in the order 0x01, 0x02, 0x04, 0x08, 0x10.
    const Case cases[] = {
        {eConfigurationParameter, 0x01}, {eSetPoint, 0x02}, {eResult, 0x04}, {eDiagnostic, 0x08}, {eCommand, 0x10},
    };
    std::uint16_t index = 600;
    for (const Case& c : cases) {
        ParamDef def;
        def.index = index++;
        def.kind = c.kind;
        def.type = UINT32;  // never selected by type in ctrl_generator
        CParameter* p = make(def);
        manager_.logActivationFlags = c.bit;
        // 0 means selected for the log, 1 means not selected.
        EXPECT_EQ(0, CParameter_checkLogSelection(p)) << c.kind;
        // A write to a selected parameter reports eParamChanged in place of eParamDone, so callers
        // must count both as success.
        EXPECT_EQ(eParamChanged, writeAs<std::uint32_t>(p, 9)) << c.kind;
        // Sets each bit but the kind's own: for 0x02 that is 0xFFFD. No other bit may select it.
        // The cast is needed because ~ works on an int.
        manager_.logActivationFlags = static_cast<std::uint16_t>(~c.bit);
        EXPECT_EQ(1, CParameter_checkLogSelection(p)) << c.kind;
    }
    ParamDef fresh;
    fresh.index = index++;
    fresh.kind = eNewParameter;
    CParameter* p = make(fresh);
    // This kind has no bit, so not even all sixteen set will select it.
    manager_.logActivationFlags = 0xFFFF;
    EXPECT_EQ(1, CParameter_checkLogSelection(p));
}

}  // namespace
