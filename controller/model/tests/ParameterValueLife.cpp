// The life of a parameter value: first initialisation (segment, linked
// parameter, default), arrays, change detection with observers and the
// change log, storage, and the reset commands.

#include "ParameterTestSupport.h"

namespace {

using ParameterValue = ParameterTest;

// Gives the bytes in the order of the machine's memory, as observers and segment records see them.
// On a little-endian machine 300 = 0x012C becomes 2C 01.
std::vector<std::uint8_t> bytesOf(std::uint16_t value) {
    std::vector<std::uint8_t> bytes(2);
    std::memcpy(bytes.data(), &value, 2);
    return bytes;
}

// --- observers and changes --------------------------------------------------------

TEST_F(ParameterValue, WriteObserversRunInOrderAroundAChange) {
    CParameter* p = make(ParamDef{});
    ASSERT_EQ(0, CParameter_addPreWriteObserver(p, recorder("pre1"), Recorder::callback));
    ASSERT_EQ(0, CParameter_addPreWriteObserver(p, recorder("pre2"), Recorder::callback));
    ASSERT_EQ(0, CParameter_addPostWriteObserver(p, recorder("post1"), Recorder::callback));
    ASSERT_EQ(0, CParameter_addPostWriteObserver(p, recorder("post2"), Recorder::callback));
    // Level 4, subindex 1 and interface 2 all differ, so arguments passed on in the wrong order
    // would show in the checks below.
    EXPECT_EQ(eParamDone, writeAs<std::uint16_t>(p, 9, 4, 1, 2));
    EXPECT_EQ((std::vector<std::string>{"pre1", "pre2", "post1", "post2"}), observerNames());
    for (const ObserverCall& call : calls_) {
        EXPECT_EQ(100, call.index);
        EXPECT_EQ(1, call.subindex);
        EXPECT_EQ(bytesOf(9), call.value);  // the new element
        EXPECT_EQ(4, call.level);
        EXPECT_EQ(2, call.interfaceId);
    }
}

// The first observer refuses with 17. That code becomes the result of the write, the second
// pre-write observer and the post-write observer are not called, and the value stays 5.
TEST_F(ParameterValue, PreWriteVetoKeepsTheOldValue) {
    CParameter* p = make(ParamDef{});
    ASSERT_EQ(0, CParameter_addPreWriteObserver(p, recorder("veto", 17), Recorder::callback));
    ASSERT_EQ(0, CParameter_addPreWriteObserver(p, recorder("pre2"), Recorder::callback));
    ASSERT_EQ(0, CParameter_addPostWriteObserver(p, recorder("post"), Recorder::callback));
    FakeStorageSegment segment;
    // The parameter has no value yet, so its initialisation still stores the default 5 here, while
    // the refused 9 must not arrive.
    CParameter_setSegment(p, segment.segment());
    EXPECT_EQ(17, writeAs<std::uint16_t>(p, 9));
    EXPECT_EQ(std::vector<std::string>{"veto"}, observerNames());
    EXPECT_EQ(5, readAs<std::uint16_t>(p));
    EXPECT_TRUE(segment.recordOf(100).size() == 2u && segment.recordOf(100) == bytesOf(5));  // from the first read
}

// A post-write observer comes too late to prevent the change. Its 99 is returned and ends the
// round of observers, but the next read gives 9.
TEST_F(ParameterValue, PostWriteResultIsReportedButTheValueStays) {
    CParameter* p = make(ParamDef{});
    ASSERT_EQ(0, CParameter_addPostWriteObserver(p, recorder("fails", 99), Recorder::callback));
    ASSERT_EQ(0, CParameter_addPostWriteObserver(p, recorder("never"), Recorder::callback));
    EXPECT_EQ(99, writeAs<std::uint16_t>(p, 9));
    EXPECT_EQ(std::vector<std::string>{"fails"}, observerNames());
    EXPECT_EQ(9, readAs<std::uint16_t>(p));
}

TEST_F(ParameterValue, UnchangedValueCallsNoPostObserverUnlessAlwaysNotify) {
    struct Case {
        int alwaysNotify;
        std::uint16_t logFlags;
        int firstResult;
        int secondResult;
        std::size_t postCalls;
    };
    // Each row writes 9 twice over the default 5, so the first write is a change and the second is
    // not. eParamChanged is expected when the type is selected for the log and the write counts as
    // a change; alwaysNotify makes the second one count too, for the log as well as for the
    // observers.
    const Case cases[] = {
        {0, 0x00, eParamDone, eParamDone, 1},
        {0, 0x10, eParamChanged, eParamDone, 1},   // UINT16 selected by bit 0x10
        {0, 0x0F, eParamDone, eParamDone, 1},      // other types selected
        {1, 0x00, eParamDone, eParamDone, 2},
        {1, 0x10, eParamChanged, eParamChanged, 2},
    };
    // Every case gets a fresh index and so a fresh parameter that still has its default.
    std::uint16_t index = 200;
    for (const Case& c : cases) {
        ParamDef def;
        def.index = index++;
        def.alwaysNotify = c.alwaysNotify;
        CParameter* p = make(def);
        manager_.logActivationFlags = c.logFlags;
        // The fixture's log is shared by all cases, so the calls of the former one have to go.
        calls_.clear();
        ASSERT_EQ(0, CParameter_addPreWriteObserver(p, recorder("pre"), Recorder::callback));
        ASSERT_EQ(0, CParameter_addPostWriteObserver(p, recorder("post"), Recorder::callback));
        EXPECT_EQ(c.firstResult, writeAs<std::uint16_t>(p, 9)) << def.index;
        EXPECT_EQ(c.secondResult, writeAs<std::uint16_t>(p, 9)) << def.index;
        std::size_t post = 0, pre = 0;
        for (const ObserverCall& call : calls_) {
            (call.observer == "post" ? post : pre)++;
        }
        EXPECT_EQ(c.postCalls, post) << def.index;
        EXPECT_EQ(2u, pre) << def.index;  // pre-write observers run before the change test
    }
}

TEST_F(ParameterValue, LogFlagsSelectDataTypes) {
    struct Case {
        int type;
        std::uint16_t bit;
    };
    // One bit per type. CParameter_checkLogSelection answers 0 for a selected type and 1 for one
    // that is not.
    const Case cases[] = {{SINT8, 0x01}, {SINT16, 0x02}, {SINT32, 0x04}, {UINT8, 0x08}, {UINT16, 0x10}};
    std::uint16_t index = 300;
    for (const Case& c : cases) {
        ParamDef def;
        def.index = index++;
        def.type = c.type;
        // The usual maximum of 1000 does not fit SINT8, which ends at 127.
        def.maximum = "100";
        CParameter* p = make(def);
        manager_.logActivationFlags = c.bit;
        EXPECT_EQ(0, CParameter_checkLogSelection(p)) << c.type;
        // Every bit except the type's own: for UINT8 that is 0xFFF7. None of the others may select
        // it.
        manager_.logActivationFlags = static_cast<std::uint16_t>(0xFFFF & ~c.bit);
        EXPECT_EQ(1, CParameter_checkLogSelection(p)) << c.type;
    }
    // These types have no bit of their own, so they stay unselected even with all 16 bits set.
    for (int type : {IND, UINT32, FLOAT32, FLOAT64, FILE_SIZE, TIME96, VECTOR}) {
        ParamDef def;
        def.index = index++;
        def.type = type;
        // The same literal cannot serve all types, as a VECTOR takes text. The limits set here are
        // ignored by make() for IND, TIME96 and VECTOR.
        def.defaultValue = type == VECTOR ? "x" : "0";
        def.minimum = "0";
        def.maximum = "1";
        CParameter* p = make(def);
        manager_.logActivationFlags = 0xFFFF;
        EXPECT_EQ(1, CParameter_checkLogSelection(p)) << type;
    }
}

// The pre-write observer would refuse with 17. That the write still goes through shows that it was
// not asked at all, while the log result and the segment record are the same as for an ordinary
// write.
TEST_F(ParameterValue, Level9StoresAndLogsButCallsNoObserver) {
    CParameter* p = make(ParamDef{});
    FakeStorageSegment segment;
    CParameter_setSegment(p, segment.segment());
    // Selects UINT16, so the change is reported as eParamChanged.
    manager_.logActivationFlags = 0x10;
    ASSERT_EQ(0, CParameter_addPreWriteObserver(p, recorder("pre", 17), Recorder::callback));
    ASSERT_EQ(0, CParameter_addPostWriteObserver(p, recorder("post"), Recorder::callback));
    EXPECT_EQ(eParamChanged, writeAs<std::uint16_t>(p, 9, kAccessLevelInternal));
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(bytesOf(9), segment.recordOf(100));
}

TEST_F(ParameterValue, PostWriteObserverMayWriteItsOwnParameterAtLevel9) {
    // as a command parameter does: the command runs, then resets itself
    CParameter* p = make(ParamDef{});
    Recorder* command = recorder("command");
    // Runs inside the outer write, after 9 has been taken over. The inner write must neither block
    // nor call this observer again, which would go round without end. Level 9 sees to that, so one
    // call is logged and the value ends at 0.
    command->action = [p](void*) { EXPECT_EQ(0, writeAs<std::uint16_t>(p, 0, kAccessLevelInternal)); };
    ASSERT_EQ(0, CParameter_addPostWriteObserver(p, command, Recorder::callback));
    EXPECT_EQ(eParamDone, writeAs<std::uint16_t>(p, 9));
    EXPECT_EQ(0, readAs<std::uint16_t>(p));
    EXPECT_EQ(1u, calls_.size());
}

TEST_F(ParameterValue, ObserverRegistrationRefusesNulls) {
    CParameter* p = make(ParamDef{});
    Recorder* r = recorder("r");
    for (auto add : {CParameter_addPreReadObserver, CParameter_addPostReadObserver, CParameter_addPreWriteObserver,
                     CParameter_addPostWriteObserver}) {
        // A missing context, a missing callback and a failed allocation each give 1 and must leave
        // nothing registered. The write and read at the end would otherwise reach the recorder.
        EXPECT_EQ(1, add(p, nullptr, Recorder::callback));
        EXPECT_EQ(1, add(p, r, nullptr));
        frameworkTestFailAllocations(1);
        EXPECT_EQ(1, add(p, r, Recorder::callback));
        // Ends the failing of allocations before the next round, which needs them to work.
        frameworkTestFailAllocations(0);
    }
    EXPECT_EQ(eParamDone, writeAs<std::uint16_t>(p, 9));
    EXPECT_EQ(9, readAs<std::uint16_t>(p));
    EXPECT_TRUE(calls_.empty());
}

// --- initialisation -----------------------------------------------------------------

TEST_F(ParameterValue, FirstReadTakesSegmentThenLinkedThenDefault) {
    ParamDef linked;
    linked.index = 2;
    linked.defaultValue = "222";
    make(linked);

    FakeStorageSegment segment;
    segment.put(10, UINT16, bytesOf(111));
    // Parameter 10 has both a record (111) and a link (222), and the record wins. Parameter 11 has
    // no record, so the link gives 222. Parameter 12 has neither a record nor a parameter at the
    // other end of its link, so its default 5 remains.
    ParamDef fromSegment;
    fromSegment.index = 10;
    fromSegment.linked = 2;
    fromSegment.segment = segment.segment();
    // Copies the link and the segment. Only the index differs, and the segment has no record for
    // 11.
    ParamDef fromLinked = fromSegment;
    fromLinked.index = 11;
    ParamDef fromDefault;
    fromDefault.index = 12;
    fromDefault.segment = segment.segment();
    fromDefault.linked = 99;  // no such parameter
    CParameter* a = make(fromSegment);
    CParameter* b = make(fromLinked);
    CParameter* c = make(fromDefault);
    // make() does not fetch the value. The first read does, and that is when the source is chosen.
    EXPECT_EQ(111, readAs<std::uint16_t>(a));
    EXPECT_EQ(222, readAs<std::uint16_t>(b));
    EXPECT_EQ(5, readAs<std::uint16_t>(c));
    // the initial value goes to the segment
    EXPECT_EQ(bytesOf(222), segment.recordOf(11));
    EXPECT_EQ(bytesOf(5), segment.recordOf(12));
    EXPECT_EQ(0, CParameter_isUninitialised(a));
}

// Only a value that the next start derives again the same way (the record's
// own, or the default where there is no record) may wait for the segment's
// next flush; a value from another parameter and a later initialisation that
// changes the value are stored at once, or a kill would lose them.
TEST_F(ParameterValue, OnlyAFirstValueThatANewStartDerivesAgainWaitsForTheNextFlush) {
    ParamDef linked;
    linked.index = 2;
    linked.defaultValue = "222";
    make(linked);
    struct Case {
        const char* name;
        bool record;              // the segment holds 111 for the parameter
        std::uint16_t linkedTo;   // 0: none, 99: no such parameter
        bool changedThenReset;    // written 9, then initialised from the default
        std::uint16_t value;
        bool waits;
    };
    // In the last row the segment holds 111, the write makes it 9 and the initialisation from the
    // default makes it 5. If that 5 waited for a flush and the process were killed, the next start
    // would find an older record and not arrive at 5. In the first two rows a new start reaches
    // the same value by itself.
    const Case cases[] = {
        {"the segment's own record", true, 2, false, 111, true},
        {"the default, no record", false, 99, false, 5, true},
        {"a linked parameter's value", false, 2, false, 222, false},
        {"the default after a change", false, 0, true, 5, false},
        {"the default over a record", true, 0, true, 5, false},
    };
    std::uint16_t index = 10;
    for (const Case& c : cases) {
        // A segment for each case, so no record or pending flush is carried over.
        FakeStorageSegment segment;
        if (c.record) {
            segment.put(index, UINT16, bytesOf(111));
        }
        ParamDef def;
        def.index = index++;
        def.linked = c.linkedTo;
        def.segment = segment.segment();
        CParameter* p = make(def);
        if (c.changedThenReset) {
            ASSERT_EQ(eParamDone, writeAs<std::uint16_t>(p, 9)) << c.name;
            // Clears what the making and the write left pending, so the check below sees only what
            // the initialisation adds.
            segment.unflushed.clear();
            ASSERT_EQ(0, CParameter_initValue(p, kInitFromDefault)) << c.name;
        }
        EXPECT_EQ(c.value, readAs<std::uint16_t>(p)) << c.name;
        EXPECT_EQ(bytesOf(c.value), segment.recordOf(def.index)) << c.name;
        EXPECT_EQ(c.waits, !segment.unflushed.empty()) << c.name;
    }
}

// The record is a UINT32 and the parameter a UINT16. The read passes over the record and takes the
// default, and the write cannot replace a record of another type.
TEST_F(ParameterValue, SegmentRecordOfAnotherTypeIsIgnored) {
    FakeStorageSegment segment;
    segment.put(10, UINT32, {1, 2, 3, 4});
    ParamDef def;
    def.index = 10;
    def.segment = segment.segment();
    CParameter* p = make(def);
    EXPECT_EQ(5, readAs<std::uint16_t>(p));
    EXPECT_EQ(eParamSegmentTypeClash, writeAs<std::uint16_t>(p, 6));
    EXPECT_EQ(6, readAs<std::uint16_t>(p));  // the value stays changed, the failure is reported
}

// The record has the right type but 40 bytes, while two UINT16 elements take 4. It is dropped
// whole: taking its first 4 bytes would give 0x7777 for both elements, and copying all of it would
// run past the value.
TEST_F(ParameterValue, OversizedSegmentRecordIsNotCopied) {
    FakeStorageSegment segment;
    segment.put(10, UINT16, std::vector<std::uint8_t>(40, 0x77));  // stored by an array of 20
    ParamDef def;
    def.index = 10;
    def.count = 2;
    def.segment = segment.segment();
    CParameter* p = make(def);
    // The level comes before the subindex, so 7 is the level and the last argument is the element.
    EXPECT_EQ(5, readAs<std::uint16_t>(p, 7, 1));
    EXPECT_EQ(5, readAs<std::uint16_t>(p, 7, 2));
}

TEST_F(ParameterValue, LinkedArrayCopiesEveryElement) {
    ParamDef source;
    source.index = 2;
    source.count = 3;
    CParameter* s = make(source);
    ASSERT_EQ(0, writeAs<std::uint16_t>(s, 7, 7, 1));
    ASSERT_EQ(0, writeAs<std::uint16_t>(s, 8, 7, 2));
    ASSERT_EQ(0, writeAs<std::uint16_t>(s, 9, 7, 3));
    ParamDef def;
    def.index = 3;
    def.count = 3;
    def.linked = 2;
    CParameter* p = make(def);
    // Element 2 is read first on purpose. Whichever element is asked for, the first access must
    // copy the whole array, so 1 and 3 are right afterwards too.
    EXPECT_EQ(8, readAs<std::uint16_t>(p, 7, 2));
    EXPECT_EQ(9, readAs<std::uint16_t>(p, 7, 3));
    EXPECT_EQ(7, readAs<std::uint16_t>(p, 7, 1));
}

TEST_F(ParameterValue, LinkCyclesEndInTheDefault) {
    ParamDef a;
    a.index = 40;
    a.linked = 41;
    a.defaultValue = "40";
    ParamDef b;
    b.index = 41;
    b.linked = 40;
    b.defaultValue = "41";
    // A link to itself is the shortest cycle and must end the same way.
    ParamDef self;
    self.index = 42;
    self.linked = 42;
    self.defaultValue = "42";
    CParameter* pa = make(a);
    CParameter* pb = make(b);
    CParameter* ps = make(self);
    // the chain 40 -> 41 -> 40 ... is cut after a few links; the innermost
    // 40 takes its default and passes it back along the chain
    EXPECT_EQ(40, readAs<std::uint16_t>(pa));
    // Parameter 41 got its value while the chain for 40 was resolved, so it holds 40 and not its
    // own default 41. Reading 41 first could give another outcome, so the order of these reads
    // matters.
    EXPECT_EQ(40, readAs<std::uint16_t>(pb));
    EXPECT_EQ(42, readAs<std::uint16_t>(ps));
}

// The write comes before any read, so the array has to be initialised first and the new element
// put in after that. Otherwise elements 1, 2 and 4 would not hold the default 7.
TEST_F(ParameterValue, FirstWriteToOneElementGivesTheOthersTheirDefault) {
    ParamDef def;
    def.count = 4;
    def.defaultValue = "7";
    CParameter* p = make(def);
    EXPECT_EQ(eParamDone, writeAs<std::uint16_t>(p, 99, 7, 3));
    EXPECT_EQ(7, readAs<std::uint16_t>(p, 7, 1));
    EXPECT_EQ(7, readAs<std::uint16_t>(p, 7, 2));
    EXPECT_EQ(99, readAs<std::uint16_t>(p, 7, 3));
    EXPECT_EQ(7, readAs<std::uint16_t>(p, 7, 4));
}

// Writing a single element stores the whole array as one record of 20 x 2 = 40 bytes. Element 20
// lies at offset (20 - 1) x 2 = 38, the last two bytes.
TEST_F(ParameterValue, ArraySegmentRecordHoldsAllElements) {
    FakeStorageSegment segment;
    ParamDef def;
    def.count = 20;
    def.segment = segment.segment();
    CParameter* p = make(def);
    ASSERT_EQ(eParamDone, writeAs<std::uint16_t>(p, 300, 7, 20));
    std::vector<std::uint8_t> record = segment.recordOf(100);
    ASSERT_EQ(40u, record.size());
    EXPECT_EQ(bytesOf(5), std::vector<std::uint8_t>(record.begin(), record.begin() + 2));
    EXPECT_EQ(bytesOf(300), std::vector<std::uint8_t>(record.end() - 2, record.end()));
}

TEST_F(ParameterValue, SegmentFailureIsReportedAndTheValueStays) {
    FakeStorageSegment segment;
    ParamDef def;
    def.segment = segment.segment();
    CParameter* p = make(def);
    ASSERT_EQ(0, CParameter_addPostWriteObserver(p, recorder("post"), Recorder::callback));
    // Initialises the parameter while the segment still works, so the failure set up next concerns
    // the write alone.
    EXPECT_EQ(5, readAs<std::uint16_t>(p));
    segment.writeResult = 1;  // e.g. a flush deferred during a power failure
    EXPECT_EQ(eParamFailure, writeAs<std::uint16_t>(p, 6));
    EXPECT_EQ(6, readAs<std::uint16_t>(p));
    // A failed store ends the write before the post-write observers, although the value has
    // already changed.
    EXPECT_TRUE(calls_.empty());
}

TEST_F(ParameterValue, ScalarWithoutAnySourceReadsBadRequest) {
    CParameter* p = CParameter_Create(50, UINT8, 1);
    // Built by hand because make() always sets a default. own() hands it to TearDown, and it is
    // not entered in the fake manager.
    own(p);
    ASSERT_EQ(0, CParameter_setAttributes(p, "NoDefault", 3, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1));
    const std::uint8_t low = 0, high = 9;
    CParameter_addLimit(p, &low, 1);
    CParameter_addLimit(p, &high, 1);
    // No segment, no link and no default: the initialisation gives 1 and the parameter stays
    // uninitialised instead of passing off zero as a value.
    EXPECT_EQ(1, CParameter_initValue(p, kInitFromAll));
    EXPECT_EQ(1, CParameter_isUninitialised(p));
}

// --- reset ---------------------------------------------------------------------------

TEST_F(ParameterValue, ResetCommandsByKindAndWriteLevel) {
    struct Case {
        int kind;
        AccessLevel writeLevel;
        int command;
        int result;
        std::uint16_t after;  // value after the reset (the default is 5, the linked 222)
    };
    // Command 3 is for configuration parameters up to write level 3 and command 4 for set points
    // up to level 2. One level higher is refused with 1 and keeps the value. Results and commands
    // are left alone as well, but that counts as success, so 0 does not mean that the value was
    // reset.
    const Case cases[] = {
        {eSetPoint, 1, 1, 0, 5},                 // default only
        {eSetPoint, 1, 2, 0, 222},               // linked first
        {eConfigurationParameter, 3, 3, 0, 222},
        {eConfigurationParameter, 4, 3, 1, 9},
        {eSetPoint, 2, 4, 0, 222},
        {eSetPoint, 3, 4, 1, 9},
        {eResult, 1, 1, 0, 9},                   // other kinds are left alone
        {eCommand, 1, 2, 0, 9},
        {eSetPoint, 1, 0, 1, 9},                 // no such command
        {eSetPoint, 1, 5, 1, 9},
    };
    ParamDef linked;
    linked.index = 2;
    linked.defaultValue = "222";
    make(linked);
    std::uint16_t index = 400;
    for (const Case& c : cases) {
        ParamDef def;
        def.index = index++;
        def.kind = c.kind;
        def.writeLevel = c.writeLevel;
        def.linked = 2;
        CParameter* p = make(def);
        // 9 differs from both the default 5 and the linked 222, so the value after the reset tells
        // which source was used, or that none was.
        ASSERT_EQ(0, writeAs<std::uint16_t>(p, 9));
        EXPECT_EQ(c.result, CParameter_reset(p, c.command)) << def.index;
        EXPECT_EQ(c.after, readAs<std::uint16_t>(p)) << def.index;
    }
}

TEST_F(ParameterValue, ResetTellsThePostWriteObserversOfEachElement) {
    ParamDef def;
    def.count = 3;
    CParameter* p = make(def);
    ASSERT_EQ(0, writeAs<std::uint16_t>(p, 9, 7, 2));
    // Registered after the write, so the log holds only the calls of the reset.
    ASSERT_EQ(0, CParameter_addPostWriteObserver(p, recorder("post"), Recorder::callback));
    EXPECT_EQ(0, CParameter_reset(p, 1));
    // Elements 1 and 3 already had the default, yet they are reported too: a reset notifies once
    // for each element, whether it changed or not.
    ASSERT_EQ(3u, calls_.size());
    for (std::size_t i = 0; i < calls_.size(); ++i) {
        // Subindexes count from 1, the positions in the log from 0.
        EXPECT_EQ(i + 1, calls_[i].subindex);
        EXPECT_EQ(kAccessLevelApplication, calls_[i].level);
        EXPECT_EQ(0, calls_[i].interfaceId);
        EXPECT_EQ(bytesOf(5), calls_[i].value);
    }
}

}  // namespace
