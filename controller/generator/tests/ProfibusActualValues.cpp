// The Profibus input data handler against the real parameter manager: a
// write of a source updates its channel's actual value before the write
// returns, in the writer's thread; 8-bit sources are sign- or zero-extended
// by their type; reads outside the observer take the parameter's lock
// (its read observers run); and bad input gives its warning.

#include "ProfibusDataHandlersFixture.h"

#include <atomic>
#include <cstring>
#include <functional>

#include "generator/QR77SpiDefs.h"

namespace {

// These sources differ in width and signedness because the handler picks the widening from the
// parameter's type: the same byte 0xFF becomes 0xFFFF from the SINT8 source and 0x00FF from the
// UINT8 one.
constexpr std::uint16_t kActualSourcePiA = 1000;        // S_DSP_MDF_AI_PI_A, UINT16, AI 1
constexpr std::uint16_t kActualSourceTcw1 = 1006;       // S_DSP_MDF_AI_T_CW_1, SINT8, AI 8
constexpr std::uint16_t kActualSourceUnsigned8 = 5127;  // a UINT8 parameter
constexpr std::uint16_t kActualSourceUnsigned16 = 5108; // a UINT16 parameter
constexpr std::uint16_t kActualSourceUnsigned32 = 5132; // a UINT32 parameter
constexpr int kActualSpareChannel = 5;                  // rebuilt with a source of the case's type

// Atomic because the reads it counts can run in the input handler's own task as well as in the
// test's thread.
std::atomic<int> gActualLockedReads{0};
// Runs as a pre-read observer, so it counts only reads that go through the parameter manager's
// observed path; a value taken without that path leaves the count unchanged.
int actualCountLockedRead(void*, std::uint16_t, std::uint8_t, void*, AccessLevel, std::uint8_t) {
    ++gActualLockedReads;
    return 0;
}

int actualAnswer(void*, std::uint8_t) { return 0; }

class ProfibusActualValues : public ProfibusDataHandlersFixture {
protected:
    // Needs the table, so the tests call startLine() first. The start makes a refresh of its own;
    // settle() lets it finish here, so that it cannot slip into counts or reports a test takes
    // later.
    void startInputHandler() {
        input = CQR77ProfibusInputHandler_Create(table, pdfixture::kInterfaceId);
        ASSERT_NE(nullptr, input);
        ASSERT_EQ(1, CQR77ProfibusInputHandler_startBehavior(input));
        settle();
    }
    std::uint16_t actual(int channel) {
        return CQR77ProcessDataTable_getAnalogInputRuntime(table, channel).actualValue;
    }
    // A fatal assertion leaves only this helper, not the test, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void write(std::uint16_t index, const void* value, std::uint16_t length) {
        ASSERT_EQ(0, CParameterManager_setValue(pm, index, kParamSubindex, value, length)) << index;
    }
    // The channel's record replaced by one whose actual value comes from source.
    void feedChannelFrom(int channel, std::uint16_t source, std::uint16_t startValue) {
        // The old record is fetched while its key still finds it, then taken out of the table, and
        // destroyed last, so the table never holds a pointer to a freed record.
        CQR77ProcessDataAnalogInput* old = CQR77ProcessDataTable_getItsAnalogInput(table, channel);
        CQR77ProcessDataTable_removeItsAnalogInputByKey(table, channel);
        CQR77ProcessDataAnalogInput_Destroy(old);
        // Only the channel, the source and the start value matter here. The start value is what
        // actual() returns until a refresh succeeds, which lets a test see that a refused refresh
        // wrote nothing.
        CQR77ProcessDataAnalogInput* record = CQR77ProcessDataAnalogInput_Create(
            static_cast<std::uint8_t>(channel), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            0, 0, 0, 0, 0, 0, 0, 0, 0, source, 0, 0, 0, startValue, 0);
        ASSERT_NE(nullptr, record);
        CQR77ProcessDataTable_addItsAnalogInput(table, channel, record);
    }
};

