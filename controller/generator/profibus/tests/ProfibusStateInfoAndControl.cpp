// The master's state information into the control mode (5102), 5123 and
// the PI set point; the state answer and 5124/5125; the acknowledge; the
// entry into operation; control only while no other interface holds it;
// and the control-word lock shared by every writer of 5102.

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "ProfibusApplicationFixture.h"
#include "base/ErrorNumbers.h"
#include "generator/GeneratorEvents.h"
#include "generator/QR77ControlModeLock.h"
#include "model/CParameterManager.h"

namespace {

using namespace pbapp;

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class ProfibusStateInfoTest : public ProfibusApplicationFixture {};

TEST_F(ProfibusStateInfoTest, CreationRegistersTheInterfaceAndReportsReady) {
    start();
    EXPECT_EQ(fakeApplicationServices().registeredName, "profibusDP_WOLK3");
    EXPECT_EQ(fakeApplicationServices().registeredVariant, 1);
    EXPECT_EQ(u8Of(5114), 9);  // the id given
    EXPECT_EQ(statusSeen, 1);
    EXPECT_EQ(app->creationResult, 1);
    EXPECT_EQ(app->softwareVersion.load(), 0x0B080300u);
}

// Sets the scene by hand because the order matters: the reset empties the parameter map, so the
// failure on 5114 must be set after it and before the create call. Creation still returns an
// object, but without a process data table, and status 2 is reported. Each request below must then
// get an answer that does not need the table.
TEST_F(ProfibusStateInfoTest, FailedCreationReportsTwoAndRequestsStillAnswer) {
    fakeServicesReset(1);
    fakeApplicationServicesReset();
    fakeFail(5114, 4);
    app = CQR77ProfibusApplication_Create(nullptr);
    ASSERT_NE(app, nullptr);
    CQR77ProfibusApplication_registerCallback(app, this, storeStatus);
    CQR77ProfibusApplication_startBehavior(app);
    EXPECT_EQ(statusSeen, 2);
    EXPECT_EQ(app->itsCQR77ProcessDataTable, nullptr);
    // requests that need the missing table or handlers touch nothing
    Record mdf = transact(request(3, withItems({1, 0, 0, 0, 2, 0, 5}, {{4, 100}})));
    EXPECT_EQ(mdf[kData + 5], 0);
    Record values = transact(request(7, {1, 0, 0, 0, 0}));
    EXPECT_EQ(values[kLength], 0);
    transact(request(9, withItems({2, 0, 0, 0, 0xFF}, {{4, 77}})));
    Record readBack = transact(request(9, withItems({1, 0, 0, 0, 0xFF}, {{4, 0}})));
    EXPECT_EQ(readLe32(readBack, 6), 0u);
    Record end = transact(request(3, {1, 0, 0, 0, 0xFF, 0, 0}));
    EXPECT_EQ(end[kData + 4], 0xFF);
    // No expectation follows: the entry into operation passes here if it returns although there is
    // no table to push factors to.
    fakeSetU8(5110, 3);
    std::uint8_t three = 3;
    CQR77ProfibusApplication_callback_ParameterCatalog(app, 5110, 1, &three, 7, 0);
}

struct StateRow {
    std::uint8_t state;
    std::uint16_t before;  // 5102 before
    std::uint16_t after;   // 5102 after
};

// State bit 0 reaches bit 11 (0x0800), bit 1 reaches bit 8 (0x0100), and bit 2 (0x0004) is set
// only when both are there. Bits outside these are kept: with state 0x03, 0x0221 becomes 0x0221 |
// 0x0904 = 0x0B25. The upper half of the state byte has no effect on 5123, which takes the low
// four bits.
TEST_F(ProfibusStateInfoTest, OperatingStateBitsReachTheControlMode) {
    const StateRow rows[] = {
        {0x13, 0x0000, 0x0904},  // standby, interlock, RF on
        {0x12, 0x0904, 0x0100},  // interlock only
        {0x11, 0x0000, 0x0800},
        {0x14, 0x0904, 0x0000},  // state bit 2 does not reach bit 2
        {0x03, 0x0221, 0x0B25},  // other bits kept
    };
    for (const StateRow& row : rows) {
        SCOPED_TRACE(row.state);
        start();
        fakeSetU16(5102, row.before);
        // Flipping bit 3 gives a state that differs from the row's, for example 0x13 becomes 0x1B,
        // so the row's own state arrives as a change. It may already alter 5102, which is why the
        // start value is set again before the call under test.
        stateInfo(static_cast<std::uint8_t>(row.state ^ 0x08));  // another state first
        fakeSetU16(5102, row.before);
        stateInfo(row.state);
        EXPECT_EQ(u16Of(5102), row.after);
        EXPECT_EQ(u8Of(5123), row.state & 0x0F);
        TearDown();
        // Each row starts a new application. The framework runs TearDown once more after the body,
        // so the pointer is cleared to keep that run from finding the old one.
        app = nullptr;
    }
}

// The answer is built from the status word 5105: 0x0004 gives bits 2 and 3 (0x0C), 0x0800 gives
// bit 0 and 0x0100 gives bit 1, so 0x0904 gives 0x0F. 5124 holds the same value and 5125 its
// complement in four bits, for example 0x0C and 0x03.
TEST_F(ProfibusStateInfoTest, StateAnswerMirrorsTheStatusWord) {
    struct Row {
        std::uint16_t status;
        std::uint8_t gen;
        std::uint8_t shutOff;
    };
    const Row rows[] = {{0x0004, 0x0C, 0x03}, {0x0904, 0x0F, 0x00}, {0x0000, 0x00, 0x0F}, {0x0800, 0x01, 0x0E},
                        {0x0100, 0x02, 0x0D}};
    start();
    for (const Row& row : rows) {
        fakeSetU16(5105, row.status);
        EXPECT_EQ(stateInfo(0), row.gen);
        EXPECT_EQ(u8Of(5124), row.gen);
        EXPECT_EQ(u8Of(5125), row.shutOff);
    }
}

// Bits 15 and 0 frame the word and must be equal; they are then removed from the value. 0xFFFF is
// taken as 0x7FFE and 0x8001 as 0, while 0x8000 and 0x0001 are ignored.
TEST_F(ProfibusStateInfoTest, SetPointWordTakenOnlyWithEqualEndBits) {
    struct Row {
        std::uint16_t word;
        int taken;  // -1: ignored
    };
    const Row rows[] = {{0x8001, 0x0000}, {0x0102, 0x0102}, {0x8000, -1}, {0x0001, -1}, {0xFFFF, 0x7FFE}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word);
        start();
        fakeSetU16(5100, 0x5555);
        // Parameter and member both start at 0x5555, a value no row yields, so an ignored word
        // shows as an unchanged 5100.
        app->nominalValuePI = 0x5555;
        stateInfo(0, row.word);
        EXPECT_EQ(u16Of(5100), row.taken < 0 ? 0x5555 : row.taken);
        TearDown();
        app = nullptr;
    }
}

