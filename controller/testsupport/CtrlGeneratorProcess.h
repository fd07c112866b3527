#ifndef CTRL_GENERATOR_PROCESS_H
#define CTRL_GENERATOR_PROCESS_H

// The ctrl_generator program started by a test as a process of its own (an
// argument vector, no shell), its standard output read through a pipe by a
// thread of this object all the time, so that a program that prints much
// never blocks on a full pipe while the test does something else. Plain
// C++ and POSIX only, so the controller's and the PC program's tests share
// it: link km_ctrl_generator_process and include
// "testsupport/CtrlGeneratorProcess.h".
//
//     auto generator = CtrlGeneratorProcess::startOnTemporaryBoard();
//     std::uint16_t service = generator->servicePort();    // 0: not bound in time
//     std::uint16_t customer = generator->customerPort();
//     std::string serial = generator->serialFarEnd(0);     // <root>/dev/ttyPSC0.far
//
// startOnTemporaryBoard makes a board root in a fresh temporary folder
// ($KM09_TEST_TMPDIR, else the system's), starts the program there with
// free TCP ports and removes the folder when the object goes. The process is
// killed (SIGKILL) by the destructor unless endWith ended it before.

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CtrlGeneratorProcess {
public:
    // ctrl_generator started with exactly these arguments and, in addition
    // to this process's environment (without KM09_BOARD_ROOT), the given
    // "NAME=value" entries. No board root of its own.
    CtrlGeneratorProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);
    // The same for another controller program (ctrl_platform), by its path.
    CtrlGeneratorProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment);
    ~CtrlGeneratorProcess();
    CtrlGeneratorProcess(const CtrlGeneratorProcess&) = delete;
    CtrlGeneratorProcess& operator=(const CtrlGeneratorProcess&) = delete;

    // A board root of its own and "--service-port 0 --customer-port 0",
    // then the extra arguments; null when no folder could be made. Check
    // started() and the ports.
    static std::unique_ptr<CtrlGeneratorProcess> startOnTemporaryBoard(
        const std::vector<std::string>& extraArguments = {}, const std::vector<std::string>& environment = {});

    // Where the program is: $KM_CTRL_GENERATOR when set (another build of
    // it, to compare its answers with this one's), else built beside the
    // controller's tests.
    static std::string programPath();

    // The environment entry that gives a controller program's SDO clients
    // and parameter transfers a patient time-out (its test aid
    // KM09_SDO_TIMEOUT_MS; the default is 100 ms), so that simulated slaves
    // in a process a busy host starves still answer within it: 2 s,
    // stretched by the test time scale up to the longest time-out.
    static std::string patientSdoTimeout();

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The board root (startOnTemporaryBoard only; else empty).
    const std::string& root() const { return root_; }
    // The far end of serial port 0..2 for a serial client: <root>/dev/ttyPSC<n>.far.
    std::string serialFarEnd(int port) const;

    // The waits below by default: 10 s stretched by the test time scale (the
    // program starts several times slower under a sanitizer on a busy host).
    static int defaultWaitMs();

    // The ports the program printed once its servers were bound (it prints
    // them for port 0 only); 0 when the line did not come in time.
    std::uint16_t servicePort(int timeoutMs = defaultWaitMs());
    std::uint16_t customerPort(int timeoutMs = defaultWaitMs());

    // Reads output until it contains text (true) or the time is up.
    bool waitForOutput(const std::string& text, int timeoutMs = defaultWaitMs());
    // Waits until the program catches the signal.
    bool waitUntilCatching(int signalNumber, int timeoutMs = defaultWaitMs());
    // Sends the signal (0: none) and waits for the end: the exit status, or
    // -1 when the process did not exit normally within 10 s.
    int endWith(int signalNumber);
    // Everything read from its standard output so far.
    std::string text() const;

private:
    std::uint16_t portAfter(const std::string& prefix, int timeoutMs);
    // Waits until found(output so far) holds (true), or the output ended or
    // the time is up without it (false); found runs under the output's lock.
    bool waitForText(const std::function<bool(const std::string&)>& found, int timeoutMs);
    void readOutput();

    pid_t pid_ = -1;
    int output_ = -1;
    std::thread reader_;
    mutable std::mutex textLock_;
    std::condition_variable textGrown_;
    bool outputEnded_ = false;
    bool stopReading_ = false;
    std::string text_;
    std::string root_;
    std::string tempFolder_;  // removed by the destructor
};

// The line prefixes the servers print with the port they are bound to.
constexpr const char kServicePortLine[] = "CEthernetServiceHandler: listening on port ";
constexpr const char kCustomerPortLine[] = "CEthernetHandler: listening on port ";

#endif