TEST_F(ProfibusActualValues, SourceWriteUpdatesItsChannelBeforeTheWriteReturns) {
    ASSERT_NO_FATAL_FAILURE(startLine(1, false));
    ASSERT_NO_FATAL_FAILURE(startInputHandler());
    // Drops what the start-up reported, so that the final count of zero covers the writes alone.
    clearReports();
    struct Case {
        std::uint16_t source;
        int channel;
        std::uint16_t length;
        std::uint16_t value;  // the element, low bytes first for one byte
        std::uint16_t expected;
    };
    // The two rows for channel 8 run in this order on one record: 0xFF leaves 0xFFFF, then 0x7F
    // must give 0x007F, which shows that the high byte is written anew and not left over from the
    // negative value.
    const Case cases[] = {
        {kParamSpiActualValuePI, 0, 2, 0x1234, 0x1234},
        {kParamSpiActualValuePR, 2, 2, 0x0BCD, 0x0BCD},
        {kActualSourcePiA, 1, 2, 4321, 4321},
        {kActualSourceTcw1, 8, 1, 0xFF, 0xFFFF},  // -1
        {kActualSourceTcw1, 8, 1, 0x7F, 0x007F},
    };
    for (const Case& c : cases) {
        std::uint8_t element[2];
        if (c.length == 1) {
            // The cast picks the low byte by value, so a one-byte element does not depend on the
            // byte order of the 16-bit field.
            element[0] = static_cast<std::uint8_t>(c.value);
        } else {
            std::memcpy(element, &c.value, sizeof c.value);
        }
        ASSERT_NO_FATAL_FAILURE(write(c.source, element, c.length));
        EXPECT_EQ(c.expected, actual(c.channel)) << "source " << c.source;  // no wait: the writer's thread
    }
    EXPECT_EQ(0, countReports(kErrorSoftwareFault));
}

TEST_F(ProfibusActualValues, EightBitSourcesAreWidenedByTheirType) {
    ASSERT_NO_FATAL_FAILURE(startLine(1, false));
    ASSERT_NO_FATAL_FAILURE(startInputHandler());
    struct Case {
        std::uint16_t source;
        std::uint16_t length;
        std::uint32_t value;
        std::uint16_t expected;
        std::uint32_t warning;  // 0: none
    };
    // Differs from every converted result and from the written 7, so finding 0x5A5A after the
    // UINT32 case proves the channel was left untouched.
    constexpr std::uint16_t kBefore = 0x5A5A;
    const Case cases[] = {
        {kActualSourceTcw1, 1, 0x80, 0xFF80, 0},         // INTEGER8 -128: sign-extended
        {kActualSourceUnsigned8, 1, 0xFF, 0x00FF, 0},    // UNSIGNED8 255: zero-extended
        {kActualSourceUnsigned16, 2, 0xBEEF, 0xBEEF, 0}, // 16 bits as they are
        {kActualSourceUnsigned32, 4, 7, kBefore, ePbPlaceUnsupportedSourceType},
    };
    // Each case rebuilds the same channel, so no case sees the value or source of the one before.
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(feedChannelFrom(kActualSpareChannel, c.source, kBefore));
        std::uint8_t element[4];
        if (c.length == 1) {
            element[0] = static_cast<std::uint8_t>(c.value);
        } else if (c.length == 2) {
            const auto v = static_cast<std::uint16_t>(c.value);
            std::memcpy(element, &v, sizeof v);
        } else {
            std::memcpy(element, &c.value, sizeof c.value);
        }
        ASSERT_NO_FATAL_FAILURE(write(c.source, element, c.length));
        // Discards anything the write itself reported; the warning counted below then comes from
        // the direct refresh alone.
        clearReports();
        // The refresh answers 1 when it stored a value and 0 when it refused the source type.
        EXPECT_EQ(c.warning == 0 ? 1 : 0,
                  CQR77ProfibusInputHandler_refreshChannel(input, kActualSpareChannel, kAccessLevelApplication));
        settle();
        EXPECT_EQ(c.expected, actual(kActualSpareChannel)) << "source " << c.source;
        EXPECT_EQ(c.warning == 0 ? 0 : 1, countReports(kErrorSoftwareFault, c.warning)) << "source " << c.source;
    }
}

