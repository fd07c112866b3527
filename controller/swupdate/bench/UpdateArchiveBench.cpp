// Figures of the program update, each against its floor in the same run:
// - a 10 MB update archive checked member by member and unpacked through
//   the staging folder into its target, against plain "tar -xjf" of the same
//   archive (the command the unchecked update ran);
// - a whole update run of the controller's program archive (progress
//   tracker, parameters 15, 26 and 27, the component's publication) against
//   the sum of its steps (register, backup, install, finish) called alone.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

#include "adapter/OHardware.h"
#include "framework/Framework.h"
#include "model/CParameter.h"
#include "model/CParameterDictionary.h"
#include "model/CParameterManager.h"
#include "sim/SimBoard.h"
#include "sim/SimCommand.h"
#include "swupdate/CGenericSoftwareUpdaterStatechart.h"
#include "swupdate/CLocalTarBzUpdater.h"
#include "swupdate/UpdateArchive.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"
#include "testsupport/SimTestRoot.h"
#include "testsupport/dictionary/TestDictionary.h"
#include "update/CGenericSoftwareUpdaterRecord.h"
#include "update/CUpdateComponent.h"
#include "update/UpdateDefs.h"

// --- services of the figures: no error handler, no event history, the
// update's parameters in a manager of the bench's own ---

