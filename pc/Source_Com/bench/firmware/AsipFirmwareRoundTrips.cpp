// Round trips of the TCP master against the running ctrl_generator, each
// next to the bare TCP floor: the same request and answer bytes exchanged
// over a plain loopback socket with a responder that only echoes a fixed
// answer.
#include "Source_Com/CComAsipEthernetBackend.h"
#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComAsipSerialBackend.h"
#include "Source_Com/CComEthernetFileTransferThread.h"
#include "Source_Com/CComVariant.h"
#include "Source_Com/ComParameterIndices.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/SoftOsziReadFile.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

// Size of the file that main places and the download must deliver; the byte rates of both download
// benchmarks rest on it.
constexpr int kFileBytes = 1024 * 1024;

// Started by main before any benchmark runs and shared by all that talk to the firmware; main also
// ends it.
std::unique_ptr<CtrlGeneratorProcess> g_generator;
std::uint16_t g_port = 0;

// TCP is a byte stream, so one read may return only part of a frame; this repeats until size bytes
// are there. False on an error or when the peer closes first.
bool readFully(int fd, char* data, int size)
{
    int done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, static_cast<size_t>(size - done));
        if (n <= 0)
            return false;
        done += static_cast<int>(n);
    }
    return true;
}

// A loopback TCP pair: the responder thread reads one frame and writes the
// fixed answer frame, until the client closes.
class FloorPair
{
public:
    // Sets up both ends in the calling thread. The address has port 0, so the system picks a free
    // port.
    explicit FloorPair(const QByteArray& answerFrame)
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 1);
        // Reads back the port the system chose, which the connect below needs.
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_client = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(m_client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // The connect above can finish before this accept, because the kernel completes the
        // handshake for a listening socket; no second thread is needed for it.
        const int server = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        // Without TCP_NODELAY, small frames could be held back to be merged, and the floor would
        // measure that delay.
        const int one = 1;
        ::setsockopt(m_client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The thread captures the socket and the answer by value, so it depends on neither the
        // constructor's locals nor its argument.
        m_responder = std::thread([server, answerFrame] {
            char buffer[256];
            // The first byte of a frame tells how many follow, at most 255, so 256 bytes hold any
            // frame. The cast to quint8 keeps lengths above 127 from turning negative.
            while (readFully(server, buffer, 1) && readFully(server, buffer + 1, static_cast<quint8>(buffer[0]))) {
                if (::write(server, answerFrame.constData(), static_cast<size_t>(answerFrame.size())) != answerFrame.size())
                    break;
            }
            ::close(server);
        });
    }
    ~FloorPair()
    {
        ::shutdown(m_client, SHUT_RDWR);
        ::close(m_client);
        // The shutdown above makes the responder's read return 0, which ends its loop; without
        // that this join would wait forever. A std::thread destroyed unjoined would end the
        // program.
        m_responder.join();
    }
    // The answer buffer must hold 256 bytes: the length byte and up to 255 more.
    bool exchange(const QByteArray& request, char* answer)
    {
        if (::write(m_client, request.constData(), static_cast<size_t>(request.size())) != request.size())
            return false;
        return readFully(m_client, answer, 1) && readFully(m_client, answer + 1, static_cast<quint8>(answer[0]));
    }

private:
    int m_client = -1;
    std::thread m_responder;
};

// Returns null when the connection fails, so each caller has to test the pointer first.
std::unique_ptr<CComAsipEthernetMaster> connectedMaster()
{
    auto master = std::make_unique<CComAsipEthernetMaster>();
    master->setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", g_port));
    if (!comIsSuccess(master->connectToDevice()))
        return nullptr;
    return master;
}

// Whole frames with their length byte: 06 is followed by 6 bytes, and 0b in the answer by 11.
const QByteArray kRead105 = QByteArray::fromHex("060001690001ff");
const QByteArray kAnswer105 = QByteArray::fromHex("0b4001690001000402000000");

