// The fan hour counters on the real parameter manager (segments as files)
// and the test clock: minutes in the counter parameters, backups at each
// full hour, the restore and the plausibility check at start, resets by
// command, bad input, and the counts across a restart of the board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GeneratorCountersFixture.h"
#include "model/ParameterManagerDefs.h"
#include "model/ParameterStorageFormat.h"
#include "model/ParameterStorageIo.h"

namespace {

// Fans are numbered from 1 and each group of parameters is consecutive, so fan 1 has the base
// index and fan 3 the base + 2.
std::uint16_t counterOf(int fan) { return static_cast<std::uint16_t>(kParamFanHourCounter + fan - 1); }
std::uint16_t backupOf(int fan) { return static_cast<std::uint16_t>(kParamFanHourCounterBackup + fan - 1); }
std::uint16_t resetOf(int fan) { return static_cast<std::uint16_t>(kParamFanHourCounterReset + fan - 1); }

class FanHourCounters : public GeneratorCountersFixture {
protected:
    void tick() { advance(kFanTickMs); }
    std::uint32_t count(int fan) { return get<std::uint32_t>(counterOf(fan)); }
    std::uint32_t backup(int fan) { return get<std::uint32_t>(backupOf(fan)); }
    // Call this before startFans(), because the start compares the two values. A failed ASSERT
    // leaves only this helper, and the calling test runs on.
    void preset(int fan, std::uint32_t counter, std::uint32_t backupValue) {
        ASSERT_EQ(0, set<std::uint32_t>(counterOf(fan), counter));
        ASSERT_EQ(0, set<std::uint32_t>(backupOf(fan), backupValue));
    }
    // Counts software faults except those from the unknown-observer place, which placeCount()
    // checks separately.
    int accessErrorReports() {
        int n = 0;
        for (const CounterReport& r : reports()) {
            n += r.number == kErrorSoftwareFault && r.source != kFanPlaceUnknownObserver ? 1 : 0;
        }
        return n;
    }
    // A file that cannot be opened gives an empty vector, so holds() then answers false and the
    // expectation fails there.
    std::vector<std::uint8_t> segmentFile(const char* path) {
        std::ifstream in(simBoardPath(std::string(path) + "." + std::to_string(kSegmentGeneration)),
                         std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Searches for the 14 bytes of one record anywhere in the file, without walking the records
    // before it. The value 123480 is 0x0001E258 and must appear as 00 01 E2 58, so a file in the
    // host's little-endian order would not match.
    static bool holds(const std::vector<std::uint8_t>& file, std::uint16_t index, std::uint32_t value) {
        // a record: index (4), data type (4), size (2), the value, all big-endian
        const std::vector<std::uint8_t> record = {0,
                                                  0,
                                                  static_cast<std::uint8_t>(index >> 8),
                                                  static_cast<std::uint8_t>(index),
                                                  0,
                                                  0,
                                                  0,
                                                  UINT32,
                                                  0,
                                                  4,
                                                  static_cast<std::uint8_t>(value >> 24),
                                                  static_cast<std::uint8_t>(value >> 16),
                                                  static_cast<std::uint8_t>(value >> 8),
                                                  static_cast<std::uint8_t>(value)};
        return std::search(file.begin(), file.end(), record.begin(), record.end()) != file.end();
    }
};

// One start of the counters: the values stored beforehand and what must follow. A counter of 0
// counts as lost and gives way to the backup, while any other counter wins over it.
struct StartCase {
    const char* name;
    std::uint32_t counter;       // 5186+ before the start
    std::uint32_t backup;        // 5190+ before the start
    std::uint32_t restored;      // the count the first minute goes on from
    bool reported;               // 61501 at the fan's place
};

}  // namespace

TEST_F(FanHourCounters, StartRestoresLostCountsChecksBackupsAndBacksUpEachFullHour) {
    // each case on a fan of its own turn, so that every fan's place is seen
    const StartCase cases[] = {
        {"counter lost, backup 125: counts on from 125", 0, 125, 125, false},
        {"backup 3000000 is reported", 3000000, 3000000, 3000000, true},
        {"counter and backup 0: from 0", 0, 0, 0, false},
        {"counter kept: the backup is not taken", 230, 180, 230, false},
        {"backup 2999999 is plausible", 2999990, 2999999, 2999990, false},
    };
    int turn = 0;
    for (const StartCase& c : cases) {
        // With four fans the fifth case comes back to fan 1.
        const int fan = turn++ % kFanCount + 1;
        {
            SCOPED_TRACE(std::string(c.name) + ", fan " + std::to_string(fan));
            restart();
            // Stored values can outlive a restart, so what an earlier case left on any fan is
            // cleared first. Otherwise another fan could be restored or reported too.
            for (int other = 1; other <= kFanCount; ++other) {
                preset(other, 0, 0);
            }
            preset(fan, c.counter, c.backup);
            // Cleared after the presets and right before the start, so that the counts below hold
            // only what the start itself reports.
            clearReports();
            startFans();
            EXPECT_EQ(c.reported ? 1 : 0, placeCount(kFanPlaceImplausibleBackup + static_cast<std::uint32_t>(fan) - 1));
            // The sum over all four places equals the count at the fan's own place, so no other
            // fan was reported.
            EXPECT_EQ(c.reported ? 1 : 0, placeCount(kFanPlaceImplausibleBackup) + placeCount(kFanPlaceImplausibleBackup + 1) +
                                              placeCount(kFanPlaceImplausibleBackup + 2) +
                                              placeCount(kFanPlaceImplausibleBackup + 3));
            advance(kFanTickMs - 1);
            // The restored value is not yet visible in the parameter: in the first case it still
            // reads 0 here and jumps to 126 with the first minute.
            EXPECT_EQ(c.counter, count(fan)) << "the first minute comes 60 s after the start";
            advance(1);
            EXPECT_EQ(c.restored + 1, count(fan));
            // on to one minute before the next full hour, then the hour
            const std::uint32_t hour = (c.restored / kFanBackupMinutes + 1) * kFanBackupMinutes;
            // One minute is already counted, hence the start at restored + 1. From 126 the loop
            // ticks 53 times and stops at 179.
            for (std::uint32_t m = c.restored + 1; m + 1 < hour; ++m) {
                tick();
            }
            EXPECT_EQ(hour - 1, count(fan));
            EXPECT_EQ(c.backup, backup(fan)) << "no backup before the full hour";
            tick();
            EXPECT_EQ(hour, count(fan));
            EXPECT_EQ(hour, backup(fan));
        }
    }
}

TEST_F(FanHourCounters, AResetCommandClearsItsFanOnlyAndTheOthersCountOn) {
    for (int fan = 1; fan <= kFanCount; ++fan) {
        // The counts start at 101 to 104 and gain five minutes in the whole test, so none reaches
        // 120. No hourly backup can therefore hide whether a reset cleared the backup.
        preset(fan, 100 + static_cast<std::uint32_t>(fan), 60);
    }
    startFans();
    tick();
    for (int target = 1; target <= kFanCount; ++target) {
        SCOPED_TRACE("reset of fan " + std::to_string(target));
        // Taken before the command, so that the one tick below must add exactly 1 to each other
        // fan. Fans reset in earlier rounds are included and go on from their small counts.
        std::vector<std::uint32_t> before;
        for (int fan = 1; fan <= kFanCount; ++fan) {
            before.push_back(count(fan));
        }
        ASSERT_EQ(0, set<std::uint8_t>(resetOf(target), kFanResetCommand)) << "the write answers 0";
        // The write only queues the reset, so the values can be checked only after the queued work
        // has run.
        settle();
        EXPECT_EQ(0, get<std::uint8_t>(resetOf(target))) << "the command falls back to 0";
        EXPECT_EQ(0u, count(target));
        EXPECT_EQ(0u, backup(target));
        tick();
        for (int fan = 1; fan <= kFanCount; ++fan) {
            EXPECT_EQ(fan == target ? 1u : before[static_cast<std::size_t>(fan - 1)] + 1, count(fan)) << fan;
        }
    }
}

TEST_F(FanHourCounters, CommandValuesOtherThanOneChangeNothing) {
    preset(2, 500, 480);
    startFans();
    struct Case {
        std::uint8_t value;
        bool accepted;  // the range 0..1 refuses the rest before any observer
    };
    // The first 0 and its repetition are valid writes that must not act as a command. After a
    // refused 2 or 255 the parameter must still read 0.
    const Case cases[] = {{0, true}, {0, true}, {2, false}, {255, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.value));
        EXPECT_EQ(c.accepted, set<std::uint8_t>(resetOf(2), c.value) == 0);
        settle();
        EXPECT_EQ(500u, count(2));
        EXPECT_EQ(480u, backup(2));
        EXPECT_EQ(0, get<std::uint8_t>(resetOf(2)));
    }
    // The range check would stop a 2 before it reached the observer, so the observer is called
    // directly to test its own check of the value.
    std::uint8_t two = 2;
    EXPECT_EQ(0, CQR77FanHourCounter_callback_ParameterCatalog(fans, resetOf(2), 1, &two, 7, 0));
    settle();
    EXPECT_EQ(500u, count(2)) << "the observer itself takes 1 only";
}

TEST_F(FanHourCounters, AFailedWriteBackIsReportedByItselfWhileTheResetIsDone) {
    preset(1, 90, 60);
    startFans();
    // the command parameter gone: its write-back fails
    CParameter* command = CParameterManager_findParameter(pm, resetOf(1));
    ASSERT_NE(nullptr, command);
    CParameterManager_removeParameter(pm, resetOf(1));
    clearReports();
    std::uint8_t one = kFanResetCommand;
    // With the parameter removed, set() can no longer trigger the observer, so the test calls it
    // as the parameter manager would.
    EXPECT_EQ(0, CQR77FanHourCounter_callback_ParameterCatalog(fans, resetOf(1), 1, &one, 7, 0))
        << "the reset was queued: the user's write succeeded";
    settle();
    EXPECT_EQ(1, accessErrorReports()) << "the failed write-back, reported";
    EXPECT_EQ(0u, count(1));
    EXPECT_EQ(0u, backup(1));
    CParameter_Destroy(command);
}

TEST_F(FanHourCounters, AnObserverCallForAnotherParameterIsReported) {
    preset(1, 7, 0);
    startFans();
    clearReports();
    std::uint8_t one = kFanResetCommand;
    EXPECT_EQ(0, CQR77FanHourCounter_callback_ParameterCatalog(fans, counterOf(1), 1, &one, 7, 0));
    // This index lies just below the first reset parameter and tests the lower edge of the
    // observer's range. Both calls answer 0, so the only sign of the wrong index is the report.
    EXPECT_EQ(0, CQR77FanHourCounter_callback_ParameterCatalog(fans, resetOf(1) - 1, 1, &one, 7, 0));
    EXPECT_EQ(2, placeCount(kFanPlaceUnknownObserver));
    EXPECT_EQ(7u, count(1));
}

TEST_F(FanHourCounters, CountsAndBackupsSurviveARestartOfTheBoardInBigEndianFiles) {
    // 123480 is 2058 * 60, so the second tick writes the backup of fan 1. Fan 3 only gets to 9 and
    // keeps a backup of 0, which matters when the counters are lost below.
    preset(1, 123478, 0);  // two minutes before a full hour
    preset(3, 7, 0);
    startFans();
    tick();
    tick();
    ASSERT_EQ(0, set<std::uint8_t>(resetOf(2), kFanResetCommand));
    settle();
    // The sync must come before the files are read and before the restart, as both rely on what
    // the files hold.
    ASSERT_EQ(0, CParameterManager_syncSegments(pm, kSegmentSram | kSegmentFlash));
    EXPECT_TRUE(holds(segmentFile(kSramSegmentPath), counterOf(1), 123480));
    EXPECT_TRUE(holds(segmentFile(kFlashSegmentPath), backupOf(1), 123480));
    EXPECT_TRUE(holds(segmentFile(kSramSegmentPath), counterOf(3), 9));

    restart();
    // The fan counters are not started yet, so these values come from storage alone and not from a
    // restore out of the backup.
    EXPECT_EQ(123480u, count(1));
    EXPECT_EQ(123480u, backup(1));
    EXPECT_EQ(0u, count(2));
    EXPECT_EQ(9u, count(3));
    EXPECT_EQ(2u, count(4));
    startFans();
    tick();
    EXPECT_EQ(123481u, count(1));
    EXPECT_EQ(10u, count(3));

    // the SRAM segment lost: the counts come back from the full-hour backups
    ASSERT_EQ(0, CParameterManager_syncSegments(pm, kSegmentSram | kSegmentFlash));
    restart([] { ASSERT_EQ(0, parameterStorageRemoveGenerations(kSramSegmentPath)); });
    EXPECT_EQ(0u, count(1));
    startFans();
    tick();
    // The minute counted after the last backup is lost with the segment. The count equals the one
    // before the loss only because one new minute has been added to 123480.
    EXPECT_EQ(123481u, count(1)) << "on from the backup 123480";
    EXPECT_EQ(1u, count(3)) << "no backup yet: from 0";
}
