// The legacy tests' clock for exchanges with a simulated generator that
// answers: a generator held up past the master's answer window (here by its
// own answer delay, on a busy host by the scheduler) is answered within the
// window on that clock, while on the host clock the master's attempts run
// out; a silent generator still ends the exchange on it.
#include "Source_Com/CComVariant.h"

#include "LegacyFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

struct LateRow {
    const char* name;
    bool answeringClock;
    bool onceOnTheWire;
};

class GeneratorAnsweringLate : public ::testing::TestWithParam<LateRow>
{
};

TEST_P(GeneratorAnsweringLate, IsOneExchangeOnlyOnTheAnsweringClock)
{
    const LateRow row = GetParam();
    LegacyGenerator generator(9);
    ASSERT_TRUE(generator.started());
    AnsweringClock clock(generator.sim());
    CCom5ByteSerialBackend backend;
    if (row.answeringClock)
        clock.serve(backend.master()->linkLayer());
    ASSERT_EQ(backend.setInterfaceConfiguration(legacyConfiguration(generator.link(), 9)), TOOL_ERROR_COM_NONE);
    ASSERT_EQ(backend.connectDevice(), TOOL_ERROR_COM_NONE);
    // twice the whole exchange's two seconds: on the host clock even a master
    // held up by a busy host gives up before the first answer comes
    generator.command("delay " + std::to_string(scaledMs(4000)));
    generator.clear();

    const E_ComErrorCode result = backend.writeParameter(CComParamVal(76, 1, CComVariant(1.0, CComVariant::uint16), 0));
    if (row.onceOnTheWire) {
        EXPECT_EQ(result, TOOL_ERROR_COM_NONE);
        EXPECT_EQ(generator.requests(), std::vector<Telegram>{telegram(76, 1)});
        EXPECT_EQ(generator.command("get 76"), "1");
    } else {
        // Five windows of 300 ms end in 526; on a busy host the attempts
        // can stretch past the two seconds of the whole exchange, which end it in 515.
        EXPECT_TRUE(result == TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE || result == TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT)
            << "the host clock's windows ran out, got " << result;
    }
    generator.command("delay 0");
    backend.master()->linkLayer()->setClock(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Clocks, GeneratorAnsweringLate,
                         ::testing::Values(LateRow{"AnsweringClock", true, true}, LateRow{"HostClock", false, false}),
                         [](const ::testing::TestParamInfo<LateRow>& info) { return std::string(info.param.name); });

TEST(GeneratorSilentOnTheAnsweringClock, TheExchangeEndsAfterItsAttempts)
{
    LegacyGenerator generator(9);
    ASSERT_TRUE(generator.started());
    AnsweringClock clock(generator.sim());
    CCom5ByteSerialBackend backend;
    clock.serve(backend.master()->linkLayer());
    ASSERT_EQ(backend.setInterfaceConfiguration(legacyConfiguration(generator.link(), 9)), TOOL_ERROR_COM_NONE);
    ASSERT_EQ(backend.connectDevice(), TOOL_ERROR_COM_NONE);
    generator.command("silence 5");
    generator.clear();

    EXPECT_EQ(backend.writeParameter(CComParamVal(76, 1, CComVariant(1.0, CComVariant::uint16), 0)),
              TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE);
    EXPECT_EQ(generator.requests().size(), 5u) << "five attempts, then the write fails";
    backend.master()->linkLayer()->setClock(nullptr);
}

// A generator stalled with reads queued on its line answers them all once
// it runs again: the read made then takes its own answer, not a late one of
// an earlier request (which would show one parameter's value as another's,
// a control word as the status).
TEST(GeneratorAnsweringLate, AReadAfterAStallTakesItsOwnAnswer)
{
    LegacyGenerator generator(9);
    ASSERT_TRUE(generator.started());
    CCom5ByteSerialBackend backend;
    ASSERT_EQ(backend.setInterfaceConfiguration(legacyConfiguration(generator.link(), 9)), TOOL_ERROR_COM_NONE);
    ASSERT_EQ(backend.connectDevice(), TOOL_ERROR_COM_NONE);
    ASSERT_EQ(generator.command("set 76 321"), "ok");
    ASSERT_EQ(generator.command("set 70 17"), "ok");
    ASSERT_EQ(generator.command("hold"), "ok");
    CComParamVal value;
    // forgiven, nothing delivered; its five requests wait on the line
    ASSERT_EQ(backend.readParameter(CComParamDef(76, 1, CComVariant::uint16), &value), TOOL_ERROR_COM_NONE);
    const quint64 queued = backend.master()->linkLayer()->bytesWrittenToLine();
    // released once the next read's request is on the line
    std::atomic<bool> done{false};
    std::thread release([&] {
        while (!done && backend.master()->linkLayer()->bytesWrittenToLine() < queued + 5)
            std::this_thread::yield();
        generator.command("release");
    });
    const E_ComErrorCode read = backend.readParameter(CComParamDef(70, 1, CComVariant::uint16), &value);
    done = true;
    release.join();
    ASSERT_EQ(read, TOOL_ERROR_COM_NONE);
    EXPECT_EQ(value.getId(), 70);
    EXPECT_EQ(value.getValue().toUint32(), 17u) << "another request's answer taken";
}

} // namespace
