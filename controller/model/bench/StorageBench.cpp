// Parameter storage: the flush of a file segment with 200 records (a new
// file, synchronous writes, put in place by rename) against writing the
// same block in place; the flush of EEPROM region 2 with its second copy
// against writing its block once in place, as a flush without the copy
// did; and a parameter-set save plus load.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "model/CParameterManager.h"
#include "model/ParameterStorageFormat.h"
#include "model/ParameterStorageIo.h"
#include "sim/SimBoard.h"
#include "sim/SimEeprom.h"
#include "base/ByteOrder.h"
#include "testsupport/TestBoardRoot.h"

namespace {

constexpr char kPath[] = "./param/flash/BenchSegment";

class BenchRoot {
public:
    BenchRoot() {
        std::string pattern = testMakeTempFolder("km09-bench");
        dir_ = pattern;
        simBoardSetRoot(dir_);
    }
    ~BenchRoot() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

private:
    std::string dir_;
};

// 200 records as the flash segment holds them: mostly 32- and 16-bit
// settings, some texts.
CFileSegment* filledSegment() {
    CFileSegment* segment = CFileSegment_Create(kPath, 0, 0);
    std::uint8_t text[kVectorSize] = {};
    CDataType_parseLiteral(VECTOR, "192.168.100.1", text);
    for (std::uint32_t index = 1; index <= 200; ++index) {
        std::uint32_t value = index * 7;
        if (index % 20 == 0) {
            CFileSegment_write(segment, index, VECTOR, 1, text);
        } else if (index % 2 == 0) {
            std::uint16_t half = static_cast<std::uint16_t>(value);
            CFileSegment_write(segment, index, UINT16, 1, &half);
        } else {
            CFileSegment_write(segment, index, UINT32, 1, &value);
        }
    }
    return segment;
}

void BM_SegmentFlush200Records(benchmark::State& state) {
    BenchRoot root;
    CFileSegment* segment = filledSegment();
    for (auto _ : state) {
        if (CFileSegment_flush(segment) != 0) {
            state.SkipWithError("flush failed");
            break;
        }
    }
    CFileSegment_Destroy(segment);
}
BENCHMARK(BM_SegmentFlush200Records)->Unit(benchmark::kMillisecond);

// Baseline: the same bytes written over the only copy in place with
// synchronous writes, as a flush without the rename would do.
void BM_BaselineInPlaceWrite(benchmark::State& state) {
    BenchRoot root;
    CFileSegment* segment = filledSegment();
    CFileSegment_flush(segment);
    const std::string file = simBoardPath(std::string(kPath) + ".1");
    std::vector<char> bytes(static_cast<std::size_t>(std::filesystem::file_size(file)));
    int in = ::open(file.c_str(), O_RDONLY);
    ssize_t got = ::read(in, bytes.data(), bytes.size());
    ::close(in);
    benchmark::DoNotOptimize(got);
    for (auto _ : state) {
        int out = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_DSYNC, 0700);
        ssize_t written = ::write(out, bytes.data(), bytes.size());
        ::close(out);
        benchmark::DoNotOptimize(written);
    }
    CFileSegment_Destroy(segment);
}
BENCHMARK(BM_BaselineInPlaceWrite)->Unit(benchmark::kMillisecond);

// Region 2 as the generator fills it: the integration level and the stored
// system time.
CEepromSegment* filledRegion2() {
    simEepromPrepare();
    CEepromSegment* segment = CEepromSegment_Create(0, kEepromRegion2Offset, kEepromRegion2Size);
    CEepromSegment_load(segment);
    std::uint8_t level = 2;
    std::uint8_t time96[kTime96ElementSize] = {};
    CEepromSegment_write(segment, 15, UINT8, 1, &level);
    CEepromSegment_write(segment, 338, TIME96, 1, time96);
    return segment;
}

void BM_EepromSegmentFlushWithCopy(benchmark::State& state) {
    BenchRoot root;
    CEepromSegment* segment = filledRegion2();
    for (auto _ : state) {
        if (CEepromSegment_flush(segment) != 0) {
            state.SkipWithError("flush failed");
            break;
        }
    }
    CEepromSegment_Destroy(segment);
}
BENCHMARK(BM_EepromSegmentFlushWithCopy)->Unit(benchmark::kMicrosecond);

// Floor: the same block written once at the region offset, the magic last,
// through the same EEPROM device.
void BM_Floor_EepromSingleWrite(benchmark::State& state) {
    BenchRoot root;
    CEepromSegment* segment = filledRegion2();
    CEepromSegment_flush(segment);
    CAdapter* adapter = parameterStorageAdapter();
    const std::size_t length = segment->writePosition;
    std::vector<std::uint8_t> block(length);
    parameterStorageLockEeprom();
    StorageHandle eeprom = parameterStorageOpenEeprom(adapter);
    parameterStorageSeek(adapter, eeprom, kEepromRegion2Offset);
    parameterStorageRead(adapter, eeprom, block.data(), static_cast<int>(length));
    parameterStorageClose(adapter, eeprom);
    parameterStorageUnlockEeprom();
    std::uint8_t magic[2];
    putBe16(magic, kSegmentMagic);
    block[0] = 0;
    block[1] = 0;
    for (auto _ : state) {
        parameterStorageLockEeprom();
        eeprom = parameterStorageOpenEeprom(adapter);
        bool ok = parameterStorageSeek(adapter, eeprom, kEepromRegion2Offset) == 0 &&
                  parameterStorageWrite(adapter, eeprom, block.data(), static_cast<int>(length)) ==
                      static_cast<int>(length) &&
                  parameterStorageSeek(adapter, eeprom, kEepromRegion2Offset) == 0 &&
                  parameterStorageWrite(adapter, eeprom, magic, 2) == 2;
        ok = parameterStorageClose(adapter, eeprom) == 0 && ok;
        parameterStorageUnlockEeprom();
        if (!ok) {
            state.SkipWithError("write failed");
            break;
        }
    }
    CEepromSegment_Destroy(segment);
}
BENCHMARK(BM_Floor_EepromSingleWrite)->Unit(benchmark::kMicrosecond);

void BM_ParameterSetSaveAndLoad(benchmark::State& state) {
    BenchRoot root;
    CParameterManager* manager = CParameterManager_Create();
    for (auto _ : state) {
        if (CParameterManager_saveParameterSet(manager, 1) != 0 || CParameterManager_loadParameterSet(manager, 1) != 0) {
            state.SkipWithError("save or load failed");
            break;
        }
    }
    CParameterManager_Destroy(manager);
}
BENCHMARK(BM_ParameterSetSaveAndLoad)->Unit(benchmark::kMillisecond);

}  // namespace
