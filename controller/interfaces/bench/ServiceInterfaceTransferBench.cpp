// Data transfer through the service interface against the plain file work
// it stands for: a 10 MiB upload in 247-byte chunks through handleRequest
// against writing the same chunks to a file, and a 100 kB event-history
// read-out in blocks against reading a file of that size.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/HistoryEntries.h"
#include "framework/Framework.h"
#include "interfaces/CAccessCodeCalculator.h"
#include "interfaces/CAccessLevelSession.h"
#include "interfaces/CFrameBuffer.h"
#include "interfaces/CInterfaceManager.h"
#include "interfaces/CServiceApplicationLayer.h"
#include "interfaces/CServiceInterface.h"
#include "interfaces/ServiceProtocol.h"
#include "model/CParameterManager.h"
#include "sim/SimBoard.h"
#include "system/services/OSystemServicesPackage.h"
#include "testsupport/TestBoardRoot.h"

// Times complete transfers through the service interface's request handler and, next to them, the
// same amounts of data moved with direct file calls. One shared setup wires the managers, the
// service interface and the application layer, then logs the interface on at level 4 and asks for
// control before any request is sent. A transfer is a select, a run of data blocks and a close, in
// that order, each a hand-built byte array passed through request(). The benchmarks look at the
// response bytes to decide whether a transfer goes on.
extern std::size_t gBenchEventCount;

namespace {

constexpr std::uint32_t kUploadSize = 10u * 1024u * 1024u;
// With the 8 header bytes in front, a full request is 255 bytes long. The chunk length travels in
// a single header byte, so this must not exceed 255.
constexpr int kChunk = 247;
constexpr std::size_t kHistoryBytes = 100 * 1000;

int acceptAny(void*, std::uint16_t, std::uint16_t) { return 0; }

struct TransferSetup {
    CParameterManager* parameters = nullptr;
    CAccessCodeCalculator* calculator = nullptr;
    CInterfaceManager* manager = nullptr;
    CServiceInterface* si = nullptr;
    CServiceApplicationLayer* app = nullptr;
    InterfaceId id = 0;
    // The direct-file benchmarks put their files here too, so they work on the file system that
    // holds the board root.
    std::string root;
    int loggingHandle = 0;

