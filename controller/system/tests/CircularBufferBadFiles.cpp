// Files the buffer must not load: a broken CRC, another version or capacity,
// a short file, and headers the writer never produces (a next slot at or
// beyond the capacity, a wrapped flag other than 0 or 1, a record size of
// another entry or beyond reason, bytes beyond a full file). Each is replaced
// by an empty file and the history starts empty; a fuzz run over random
// headers must neither hang nor crash and always leave a sound file.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

#include "HistoryTestSupport.h"

using namespace history_test;

namespace {

constexpr char kPath[] = "./log/EventHistory.log";
constexpr std::uint32_t kCapacity = kEventHistoryCapacity;
constexpr std::uint32_t kSize = kEventHistoryEntrySize;

// Ends the test program when a loop does not finish in time: a hang fails
// the run instead of stalling it.
class HangGuard {
public:
    explicit HangGuard(int seconds) : thread_([this, seconds] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return finished_; })) {
              std::fprintf(stderr, "history file set-up did not finish within %d s\n", seconds);
              std::abort();
          }
      }) {}
    ~HangGuard() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// A sound event history file with `records` records written by the rules
// (not wrapped below the capacity).
std::vector<std::uint8_t> soundFile(std::uint32_t records) {
    std::vector<std::uint8_t> file = emptyFile(1, kCapacity);
    if (records == 0) {
        return file;
    }
    putBe32(file, 12, kSize);
    for (std::uint32_t n = 0; n < records && n < kCapacity; ++n) {
        std::vector<std::uint8_t> entry = pattern(n, kSize);
        file.insert(file.end(), entry.begin(), entry.end());
    }
    putBe32(file, 16, records >= kCapacity ? 1 : 0);
    putBe32(file, 20, records % kCapacity);
    fixCrc(file);
    return file;
}

struct BadFile {
    const char* what;
    std::vector<std::uint8_t> (*make)();
};

std::vector<std::uint8_t> withWord(std::uint32_t records, std::size_t at, std::uint32_t value, bool crc = true) {
    std::vector<std::uint8_t> file = soundFile(records);
    putBe32(file, at, value);
    if (crc) {
        fixCrc(file);
    }
    return file;
}

const BadFile kBadFiles[] = {
    {"CRC word off by one bit", [] { auto f = soundFile(3); f[3] ^= 0x01; return f; }},
    {"CRC word with a high half", [] { auto f = soundFile(3); f[0] = 0x01; return f; }},
    {"record byte changed", [] { auto f = soundFile(3); f[30] ^= 0x80; return f; }},
    {"version 0 (older)", [] { return withWord(3, 4, 0); }},
    {"version 2 (newer)", [] { return withWord(3, 4, 2); }},
    {"capacity 100 for a buffer of 200", [] { return withWord(3, 8, 100); }},
    {"short header", [] { auto f = soundFile(0); f.resize(10); return f; }},
    {"empty file", [] { return std::vector<std::uint8_t>{}; }},
    {"wrapped with next = capacity", [] {
         auto f = soundFile(kCapacity);
         putBe32(f, 20, kCapacity);
         fixCrc(f);
         return f;
     }},
    {"wrapped with next far beyond", [] {
         auto f = soundFile(kCapacity);
         putBe32(f, 20, 0xFFFFFFF0u);
         fixCrc(f);
         return f;
     }},
    {"not wrapped with next = capacity", [] { return withWord(3, 20, kCapacity); }},
    {"wrapped flag 2", [] { return withWord(3, 16, 2); }},
    {"record size of another entry", [] { return withWord(3, 12, 24); }},
    {"record size beyond reason", [] { return withWord(3, 12, 0x7FFFFFFF); }},
    {"record size 0 with records counted", [] { return withWord(3, 12, 0); }},
    {"bytes beyond a full file", [] {
         auto f = soundFile(kCapacity);
         f.resize(f.size() + 40, 0xAB);
         fixCrc(f);
         return f;
     }},
};

}  // namespace

class CircularBufferBadFiles : public HistoryFileTest {
protected:
    // Sets the file up from `file` and checks what the buffer made of it.
    CCircularBuffer* start(const std::vector<std::uint8_t>& file) {
        write(kPath, file);
        HangGuard guard(30);
        return CCircularBuffer_Create(kCapacity, kPath, kHistoryFormatVersion, kSize);
    }
};