void BM_ReadOneParameter_Master(benchmark::State& state)
{
    auto master = connectedMaster();
    if (!master) {
        state.SkipWithError("no connection");
        return;
    }
    CComParamVal value;
    for (auto _ : state) {
        if (!comIsSuccess(master->readParameter(CComParamDef(kParamDeviceType, 1, CComVariant::sint32), &value))) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
// Real time is needed because most of an exchange is spent waiting for the peer, which uses no CPU
// time in this thread.
BENCHMARK(BM_ReadOneParameter_Master)->UseRealTime()->MinTime(1.0);

// Sends the same request bytes as a device-type read but gets a fixed answer, so the difference
// from the master's time is the cost of the master and the firmware together.
void BM_ReadOneParameter_TcpFloor(benchmark::State& state)
{
    FloorPair pair(kAnswer105);
    char answer[256];
    for (auto _ : state)
        benchmark::DoNotOptimize(pair.exchange(kRead105, answer));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadOneParameter_TcpFloor)->UseRealTime()->MinTime(1.0);

void BM_Download1MB_SoftOszi_Master(benchmark::State& state)
{
    auto master = connectedMaster();
    // Holds the downloaded file and is removed with its content when the benchmark function ends.
    QTemporaryDir dir;
    if (!master) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state) {
        const E_ComErrorCode selected = master->downloadFile("SoftOszi", dir.filePath("oszi.bin"));
        if (!comIsSuccess(selected)) {
            state.SkipWithError(("select failed: error " + std::to_string(static_cast<int>(selected))).c_str());
            break;
        }
        // downloadFile's result covers the selection; the transfer goes on in its own thread, so
        // the pass must wait here to time the whole file.
        master->fileTransferThread()->waitForEnd();
        int progress = 0;
        // Success needs all three: a good status, progress 100 and the full size on disk. A
        // transfer that broke off early would otherwise count as a fast one.
        if (!comIsSuccess(master->getFileTransferStatus(&progress)) || progress != 100
            || QFile(dir.filePath("oszi.bin")).size() != kFileBytes) {
            state.SkipWithError("download failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_Download1MB_SoftOszi_Master)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Download1MB_TcpFloor(benchmark::State& state)
{
    // The same exchanges: a 7-byte block request, a block answer with 247
    // data bytes (the last block shorter is ignored: full blocks only).
    QByteArray block = QByteArray::fromHex("40030402" "0b005ff7") + QByteArray(247, 'x');
    // 8 header bytes and 247 data bytes make 255, the most a single length byte can state; the
    // frame then fills the 256-byte answer buffer exactly.
    block.prepend(static_cast<char>(block.size()));
    FloorPair pair(block);
    const QByteArray request = QByteArray::fromHex("060003040" "00bff");
    // Rounds up: 1048576 / 247 is 4245 full blocks and 61 bytes over, so 4246 exchanges.
    const int blocks = (kFileBytes + 246) / 247;
    char answer[256];
    for (auto _ : state) {
        for (int i = 0; i < blocks; ++i)
            benchmark::DoNotOptimize(pair.exchange(request, answer));
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_Download1MB_TcpFloor)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One poll cycle of the application (generator status, then a list of 50
// parameters; 50 INTEGER32 items do not fit into one request, so each goes
// alone) through a backend, beside the same 51 exchanges on a raw socket to
// the firmware. The application polls every 500 ms.
constexpr int kPollListSize = 50;

// The same parameter 50 times, so that the raw-socket variant can repeat one fixed request and
// still ask for the same thing.
CComParamDefList pollList()
{
    CComParamDefList list;
    for (int i = 0; i < kPollListSize; ++i)
        list.append(CComParamDef(kParamDeviceType, 1, CComVariant::sint32));
    return list;
}

// The caller passes a connected backend, so connecting is not timed. One iteration is a complete
// cycle of status and list.
void runPollCycles(benchmark::State& state, CComAbstractBackend& backend)
{
    const CComParamDefList list = pollList();
    for (auto _ : state) {
        CComGeneratorStatus status;
        CComParamValList values;
        // The list is read only after the status succeeded, and a list that is too short counts as
        // a failure even if the call reports success.
        if (!comIsSuccess(backend.readGeneratorStatus(&status)) || !comIsSuccess(backend.readParameterValues(list, &values))
            || values.size() != kPollListSize) {
            state.SkipWithError("poll failed");
            break;
        }
    }
}

void BM_PollCycle_TcpBackend(benchmark::State& state)
{
    CComAsipEthernetBackend backend;
    backend.setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", g_port));
    if (!comIsSuccess(backend.connectDevice())) {
        state.SkipWithError("no connection");
        return;
    }
    runPollCycles(state, backend);
}
BENCHMARK(BM_PollCycle_TcpBackend)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Talks to the same firmware as the backends but without their code, so the gap to
// BM_PollCycle_TcpBackend is the backend's own cost.
void BM_PollCycle_RawSocket(benchmark::State& state)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(g_port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        state.SkipWithError("no connection");
        return;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char answer[256];
    for (auto _ : state) {
        // One exchange stands for the status read and 50 for the list; all 51 send the device-type
        // request, the status one included.
        for (int i = 0; i < 1 + kPollListSize; ++i) {
            if (::write(fd, kRead105.constData(), static_cast<size_t>(kRead105.size())) != kRead105.size()
                || !readFully(fd, answer, 1) || !readFully(fd, answer + 1, static_cast<quint8>(answer[0]))) {
                state.SkipWithError("exchange failed");
                break;
            }
        }
    }
    ::close(fd);
}
BENCHMARK(BM_PollCycle_RawSocket)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PollCycle_SerialBackend115200(benchmark::State& state)
{
    // main has only made sure of the TCP service port; the serial port is awaited here through the
    // generator's own output.
    if (!g_generator->waitForOutput("opened ServiceIFC as RS232")) {
        state.SkipWithError("no serial service port");
        return;
    }
    CComAsipSerialBackend backend;
    CComInterfaceSerialConfiguration configuration;
    configuration.setPortName(QString::fromStdString(g_generator->root()) + "/dev/ttyPSC0.far");
    // At 115200 baud the transfer of the bytes themselves can take a large part of the cycle,
    // unlike on loopback TCP.
    configuration.setBaudRate(115200);
    backend.setInterfaceConfiguration(configuration);
    if (!comIsSuccess(backend.connectDevice())) {
        state.SkipWithError("no connection");
        return;
    }
    runPollCycles(state, backend);
}
BENCHMARK(BM_PollCycle_SerialBackend115200)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

// Prepares everything the benchmarks share, in a fixed order: application object, generator with
// its port, then the download file. A failure in any of these ends the program with 1 before
// anything is measured.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    g_generator = CtrlGeneratorProcess::startOnTemporaryBoard();
    // The port is stored in g_port within the condition, after the start is confirmed; 0 means
    // that there is no service port.
    if (!g_generator || !g_generator->started() || (g_port = g_generator->servicePort()) == 0) {
        std::fprintf(stderr, "ctrl_generator did not start\n");
        return 1;
    }
    {
        QByteArray bytes(kFileBytes, 0);
        // Neighbouring bytes differ and the pattern repeats every 256 bytes, for example i = 9
        // gives 279, stored as 23.
        for (int i = 0; i < kFileBytes; ++i)
            bytes[i] = static_cast<char>(i * 31);
        // Lives only in this block, so this master is gone before the first benchmark makes its
        // own connection.
        auto master = connectedMaster();
        const QString placed = master ? placeSoftOsziReadFile(*master, QString::fromStdString(g_generator->root()), bytes)
                                      : QStringLiteral("no connection");
        // An empty text means success; otherwise it holds the reason that is printed.
        if (!placed.isEmpty()) {
            std::fprintf(stderr, "the 1 MB read file was not placed: %s\n", qPrintable(placed));
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Ends the generator while the application object still exists; left to the global's own
    // destruction, it would happen after main has destroyed it.
    g_generator.reset();
    return 0;
}