TEST_F(ProfibusActualValues, ReadsOutsideTheObserverTakeTheParameterLock) {
    ASSERT_NO_FATAL_FAILURE(startLine(1, false));
    // Registered before the input handler starts, since the refresh made during the start has to
    // be counted too.
    ASSERT_EQ(0, CParameterManager_addPreReadObserver(pm, kParamSpiActualValuePI, &gActualLockedReads,
                                                      actualCountLockedRead));
    gActualLockedReads = 0;
    ASSERT_NO_FATAL_FAILURE(startInputHandler());
    EXPECT_EQ(1, gActualLockedReads.load()) << "the refresh at creation";

    // Reset again so the write is judged alone: the channel must reach 0x0102 while the count
    // stays 0.
    gActualLockedReads = 0;
    const std::uint16_t value = 0x0102;
    ASSERT_NO_FATAL_FAILURE(write(kParamSpiActualValuePI, &value, sizeof value));
    EXPECT_EQ(0x0102, actual(0));
    EXPECT_EQ(0, gActualLockedReads.load()) << "inside the observer the writer holds the lock";

    // A second start event repeats the refresh outside any write. It is handled in the handler's
    // task, so the test waits for that task to go idle before reading the count. One read is
    // expected, not one per channel, because the write above left this source as the last written
    // one.
    evPbInputHandlerStart* event = evPbInputHandlerStart_Create();
    ASSERT_EQ(1, frameworkSendEvent(&input->ric_reactive, &event->ric_event, nullptr));
    ASSERT_EQ(1, frameworkTaskWaitIdle(&input->ric_task, scaledMs(5000)));
    EXPECT_EQ(1, gActualLockedReads.load()) << "the refresh of the last written source";
    EXPECT_EQ(0x0102, actual(0));
}

TEST_F(ProfibusActualValues, BadInputGivesItsWarning) {
    ASSERT_NO_FATAL_FAILURE(startLine(1, false));
    ASSERT_NO_FATAL_FAILURE(startInputHandler());
    ASSERT_NO_FATAL_FAILURE(startOutputHandler());
    // Prepares the first case: the spare channel now has a 32-bit source, which the refresh
    // refuses.
    ASSERT_NO_FATAL_FAILURE(feedChannelFrom(kActualSpareChannel, kActualSourceUnsigned32, 0));
    struct Case {
        const char* what;
        std::function<void()> act;
        std::uint32_t place;
    };
    // Serves only as a non-null object address for the registrations; its value is never read
    // here.
    int target = 0;
    // The entries only store their calls; each runs in the loop below, after the reports are
    // cleared.
    const Case cases[] = {
        {"unsupported source type",
         [&] { EXPECT_EQ(0, CQR77ProfibusInputHandler_refreshChannel(input, kActualSpareChannel, kAccessLevelApplication)); },
         ePbPlaceUnsupportedSourceType},
        {"unknown observer index",
         [&] {
             std::uint16_t v = 0;
             EXPECT_EQ(0, CQR77ProfibusInputHandler_callback_ParameterCatalog(input, 4711, 1, &v, kAccessLevelApplication, 0));
             // The index is recorded as last written even though the callback does not know it.
             EXPECT_EQ(4711u, input->lastWrittenSource.load());
         },
         ePbPlaceUnknownObserver},
        {"no channel for the source",
         [&] {
             std::uint16_t v = 0;
             // Unlike 4711, this index is one the callback accepts; it fails a step later, when no
             // channel uses it, and so reports a different place.
             EXPECT_EQ(0, CQR77ProfibusInputHandler_callback_ParameterCatalog(input, kPbLastProcessImageSource, 1, &v,
                                                                              kAccessLevelApplication, 0));
         },
         ePbPlaceNoChannelForSource},
        {"output handler observer of another index",
         [&] {
             std::uint8_t v = 0;
             EXPECT_EQ(0, CQR77ProfibusOutputHandler_callback_ParameterCatalog(output, 4711, 1, &v, kAccessLevelApplication, 0));
         },
         ePbPlaceUnknownObserver},
        {"null input callback",
         [&] { EXPECT_EQ(-1, CQR77ProfibusInputHandler_registerCallback(input, &target, nullptr)); },
         ePbPlaceRegisterCallback},
        {"null output target",
         [&] { EXPECT_EQ(-1, CQR77ProfibusOutputHandler_registerCallback(output, nullptr, actualAnswer)); },
         ePbPlaceRegisterCallback},
    };
    for (const Case& c : cases) {
        clearReports();
        c.act();
        settle();
        EXPECT_EQ(1, countReports(kErrorSoftwareFault, c.place)) << c.what;
        // Together with the check above, this means exactly one report in total and at the
        // expected place, so bad input may not set off a second warning.
        EXPECT_EQ(1u, reports().size()) << c.what;
    }
    // The refused null callback must not block later use: a valid registration is still accepted,
    // and notifying then returns 0, the answer of the registered function.
    EXPECT_EQ(0, CQR77ProfibusInputHandler_registerCallback(input, &target, actualAnswer));
    EXPECT_EQ(0, CQR77ProfibusInputHandler_notifyCallbacks(input, 1));
}

}  // namespace