TEST_F(ProfibusStateInfoTest, SafeModeChangesOnly5123AndTheFirstStateAfterItRecomputes) {
    start();
    stateInfo(0x00);
    fakeClearRecords();
    // While this flag is set, the state still reaches 5123 but neither 5102 nor 5100 is written.
    fakeApplicationServices().writeProtectFlags.store(0x02);
    stateInfo(0x13, 0x0200);
    EXPECT_EQ(u8Of(5123), 3);
    EXPECT_EQ(writesOf(5102), 0);
    EXPECT_EQ(writesOf(5100), 0);
    fakeApplicationServices().writeProtectFlags.store(0);
    // The state equals the one sent in safe mode, yet 5102 must now be computed; treating it as
    // unchanged would leave the control mode without the master's bits. The set point 0x8000 has
    // unequal end bits, so it plays no part.
    stateInfo(0x13, 0x8000);  // the same state
    EXPECT_EQ(u16Of(5102), 0x0904);
}

// The application has interface id 9. Any other holder, here 4, blocks its writes to the control
// mode and the set points, while 5123 still follows the master. Id 9 itself or 255 lets control
// through.
TEST_F(ProfibusStateInfoTest, AnotherInterfaceInControlIgnoresTheMastersControlAndFlagsIt) {
    start();
    fakeApplicationServices().controllingInterface.store(4);  // a service PC
    stateInfo(0x13, 0x0200);
    transact(request(9, withItems({2, 0, 0, 0, 0}, {{1, 500}, {5, 600}, {7, 700}, {9, 800}})));
    EXPECT_EQ(writesOf(5102), 0);
    for (std::uint16_t index : {5100, 5101, 5106, 5107}) {
        EXPECT_EQ(writesOf(index), 0) << index;
    }
    EXPECT_EQ(u8Of(5123), 3);
    EXPECT_EQ(app->controlRefused.load(), 1);
    // At least two refusals are counted, as both the state information and the request were turned
    // down, but the trace is logged once and not per refusal.
    EXPECT_GE(app->controlRefusedCount.load(), 2u);
    int traces = 0;
    for (const FakeEvent& e : fakeEventsSnapshot()) {
        traces += e.code == kTracePbApplicationControlRefused ? 1 : 0;
    }
    EXPECT_EQ(traces, 1);
    // the Profibus interface itself, or nobody: applied, the state recomputed
    fakeApplicationServices().controllingInterface.store(9);
    // The state byte is the same as the refused one, so this also shows that a refusal does not
    // leave it marked as applied.
    stateInfo(0x13, 0x0200);
    EXPECT_EQ(u16Of(5102), 0x0904);
    EXPECT_EQ(u16Of(5100), 0x0200);
    EXPECT_EQ(app->controlRefused.load(), 0);
    fakeApplicationServices().controllingInterface.store(255);
    transact(request(9, withItems({2, 0, 0, 0, 0}, {{5, 600}})));
    EXPECT_EQ(u16Of(5101), 600);
    // The accepted value for item 5 also sets bit 5 of the control mode.
    EXPECT_EQ(u16Of(5102) & 0x0020, 0x0020);
}