namespace {

// Null until BenchBoard has created the manager and stored it here. CParameterManager_getInstance
// hands it out, and being atomic it may be read from a task other than the one that stores it.
std::atomic<CParameterManager*> gBenchParameters{nullptr};
std::vector<CParameter*> gBenchMade;

// Called back through kBenchDictionary to fill a manager. The rows hold just the parameters that a
// run of the updater uses, so the figures do not depend on the firmware's full dictionary.
std::uint16_t createBenchParameters(CParameterManager* manager) {
    using TS = TestSegment;
    const std::vector<TestDictionaryRow> rows = {
        {15, "KM09_INTEGRATION_LEVEL", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {26, "KM09_TOTAL_AMOUNT_FOR_DOWNLOAD", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {27, "KM09_CURRENT_AMOUNT_FOR_DOWNLOAD", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {33, "KM09_COMPONENT_ACT_SWVERSION", UINT32, 200, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {35, "KM09_COMPONENT_UPDATEINDICATION", UINT8, 200, TS::None, eSetPoint, 1, 3, "0", "1", "0"},
    };
    return testDictionaryBuild(manager, rows, &gBenchMade);
}
const ParameterDictionarySource kBenchDictionary = {createBenchParameters};
// The variable exists for its initializer alone: the comma expression installs the source during
// static initialization and then yields true. The source is therefore in place before main, and so
// before BenchBoard creates the parameter manager.
[[maybe_unused]] const bool kBenchDictionaryInstalled = (CParameterDictionary_setSource(&kBenchDictionary), true);

}  // namespace

// These definitions satisfy the linker in place of the real services, so they need external
// linkage and stand outside the unnamed namespace. Reports answer 1 and log calls do nothing,
// which keeps the cost of both out of the figures.
CParameterManager* CParameterManager_getInstance(void) { return gBenchParameters.load(); }
CErrorHandler* CErrorHandler_getInstance(void) { return nullptr; }
int CErrorHandler_reportError(CErrorHandler*, ErrorClass, std::uint32_t, std::uint32_t, std::uint32_t) { return 1; }
int CErrorHandler_unreportError(CErrorHandler*, ErrorClass, std::uint32_t, std::uint32_t, std::uint32_t) { return 1; }
CLoggingManager* CLoggingManager_getInstance(void) { return nullptr; }
void CLoggingManager_logEvent(CLoggingManager*, std::uint32_t, std::int32_t, std::int32_t) {}
void CLoggingManager_logParameterChange(CLoggingManager*, std::int32_t, std::int32_t, std::uint16_t, std::uint8_t) {}

namespace {

namespace fs = std::filesystem;

// 10u << 20 is 10485760 bytes, which kArchiveFiles splits into ten members of 1048576 bytes each.
constexpr std::size_t kArchiveBytes = 10u << 20;  // the archive's size: its members barely compress
constexpr int kArchiveFiles = 10;
constexpr std::size_t kProgramBytes = 2u << 20;   // the program archive of the run figures

// Data that bzip2 cannot shrink much, so that the archive is about its size.
std::string noisyContent(std::size_t size, std::uint32_t seed) {
    std::string content(size, '\0');
    // A xorshift generator whose state is zero stays at zero, so the lowest bit is set. Seeds 0
    // and 1 thus both start at 1 and give equal content. That does not help bzip2, whose blocks
    // hold at most 900 kB while the copies lie over 1 MB apart.
    std::uint32_t x = seed | 1u;
    for (char& c : content) {
        // One xorshift step per byte, of which the low eight bits are kept. From x = 1 the three
        // shifts give 0x2001, 0x2001 and 0x42021, so the first byte is 0x21. Fixed seeds give the
        // same archive in every run.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    return content;
}

// Takes a host path, so callers map board paths with simBoardPath first. The size is divided
// evenly among the members; a remainder of the division would be dropped.
void writeBenchArchive(const std::string& path, std::size_t bytes, int files) {
    archive* a = archive_write_new();
    archive_write_add_filter_bzip2(a);
    archive_write_set_format_pax_restricted(a);
    archive_write_open_filename(a, path.c_str());
    for (int i = 0; i < files; ++i) {
        const std::string content = noisyContent(bytes / static_cast<std::size_t>(files), static_cast<std::uint32_t>(i));
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, ("bin/part" + std::to_string(i)).c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // A tar header stands before its data and carries the length, so the size must be set
        // before the header is written.
        archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
        archive_write_header(a, entry);
        archive_write_data(a, content.data(), content.size());
        archive_entry_free(entry);
    }
    // Closing writes the end of the tar archive and flushes the compressor; without it the file
    // would be incomplete.
    archive_write_close(a);
    archive_write_free(a);
}

// The board with the archives, made once for all figures.
struct BenchBoard {
    // Declared first and so constructed first: the constructor body maps its board paths only once
    // the root is there.
    SimTestRoot root{"km09-swbench"};
    std::string bigArchive = "/opt/ZQ/prog/UpdateFiles/big.tar.bz2";
    // A relative name, as a component carries it; it resolves below the program folder, where
    // UpdateFiles has been created.
    std::string programArchive = "./UpdateFiles/ctrl.tar.bz2";
    CParameterManager* parameters = nullptr;

    BenchBoard() {
        fs::create_directories(simBoardPath("/opt/ZQ/prog/UpdateFiles"));
        fs::create_directories(simBoardPath("/opt/ZQ/prog/bin"));
        writeBenchArchive(simBoardPath(bigArchive), kArchiveBytes, kArchiveFiles);
        writeBenchArchive(simBoardPath(programArchive), kProgramBytes, 2);
        unsetenv(kStartupResultVariable);  // no backup: the figures are the install's
        frameworkInit();
        parameters = CParameterManager_Create();
        gBenchParameters.store(parameters);
    }
};

BenchBoard& board() {
    // Built by whichever figure runs first. The figures call board() ahead of their timed loops,
    // so writing the archives is not measured.
    static BenchBoard* made = new BenchBoard();  // lives until the program ends
    return *made;
}

void BM_ArchiveCheckedAndUnpacked(benchmark::State& state) {
    BenchBoard& b = board();
    const std::string staging = simBoardPath("/opt/ZQ/.bench.new");
    const std::string target = simBoardPath("/opt/ZQ/bench.checked");
    for (auto _ : state) {
        std::string why;
        // The short circuit keeps an archive that failed its check from being moved; either step
        // leaves its reason in why. From the second iteration on, the move meets the files of the
        // previous one, as an update over an installed program does.
        if (updateArchiveExtract(simBoardPath(b.bigArchive), staging, &why) != eArchiveOk ||
            updateMoveInto(staging, target, &why) != 0) {
            state.SkipWithError(why.c_str());
            break;
        }
    }
    // The rate counts the compressed size of the archive, in this figure and in the tar floor
    // alike, so the two can be compared directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(simBoardPath(b.bigArchive))));
}
BENCHMARK(BM_ArchiveCheckedAndUnpacked)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ArchiveTarFloor(benchmark::State& state) {
    BenchBoard& b = board();
    // tar -C enters an existing folder and does not create one.
    fs::create_directories(simBoardPath("/opt/ZQ/bench.tar"));
    for (auto _ : state) {
        // The arguments stay board paths here, whereas the checked figure maps its paths before
        // the call.
        if (simRunCommand({"tar", "-xjf", b.bigArchive, "-C", "/opt/ZQ/bench.tar"}) != 0) {
            state.SkipWithError("tar failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(simBoardPath(b.bigArchive))));
}
// Wall time is what counts, because the work of tar is done by a command and not by this thread.
BENCHMARK(BM_ArchiveTarFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpdateRunWhole(benchmark::State& state) {
    BenchBoard& b = board();
    // Only the record is filled, without the statechart's init or start, so the update runs in the
    // benchmark's own thread.
    auto* me = new CGenericSoftwareUpdater();
    me->itsCParameterManager = b.parameters;
    CUpdateComponent* controller = CUpdateComponent_Create(kControllerComponent);
    CUpdateComponent_setDownloadFormat(controller, eDownloadLocalTarBz);
    CUpdateComponent_setFileName(controller, b.programArchive.c_str());
    CGenericSoftwareUpdater_addComponent(me, controller);
    me->componentCount = 1;
    for (auto _ : state) {
        // A successful run clears the component's update mark, so it has to be set again for each
        // iteration. A mark still set after the run means that the install failed.
        CUpdateComponent_setUpdateIndication(controller, 1);
        CGenericSoftwareUpdater_updateAllComponents(me);
        if (controller->shallComponentBeeUpdated != 0) {
            state.SkipWithError("the program was not installed");
            break;
        }
    }
    frameworkWaitAllIdle(10000);  // the last tracker ends itself
    // Reached after a skipped run as well, since the error leaves only the loop. The wait above
    // comes first so that no tracker is still at work when the record goes away.
    CGenericSoftwareUpdater_cleanupUpdateData(me);
    delete me;
}
BENCHMARK(BM_UpdateRunWhole)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor for the whole run: the same archive and component, but no progress tracker attached
// and no updater record around the steps. The start-up result is unset, so the backup step copies
// nothing here either.
void BM_UpdateRunStepsAlone(benchmark::State& state) {
    BenchBoard& b = board();
    for (auto _ : state) {
        CLocalTarBzUpdater* updater = CLocalTarBzUpdater_Create();
        CLocalTarBzUpdater_setFileName(updater, b.programArchive.c_str());
        CLocalTarBzUpdater_setComponentNumber(updater, kControllerComponent);
        CLocalTarBzUpdater_register(updater);
        // Each step returns 0 on success, so the sum is 0 when all three succeeded.
        const int failed = CLocalTarBzUpdater_backupProgram(updater) + CLocalTarBzUpdater_installArchive(updater) +
                           CLocalTarBzUpdater_finish(updater);
        // Destroyed before the result is looked at, so that a failed iteration releases its
        // updater too.
        CLocalTarBzUpdater_Destroy(updater);
        if (failed != 0) {
            state.SkipWithError("a step failed");
            break;
        }
    }
}
BENCHMARK(BM_UpdateRunStepsAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