    TransferSetup() {
        std::string pattern = testMakeTempFolder("km09-svc-bench");
        const char* made = pattern.empty() ? nullptr : pattern.c_str();
        root = made != nullptr ? made : "/tmp";
        simBoardSetRoot(root);
        frameworkInit();
        parameters = CParameterManager_Create();
        calculator = CAccessCodeCalculator_Create();
        CAccessCodeCalculator_setLevel4Hook(calculator, this, acceptAny);
        manager = CInterfaceManager_Create();
        CInterfaceManager_setItsParameterManager(manager, parameters);
        CInterfaceManager_setItsCAccessCodeCalculator(manager, calculator);
        // Published before the service interface is created, so a lookup through these slots finds
        // the same three objects.
        packageSingletonSet(eSlotParameterManager, parameters);
        packageSingletonSet(eSlotInterfaceManager, manager);
        packageSingletonSet(eSlotAccessCodeCalculator, calculator);
        id = CInterfaceManager_registerInterface(manager, "BenchService", 0);
        CAccessLevelSession* session = CInterfaceManager_findSession(manager, id);
        // The steps build on each other: a fresh reference code, the wanted level, then the code.
        // The value 1 serves because the level 4 hook ignores it. Control is requested last, with
        // the log-on already entered.
        CAccessLevelSession_newReferenceCode(session);
        CAccessLevelSession_setRequestedLevel(session, 4);
        CAccessLevelSession_setAccessCode(session, 1);
        CAccessLevelSession_enterAccessCode(session);
        CInterfaceManager_requestControl(manager, id);
        si = CServiceInterface_Create(EthernetIFC, "BenchIfc", id, nullptr);
        // the benchmark's logging manager is only a handle (BenchServices.cpp)
        CServiceInterface_setItsCLoggingManager(si, reinterpret_cast<CLoggingManager*>(&loggingHandle));
        app = CServiceApplicationLayer_Create(EthernetIFC);
        // Joined before either side starts, so neither begins its behaviour without the other.
        CServiceInterface_connect(si, app);
        CServiceInterface_startBehavior(si);
        CServiceApplicationLayer_startBehavior(app);
    }
};

TransferSetup& transferSetup() {
    static TransferSetup instance;
    return instance;
}

// Runs the handler in the caller's thread, so the answer can be read as soon as this returns.
// Callers reuse one response for all requests and must read it before sending the next.
void request(CServiceApplicationLayer* app, const std::uint8_t* bytes, int count, CFrameBuffer* response) {
    CFrameBuffer in;
    CFrameBuffer_Init(&in);
    CFrameBuffer_putBytes(&in, bytes, count);
    CServiceApplicationLayer_handleRequest(app, &in, response);
}

// Builds a select request: 8 header bytes, the last one the name's length, then the name without
// its terminator. "Histo.Event" has 11 characters and gives 19 bytes; "Bin.Application" has 15
// and, with the 6 extra bytes of type 2, gives 29.
std::vector<std::uint8_t> selectBytes(std::uint8_t type, const char* name, std::uint32_t size) {
    const std::size_t length = std::strlen(name);
    std::vector<std::uint8_t> out = {0x00, 0x03, type, 0x00, 0x00, 0x00, 0x5F, static_cast<std::uint8_t>(length)};
    for (std::size_t i = 0; i < length; ++i) {
        out.push_back(static_cast<std::uint8_t>(name[i]));
    }
    if (type == 2) {
        out.push_back(0x00);
        out.push_back(0x40);
        // The size goes out lowest byte first: 10 MiB is 0x00A00000 and becomes 00 00 A0 00.
        for (int shift = 0; shift < 32; shift += 8) {
            out.push_back(static_cast<std::uint8_t>(size >> shift));
        }
    }
    return out;
}

std::vector<std::uint8_t> chunkData() {
    std::vector<std::uint8_t> data(kChunk);
    for (int i = 0; i < kChunk; ++i) {
        data[i] = static_cast<std::uint8_t>(i * 7);
    }
    return data;
}

// 10 MiB announced, all but its last byte sent in 247-byte chunks, closed
// short: the file goes away and nothing is handed on.
void BM_UploadThroughHandleRequest(benchmark::State& state) {
    TransferSetup& s = transferSetup();
    const std::vector<std::uint8_t> data = chunkData();
    // Header and data stay in one array for the whole run; only byte 2 and the length in byte 7
    // are rewritten for each chunk.
    std::uint8_t chunk[8 + kChunk] = {0x00, 0x03, 0x04, 0x02, 0x81, 0x00, 0x5F, kChunk};
    std::memcpy(chunk + 8, data.data(), kChunk);
    CFrameBuffer response;
    const std::vector<std::uint8_t> select = selectBytes(2, "Bin.Application", kUploadSize);
    const std::uint8_t close[] = {0x00, 0x03, 0x06, 0x00, 0x81, 0xFF};
    for (auto _ : state) {
        request(s.app, select.data(), static_cast<int>(select.size()), &response);
        // Any other last byte counts as a refusal. Going on would time the handling of unwanted
        // chunks instead of a transfer.
        if (response.data[response.length - 1] != 0xFF) {
            state.SkipWithError("select write refused");
            break;
        }
        std::uint32_t sent = 0;
        std::uint32_t requests = 0;
        // Stopping one byte short of the announced size keeps the upload incomplete. The 10485759
        // bytes take 42453 requests: 42452 full chunks and a last one of 115 bytes.
        while (sent < kUploadSize - 1) {
            const int n = static_cast<int>(std::min<std::uint32_t>(kChunk, kUploadSize - 1 - sent));
            // The first chunk of each upload carries 0x03 and the following ones 0x04.
            chunk[2] = sent == 0 ? 0x03 : 0x04;
            chunk[7] = static_cast<std::uint8_t>(n);
            request(s.app, chunk, 8 + n, &response);
            sent += static_cast<std::uint32_t>(n);
            // Lets the application layer's task catch up so that its queued events do not pile up;
            // this happens 10 times per upload and is part of the measured time.
            if (++requests % 4096 == 0) {
                frameworkTaskWaitIdle(&s.app->task, 5000);  // the supervision's restart events
            }
        }
        request(s.app, close, sizeof close, &response);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kUploadSize);
}

void BM_SameChunksToAFile(benchmark::State& state) {
    TransferSetup& s = transferSetup();
    const std::vector<std::uint8_t> data = chunkData();
    const std::string path = s.root + "/direct-upload";
    for (auto _ : state) {
        // O_EXCL makes the open fail if the file exists, so each pass depends on the unlink at the
        // end of the one before.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        std::uint32_t sent = 0;
        while (sent < kUploadSize - 1) {
            const std::uint32_t n = std::min<std::uint32_t>(kChunk, kUploadSize - 1 - sent);
            // A short write counts as a failure too. The break leaves only the inner loop, so the
            // file is still closed and removed.
            if (::pwrite(fd, data.data(), n, sent) != static_cast<ssize_t>(n)) {
                state.SkipWithError("write failed");
                break;
            }
            sent += n;
        }
        ::close(fd);
        ::unlink(path.c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kUploadSize);
}

// An event history of 100 kB (24-byte records), select to close.
void BM_HistoryReadOutThroughHandleRequest(benchmark::State& state) {
    TransferSetup& s = transferSetup();
    // The division rounds down: 100000 / 24 gives 4166 records, or 99984 bytes. It is set before
    // the first select so that the whole read-out sees one count.
    gBenchEventCount = kHistoryBytes / 24;
    const std::vector<std::uint8_t> select = selectBytes(1, "Histo.Event", 0);
    std::uint8_t blockRequest[] = {0x00, 0x03, 0x03, 0x00, 0x0B, 0xFF};
    const std::uint8_t close[] = {0x00, 0x03, 0x06, 0x00, 0x0B, 0xFF};
    CFrameBuffer response;
    std::size_t bytes = 0;
    for (auto _ : state) {
        request(s.app, select.data(), static_cast<int>(select.size()), &response);
        // The previous pass left 0x04 here, and the first block request after a select must carry
        // 0x03 again.
        blockRequest[2] = 0x03;
        for (;;) {
            request(s.app, blockRequest, sizeof blockRequest, &response);
            bytes += response.length;
            blockRequest[2] = 0x04;
            // Another block is asked for only while the answer is longer than 6 bytes and its byte
            // 3 is 0x02. The length is tested first, so byte 3 is not looked at in a short answer.
            if (response.length <= 6 || response.data[3] != 0x02) {
                break;
            }
        }
        request(s.app, close, sizeof close, &response);
        // Inside the timed loop, so the events a read-out leaves behind are paid for by that pass
        // and do not burden the next.
        frameworkTaskWaitIdle(&s.app->task, 5000);
    }
    benchmark::DoNotOptimize(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kHistoryBytes));
}

void BM_SameBytesReadFromAFile(benchmark::State& state) {
    TransferSetup& s = transferSetup();
    const std::string path = s.root + "/direct-history";
    {
        // The file is written once, before timing starts; O_TRUNC replaces what an earlier run of
        // this function left.
        std::vector<std::uint8_t> content(kHistoryBytes, 0x5A);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
            state.SkipWithError("write failed");
        }
        ::close(fd);
    }
    std::vector<std::uint8_t> buffer(kHistoryBytes);
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t got = 0;
        // read() may return less than asked, so each call continues at got; end of file or an
        // error ends the loop.
        while (got < kHistoryBytes) {
            ssize_t n = ::read(fd, buffer.data() + got, kHistoryBytes - got);
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kHistoryBytes));
}

}  // namespace

// Registered in pairs, so each transfer is reported next to its plain file counterpart in the same
// unit. Wall-clock time is used because waiting for files or for the task is not CPU time of this
// thread.
BENCHMARK(BM_UploadThroughHandleRequest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SameChunksToAFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HistoryReadOutThroughHandleRequest)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SameBytesReadFromAFile)->Unit(benchmark::kMicrosecond)->UseRealTime();