// The acknowledge sets bits 0 and 1 of 5102. In the first half 5105 stays at 0x0001, so only the
// count can end the hold: ten state answers keep the bits and the eleventh drops them. In the
// second half the status clears first, and one answer is enough.
TEST_F(ProfibusStateInfoTest, AcknowledgeHoldsBitsUntilTheStatusClearsOrElevenAnswers) {
    start();
    fakeSetU16(5105, 0x0001);
    transact(request(6, {1}));
    EXPECT_EQ(u16Of(5102) & 0x0003, 0x0003);
    for (int i = 0; i < 10; ++i) {
        stateInfo(0);
        EXPECT_EQ(u16Of(5102) & 0x0003, 0x0003) << i;
    }
    stateInfo(0);  // the eleventh
    EXPECT_EQ(u16Of(5102) & 0x0003, 0);

    transact(request(6, {1}));
    EXPECT_EQ(u16Of(5102) & 0x0003, 0x0003);
    // Storing the state beforehand makes the next telegram carry an unchanged one. The end of the
    // acknowledge must still bring back bit 8, which belongs to state bit 1.
    app->pbOpState.store(0x02);
    fakeSetU16(5105, 0);
    stateInfo(0x02);
    EXPECT_EQ(u16Of(5102) & 0x0103, 0x0100);  // bit 8 restored from the state
}

