// The process-wide switches read in other threads while the GUI thread
// toggles them: the debug writer in its own thread filters every message
// by its switch, a transfer thread formats time stamps under the UTC/local
// switch. Under the thread checker a plain flag here is a reported race.
#include "Source_App/CAppDebugSwitches.h"
#include "Source_App/CAppDebugWriter.h"
#include "Source_App/CAppSettingsKeys.h"
#include "Source_Com/CComVariant.h"

#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

TEST(DebugSwitchesAcrossThreads, ToggledInTheGuiThreadWhileWriterAndTransferThreadRead)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    CAppDebugWriter::setConsoleStreams(out, err);
    const bool conversion = CComVariant::getConvertUtcToLocal();

    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::atomic<int> formatted{0};
    std::thread writer([&] {
        while (!stop.load()) {
            CAppDebugWriter::writeMessage(QtDebugMsg, QStringLiteral("debug"));
            CAppDebugWriter::writeMessage(QtWarningMsg, QStringLiteral("warning"));
            ++written;
        }
    });
    std::thread transfer([&] {
        CComVariant stamp;
        stamp.setTim96(CComTim96{86400, 0});
        while (!stop.load()) {
            const QString text = CComVariant::toString(stamp);
            EXPECT_FALSE(text.isEmpty());
            (void)isAppDebugSwitchOn(E_AppDebugSwitch::ComTrace);
            ++formatted;
        }
    });

    // The GUI thread: the developer and user tabs' clicks.
    for (int round = 0; round < 2000 || written.load() < 50 || formatted.load() < 50; ++round) {
        for (int i = 0; i < kAppDebugSwitchCount; ++i)
            appDebugSwitch(static_cast<E_AppDebugSwitch>(i)).store(round % 2 == 0);
        CComVariant::setConvertUtcToLocal(round % 2 == 0);
        if (round > 200000)
            break;
    }
    stop.store(true);
    writer.join();
    transfer.join();

    CAppDebugWriter::setConsoleStreams(nullptr, nullptr);
    std::fclose(out);
    std::fclose(err);
    resetAppDebugSwitches();
    CComVariant::setConvertUtcToLocal(conversion);
    EXPECT_GT(written.load(), 0);
    EXPECT_GT(formatted.load(), 0);
}

// The switches' keys and built-in defaults, as the developer tab stores them
// on a fresh state.ini.
TEST(DebugSwitchesAcrossThreads, KeysAndDefaultsFollowTheSettingsTable)
{
    resetAppDebugSwitches();
    int matched = 0;
    for (const AppSettings::DebugSwitch& row : AppSettings::kDebugSwitches) {
        for (int i = 0; i < kAppDebugSwitchCount; ++i) {
            const auto which = static_cast<E_AppDebugSwitch>(i);
            if (appDebugSwitchKey(which) != row.key)
                continue;
            ++matched;
            EXPECT_EQ(appDebugSwitchDefault(which), row.builtIn) << row.key.data();
            EXPECT_EQ(isAppDebugSwitchOn(which), row.builtIn) << row.key.data();
        }
    }
    EXPECT_EQ(matched, kAppDebugSwitchCount);
}

} // namespace
