// A process killed in the middle of a flush must leave a segment that still
// loads: the previous block stays valid until the new one is complete. A
// table of the segments: a file segment and the three EEPROM regions with
// their copies. The flushing process is this test program itself, started
// again as a child that loads the segment and then only runs the flush loop;
// the children of one case share one board, so a child also starts from
// what its killed predecessor left.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "StorageTestSupport.h"
#include "testsupport/KillTrialChild.h"

namespace {

constexpr char kFlushPath[] = "./param/flash/KillSegment";
constexpr char kRootVariable[] = "KM09_FLUSH_CHILD_ROOT";
constexpr char kFdVariable[] = "KM09_FLUSH_CHILD_FD";
constexpr char kKindVariable[] = "KM09_FLUSH_CHILD_KIND";

// One segment under test; eepromSize 0 is the file segment.
struct KillCase {
    const char* name;
    std::uint16_t eepromOffset;
    std::uint16_t eepromSize;
    std::uint32_t records;
    std::uint8_t elements;
    int attempts;
};
// The file: 200 records of 210 bytes, a block of about 42 KiB. The regions:
// 18 records of 90 bytes, a block that fits region 2 and every copy.
constexpr KillCase kKillCases[] = {
    {"file", 0, 0, 200, 50, 12},
    {"region1", kEepromRegion1Offset, kEepromRegion1Size, 18, 20, 12},
    {"region2", kEepromRegion2Offset, kEepromRegion2Size, 18, 20, 16},
    {"region3", kEepromRegion3Offset, kEepromRegion3Size, 18, 20, 12},
};

// The segment of a case behind the storage interface.
class Segment {
public:
    explicit Segment(const KillCase& kind) : kind_(kind) {
        if (kind.eepromSize == 0) {
            file_ = CFileSegment_Create(kFlushPath, 0, 0);
            base_ = CFileSegment_getStorageSegment(file_);
        } else {
            eeprom_ = CEepromSegment_Create(0, kind.eepromOffset, kind.eepromSize);
            base_ = CEepromSegment_getStorageSegment(eeprom_);
        }
    }
    ~Segment() {
        CFileSegment_Destroy(file_);
        CEepromSegment_Destroy(eeprom_);
    }
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;

    int load() { return StorageSegment_load(base_); }
    int flush() { return StorageSegment_flush(base_); }
    // Writes every record with the round number as its values.
    void fill(std::uint32_t round) {
        std::vector<std::uint32_t> values(kind_.elements, round);
        for (std::uint32_t index = 1; index <= kind_.records; ++index) {
            StorageSegment_write(base_, index, UINT32, kind_.elements, values.data());
        }
    }
    int read(std::uint32_t index, std::vector<std::uint32_t>& values) {
        values.assign(kind_.elements, 0);
        return StorageSegment_read(base_, index, UINT32, values.data(), static_cast<std::uint32_t>(values.size() * 4));
    }

private:
    const KillCase& kind_;
    CFileSegment* file_ = nullptr;
    CEepromSegment* eeprom_ = nullptr;
    StorageSegment* base_ = nullptr;
};

const KillCase* caseNamed(const char* name) {
    for (const KillCase& kind : kKillCases) {
        if (std::string(kind.name) == name) {
            return &kind;
        }
    }
    return nullptr;
}

// The child: loads, then flushes round after round (continuing after the
// round it loaded) and tells the parent each completed one.
TEST(SegmentFlushChild, FlushLoop) {
    const char* dir = std::getenv(kRootVariable);
    const char* fdText = std::getenv(kFdVariable);
    const char* kindText = std::getenv(kKindVariable);
    if (dir == nullptr || fdText == nullptr || kindText == nullptr || caseNamed(kindText) == nullptr) {
        GTEST_SKIP() << "runs only as the child of SegmentFlushSurvivesKill";
    }
    simBoardSetRoot(dir);
    const int progress = std::atoi(fdText);
    Segment me(*caseNamed(kindText));
    std::uint32_t round = 1;
    std::vector<std::uint32_t> values;
    if (me.load() == 0 && me.read(1, values) == 0) {
        round = values[0] + 1;
    }
    for (;; ++round) {
        me.fill(round);
        if (me.flush() == 0) {
            if (::write(progress, &round, sizeof round) != sizeof round) {
                break;
            }
        }
    }
}

class SegmentFlushSurvivesKill : public ::testing::TestWithParam<KillCase> {};

TEST_P(SegmentFlushSurvivesKill, SegmentAlwaysLoads) {
    const KillCase& kind = GetParam();
    BoardRoot root;
    std::mt19937 random(20240517);
    // a small block is written within microseconds: kill at any of them
    std::uniform_int_distribution<int> delayUs(0, kind.eepromSize == 0 ? 4000 : 400);
    std::uint32_t onBoard = 0;
    for (int attempt = 0; attempt < kind.attempts; ++attempt) {
        KillTrialChild child = startKillTrialChild("model_tests", "SegmentFlushChild.FlushLoop",
                                                   {{kRootVariable, root.dir()}, {kKindVariable, kind.name}}, kFdVariable);
        ASSERT_GT(child.pid, 0);
        // Wait for two complete flushes of this child, then kill it at an
        // arbitrary moment of the following ones.
        std::uint32_t completed = 0;
        for (int seen = 0; seen < 2; ++seen) {
            ASSERT_EQ(static_cast<ssize_t>(sizeof completed), ::read(child.progress, &completed, sizeof completed))
                << "the child stopped flushing";
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(child.pid, SIGKILL);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        std::uint32_t later = 0;
        while (::read(child.progress, &later, sizeof later) == static_cast<ssize_t>(sizeof later)) {
            completed = later;
        }
        ::close(child.progress);

        Segment reader(kind);
        ASSERT_EQ(0, reader.load()) << kind.name << ", attempt " << attempt << ": the segment no longer loads";
        std::vector<std::uint32_t> values;
        std::uint32_t round = 0;
        for (std::uint32_t index = 1; index <= kind.records; ++index) {
            ASSERT_EQ(0, reader.read(index, values)) << kind.name << ", attempt " << attempt;
            if (index == 1) {
                round = values[0];
            }
            for (std::uint32_t value : values) {
                ASSERT_EQ(round, value) << "a block mixes two flushes";
            }
        }
        EXPECT_GE(round, completed) << kind.name << ": the last completed flush must be the one stored, or a later one";
        EXPECT_GE(round, onBoard) << kind.name << ": an older block came back";
        onBoard = round;
    }
}

INSTANTIATE_TEST_SUITE_P(Segments, SegmentFlushSurvivesKill, ::testing::ValuesIn(kKillCases),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

}  // namespace