// Only the code 170 starts the reset; 5 changes neither the reset count nor the acknowledge bits.
// After the reset the parameter is written back as four zero bytes, the size of its 32-bit value.
// In safe mode the same code goes to the other reset handler.
TEST_F(ProfibusStateInfoTest, ResetParameterRunsTheAcknowledgeOnlyFor170AndReturnsToZero) {
    start();
    fakeSetU16(5105, 0x0002);
    fakeApplicationServices().activeErrors.push_back({0, 1234, 1, 5, 100});
    std::int32_t five = 5;
    CQR77ProfibusApplication_callbackResetAllErrors(app, 77, 1, &five, 7, 0);
    EXPECT_EQ(fakeApplicationServices().errorResets.load(), 0);
    EXPECT_EQ(u16Of(5102) & 0x0003, 0);
    std::int32_t code = 170;
    CQR77ProfibusApplication_callbackResetAllErrors(app, 77, 1, &code, 7, 0);
    EXPECT_EQ(fakeApplicationServices().errorResets.load(), 1);
    EXPECT_EQ(u16Of(5102) & 0x0003, 0x0003);
    const FakeParameter reset = fakeParameterSnapshot(77);
    ASSERT_EQ(reset.bytes.size(), 4u);
    EXPECT_EQ(reset.bytes, std::vector<std::uint8_t>(4, 0));
    // in safe mode the safe-mode handler resets
    fakeApplicationServices().writeProtectFlags.store(0x02);
    CQR77ProfibusApplication_callbackResetAllErrors(app, 77, 1, &code, 7, 0);
    EXPECT_EQ(fakeApplicationServices().safeModeResets.load(), 1);
}

TEST_F(ProfibusStateInfoTest, OperationPushesReceivedCorrectionFactorsAgain) {
    start();
    transact(request(9, withItems({2, 0, 0, 0, 0xFF}, {{4, 111}, {8, 333}})));
    CQR77ProcessDataTable* table = app->itsCQR77ProcessDataTable;
    // Channel 1 has received no factor, so its value serves as the preset to compare with.
    const std::uint16_t preset = CQR77ProcessDataTable_getAnalogOutputValues(table, 1).correctionFactor;
    EXPECT_EQ(CQR77ProcessDataTable_getAnalogOutputValues(table, 0).correctionFactor, preset);  // not in state 3
    std::uint8_t three = 3;
    // Entering state 3 sets bit 9 of the control mode and pushes the factors received so far. Item
    // 4 belongs to table entry 0, item 6 to 1 and item 8 to 2, so entry 1 keeps its preset.
    CQR77ProfibusApplication_callback_ParameterCatalog(app, 5110, 1, &three, 7, 0);
    EXPECT_EQ(u16Of(5102) & 0x0200, 0x0200);
    EXPECT_EQ(CQR77ProcessDataTable_getAnalogOutputValues(table, 0).correctionFactor, 111);
    EXPECT_EQ(CQR77ProcessDataTable_getAnalogOutputValues(table, 2).correctionFactor, 333);
    EXPECT_EQ(CQR77ProcessDataTable_getAnalogOutputValues(table, 1).correctionFactor, preset);
    // in state 3 a new factor goes to the table at once
    transact(request(9, withItems({2, 0, 0, 0, 0xFF}, {{6, 222}})));
    EXPECT_EQ(CQR77ProcessDataTable_getAnalogOutputValues(table, 1).correctionFactor, 222);
    std::uint8_t other = 7;
    // A parameter the callback does not handle is answered with one software fault report.
    CQR77ProfibusApplication_callback_ParameterCatalog(app, 5999, 1, &other, 7, 0);
    EXPECT_EQ(reportsOf(kErrorSoftwareFault, 30), 1);
}

// Stands in for the output handler: a statechart on a task of its own that
// notes the events the application queues to it.
struct StateInfoEventSink {
    CQR77ProfibusOutputHandler handler{};
    std::mutex lock;
    std::vector<std::pair<int, int>> events;  // id, channel of evPbOutputWritten (else -1)

    // Runs on the sink's own task, hence the lock around the list. The event is cast only when its
    // id matches, because the channel number is a field of that event type alone; other events are
    // noted with -1.
    static int take(void* owner, std::int16_t id) {
        auto* me = static_cast<StateInfoEventSink*>(owner);
        CModelEvent* event = frameworkCurrentEvent(&me->handler.ric_reactive);
        const int channel = id == evPbOutputWritten_id ? reinterpret_cast<evPbOutputWritten*>(event)->entryNumber : -1;
        std::lock_guard<std::mutex> guard(me->lock);
        me->events.emplace_back(id, channel);
        return eventConsumed;
    }