TEST_F(CircularBufferBadFiles, SoundFileIsLoaded) {
    std::vector<std::uint8_t> file = soundFile(3);
    CCircularBuffer* buffer = start(file);
    EXPECT_EQ(1, buffer->initialised);
    EXPECT_EQ(3u, CCircularBuffer_getCount(buffer));
    EXPECT_EQ(file, bytes(kPath));
    CCircularBuffer_Destroy(buffer);
}

TEST_F(CircularBufferBadFiles, IsReplacedByAnEmptyFile) {
    for (const BadFile& bad : kBadFiles) {
        SCOPED_TRACE(bad.what);
        CCircularBuffer* buffer = start(bad.make());
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(1, buffer->initialised);
        EXPECT_EQ(0u, CCircularBuffer_getCount(buffer));
        EXPECT_EQ(emptyFile(1, kCapacity), bytes(kPath));
        // the new file takes records from slot 0
        CCircularBuffer_addItem(buffer, frameworkAlloc(kSize), kSize, 1);
        std::vector<std::uint8_t> after = bytes(kPath);
        EXPECT_TRUE(crcMatches(after));
        EXPECT_EQ(1u, header(after).next);
        CCircularBuffer_Destroy(buffer);
    }
}

TEST_F(CircularBufferBadFiles, FileChangedUnderARunningBufferIsReplacedAtTheNextRecord) {
    // a sound CRC over an unsound header: the check before the write finds it
    CCircularBuffer* buffer = start(soundFile(3));
    write(kPath, withWord(3, 20, kCapacity + 7));
    CCircularBuffer_addItem(buffer, frameworkAlloc(kSize), kSize, 1);
    EXPECT_EQ(emptyFile(1, kCapacity), bytes(kPath));
    EXPECT_EQ(4u, CCircularBuffer_getCount(buffer));
    CCircularBuffer_Destroy(buffer);
}

TEST_F(CircularBufferBadFiles, RandomHeadersNeitherHangNorCrash) {
    const unsigned seed = 20240607u;
    std::mt19937 random(seed);
    auto word = [&](std::uint32_t below) {
        return below == 0 ? std::uint32_t(random()) : std::uint32_t(random() % below);
    };
    const std::vector<std::uint8_t> empty = emptyFile(1, kCapacity);
    HangGuard guard(120);
    int loaded = 0;
    for (int round = 0; round < 1500; ++round) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed << " round " << round);
        std::vector<std::uint8_t> file(24);
        if (random() % 4 == 0) {
            for (auto& b : file) {
                b = std::uint8_t(random());
            }
        } else {
            // plausible words, so that more than the CRC check is reached
            const std::uint32_t sizes[] = {0, kSize, 24, 1, 280, word(0)};
            putBe32(file, 4, random() % 3 == 0 ? word(4) : 1);
            putBe32(file, 8, random() % 3 == 0 ? word(0) : kCapacity);
            putBe32(file, 12, sizes[random() % 6]);
            putBe32(file, 16, random() % 5 == 0 ? word(0) : word(2));
            putBe32(file, 20, random() % 5 == 0 ? word(0) : word(kCapacity + 3));
        }
        std::uint32_t tail = random() % 3 == 0 ? word(5000) : header(file).recordSize * word(kCapacity + 1);
        tail = std::min<std::uint32_t>(tail, 8000);
        for (std::uint32_t i = 0; i < tail; ++i) {
            file.push_back(std::uint8_t(random()));
        }
        if (random() % 4 != 0) {
            fixCrc(file);
        }
        write(kPath, file);
        CCircularBuffer* buffer = CCircularBuffer_Create(kCapacity, kPath, kHistoryFormatVersion, kSize);
        ASSERT_NE(nullptr, buffer);
        ASSERT_EQ(1, buffer->initialised);
        ASSERT_LE(CCircularBuffer_getCount(buffer), kCapacity);
        std::vector<std::uint8_t> after = bytes(kPath);
        if (after != empty) {
            ASSERT_EQ(file, after) << "a file is either loaded as it is or replaced";
            ++loaded;
        }
        CCircularBuffer_addItem(buffer, frameworkAlloc(kSize), kSize, 1);
        after = bytes(kPath);
        ASSERT_TRUE(crcMatches(after));
        ASSERT_LT(header(after).next, kCapacity);
        ASSERT_LE(after.size(), 24u + kCapacity * kSize);
        CCircularBuffer_Destroy(buffer);
    }
    std::printf("[ fuzz ] %d of 1500 random files were sound and loaded\n", loaded);
}