    // The order counts: the task must exist before the reactive part is bound to it, and it starts
    // last, when the event function is in place. The table of functions is static, so it outlives
    // every sink.
    StateInfoEventSink() {
        static const RiCReactiveVtbl vtbl = {take, nullptr, nullptr, nullptr, nullptr};
        frameworkTaskInitEx(&handler.ric_task, "StateInfoEventSink", 0, 0, 0);
        frameworkReactiveInit(&handler.ric_reactive, this, &handler.ric_task, &vtbl);
        frameworkTaskStart(&handler.ric_task);
    }
    // Takes the reactive part down before the task it is bound to.
    ~StateInfoEventSink() {
        frameworkReactiveCleanup(&handler.ric_reactive);
        frameworkTaskCleanup(&handler.ric_task);
    }
    std::vector<std::pair<int, int>> seen() {
        // Waits for the queue to drain before taking the lock; waiting with the lock held would
        // block the task in its event function.
        frameworkTaskWaitIdle(&handler.ric_task, 5000);
        std::lock_guard<std::mutex> guard(lock);
        return events;
    }
};

TEST_F(ProfibusStateInfoTest, OutputHandlerGetsOneEventPerFactorAndTheErrorReset) {
    start();
    StateInfoEventSink sink;
    CQR77ProfibusOutputHandler* real = app->itsCQR77ProfibusOutputHandler;
    // Swaps in the sink's handler. The real one must be put back before the sink goes out of
    // scope, or the application would keep a pointer to a destroyed object.
    app->itsCQR77ProfibusOutputHandler = &sink.handler;
    transact(request(9, withItems({2, 0, 0, 0, 0xFF}, {{10, 44}, {6, 22}})));
    EXPECT_TRUE(sink.seen().empty());  // not in state 3
    std::uint8_t three = 3;
    CQR77ProfibusApplication_callback_ParameterCatalog(app, 5110, 1, &three, 7, 0);
    // The items were sent as 10 and then 6, but the replay runs in channel order: item 6 is
    // channel 1 and item 10 is channel 3.
    const std::vector<std::pair<int, int>> written = {{evPbOutputWritten_id, 1}, {evPbOutputWritten_id, 3}};
    EXPECT_EQ(sink.seen(), written);
    transact(request(3, {1, 0, 0, 0, 0xFF, 0, 0}));
    std::vector<std::pair<int, int>> withReset = written;
    withReset.emplace_back(evPbErrorReset_id, -1);
    EXPECT_EQ(sink.seen(), withReset);
    app->itsCQR77ProfibusOutputHandler = real;
}

// The system states 5110 takes after the start (2), and how often the
// application enters operation: once per rise to ready (3) or ready but
// locked by safe mode (4); the lock set and cleared enters nothing.
struct SystemStateRow {
    const char* name;
    std::vector<std::uint8_t> states;
    int entries;
};

TEST_F(ProfibusStateInfoTest, OperationIsEnteredOncePerRiseToReadyOrLocked) {
    const SystemStateRow rows[] = {
        {"ready", {3}, 1},
        {"ready while locked", {4}, 1},
        {"ready while locked, then unlocked and locked again", {4, 3, 4, 3}, 1},
        {"ready, then locked and unlocked", {3, 4, 3}, 1},
        {"not ready", {2}, 0},
        {"readiness lost and regained while locked", {3, 2, 4}, 2},
    };
    for (const SystemStateRow& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        StateInfoEventSink sink;
        CQR77ProfibusOutputHandler* real = app->itsCQR77ProfibusOutputHandler;
        app->itsCQR77ProfibusOutputHandler = &sink.handler;
        transact(request(9, withItems({2, 0, 0, 0, 0xFF}, {{4, 111}, {10, 444}})));  // factors PI and channel 4
        int risesSeen = 0;
        for (std::uint8_t state : row.states) {
            fakeSetU8(5110, state);
            CQR77ProfibusApplication_callback_ParameterCatalog(app, 5110, 1, &state, 7, 0);
            if (state == 3 || state == 4) {
                EXPECT_EQ(u16Of(5102) & 0x0200, 0x0200) << "operation while 5110 = " << int(state);
                // Counts ready or locked states and not entries: {4, 3, 4, 3} gives 4 here against
                // one entry. It only tells rows that reached operation from those that did not.
                ++risesSeen;
            }
        }
        if (risesSeen == 0) {
            EXPECT_EQ(u16Of(5102) & 0x0200, 0);
        }
        // Items 4 and 10 are channels 0 and 3, so every entry replays exactly these two events; a
        // row with two entries expects the pair twice.
        std::vector<std::pair<int, int>> replays;
        for (int entry = 0; entry < row.entries; ++entry) {
            replays.emplace_back(evPbOutputWritten_id, 0);
            replays.emplace_back(evPbOutputWritten_id, 3);
        }
        EXPECT_EQ(sink.seen(), replays) << "the received factors once per entry into operation";
        int controlWrites = 0;
        for (const FakeWrite& w : fakeWritesSnapshot()) {
            controlWrites += w.index == 5102 ? 1 : 0;
        }
        EXPECT_EQ(controlWrites, row.entries) << "5102 written once per entry";
        // The handler goes back before TearDown, while the sink lives until the end of the loop
        // pass.
        app->itsCQR77ProfibusOutputHandler = real;
        TearDown();
        app = nullptr;
    }
}

// Three threads change different bits of 5102 by reading, changing and writing the whole word.
// Unless all of them hold the same lock from the read to the write, one can put back an old word
// and wipe out another's bit.
TEST_F(ProfibusStateInfoTest, ConcurrentWritersOfTheControlWordLoseNoBit) {
    start();
    // Set before the threads start, since this setter takes no lock.
    fakeSetU16(5105, 0x0001);
    std::atomic<bool> go{false};
    std::thread link([&] {
        while (!go.load()) {
        }
        for (int i = 0; i < 2000; ++i) {
            // Alternates between 0x0904 and 0x0800 in the control mode, so bits 8 and 2 keep going
            // on and off.
            stateInfo(i % 2 == 0 ? 0x03 : 0x01);
        }
    });
    std::thread writer([&] {
        while (!go.load()) {
        }
        std::int32_t code = 170;
        for (int i = 0; i < 2000; ++i) {
            std::uint8_t state = i % 2 == 0 ? 3 : 2;  // every rise to ready enters operation
            CQR77ProfibusApplication_callback_ParameterCatalog(app, 5110, 1, &state, 7, 0);
            CQR77ProfibusApplication_callbackResetAllErrors(app, 77, 1, &code, 7, 0);
        }
    });
    std::thread bridge([&] {  // another owner of the lock: sets bit 10, outside the application's bits
        while (!go.load()) {
        }
        for (int i = 0; i < 2000; ++i) {
            // The lock covers the read as well as the write; taking it for the write alone would
            // not be enough.
            std::lock_guard<std::mutex> lock(QR77ControlModeLock_get());
            std::uint16_t word = u16Of(5102);
            word = static_cast<std::uint16_t>(word ^ 0x0400);
            CParameterManager_setValue(CParameterManager_getInstance(), 5102, 1, &word, sizeof word);
        }
    });
    go.store(true);
    link.join();
    writer.join();
    bridge.join();
    // The loop ended on 0x01, so this state is a change and fixes the bits expected below.
    stateInfo(0x03);
    const std::uint16_t word = u16Of(5102);
    EXPECT_EQ(word & 0x0200, 0x0200);        // operation, set by every rise of 5110 to 3
    EXPECT_EQ(word & 0x0904, 0x0904);        // the last state
    EXPECT_EQ(word & 0x0400, 0);             // the bridge's toggles, an even count
    // The application's own view of the control mode must match the parameter after all the
    // writes.
    EXPECT_EQ(CQR77ProfibusApplication_getControlMode(app), word);
}

}  // namespace
