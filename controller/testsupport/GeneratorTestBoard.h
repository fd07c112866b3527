#ifndef GENERATOR_TEST_BOARD_H
#define GENERATOR_TEST_BOARD_H

// The board of one process test of ctrl_generator, set up as scripts/run.sh
// sets it up: a temporary board root with the module configuration and the
// slaves' objects files (written by generator-config), the rotary switches,
// the CAN line's hub with the simulated slaves of the module count (master
// DSP node 2, module DSPs 10.., high-voltage supplies 20..), the PLC's
// setting and a watcher on the line. The master DSP board and the PLC are
// simulated inside ctrl_generator; the board steers them from outside (the
// DSP board's control socket, the PLC's setting file). Plain C++ and POSIX
// in this header, so the controller's and the PC program's tests share it:
// link km_generator_test_board and include "testsupport/GeneratorTestBoard.h".
//
//     GeneratorTestBoard board(1, 0, 125000, true);   // 1 module, CAN switch 0
//     ASSERT_TRUE(board.ok());
//     board.start();                                  // ctrl_generator, free ports
//     std::uint16_t port = board.servicePort();
//
// The destructor ends the program (SIGTERM), the slaves and the hub, and
// removes the board root.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/TestBoardRoot.h"

class ChildProcess;
struct SimCanEndpoint;

// The line ctrl_generator prints once the system is ready (every input of
// the readiness holds: SPI, system CAN, Profibus connection, download).
constexpr const char kGeneratorSystemReadyLine[] = "CQR77Application: system ready";

// The bound of every wait for that line (or for 5110 = ready) on a test
// board, in ms before the time scale: only against a hang. One module comes
// up in about 18 s on an idle host, most of it the module-data download
// (some 500 SDO transfers to the slaves). On a busy host it is slower, and
// a transfer that misses its time-out fails the download step, which starts
// again from its first channel: each such miss costs the step's time once
// more. A test that expects the line waits this long rather than fail a slow
// bring-up; a firmware that never gets there still fails the test at the
// bound. Tests that wait through a helper that stretches by the time scale
// (pcWaitFor) take this value; the others GeneratorTestBoard::systemReadyLimitMs().
// The programs of such tests have a ctest limit that leaves room for it
// (KM_BOARD_TEST_TIMEOUT).
constexpr long kGeneratorSystemReadyLimitMs = 180000;

class GeneratorTestBoard {
public:
    // modules 1..8 (the module-count switch), canSwitch the CAN switch's
    // position, bitRate the line's bit rate in bit/s as that position gives
    // it (the slaves and the watcher run at it), plcRunning the PLC's
    // setting. Check ok().
    GeneratorTestBoard(unsigned modules, unsigned canSwitch, std::uint32_t bitRate, bool plcRunning);
    ~GeneratorTestBoard();
    GeneratorTestBoard(const GeneratorTestBoard&) = delete;
    GeneratorTestBoard& operator=(const GeneratorTestBoard&) = delete;

    // Files written, the slaves joined the line and the watcher is on it.
    bool ok() const;
    // The board root (made canonical by the board layer: simBoardPath works in this process too).
    const std::string& root() const { return root_.dir(); }

    // Starts ctrl_generator on the board with free service and customer ports.
    void start();
    // Before start(): the program's SDO transfers get a patient time-out
    // (CtrlGeneratorProcess::patientSdoTimeout), for tests that read the
    // slaves' data and must not fail when a busy host holds the slaves back.
    void givePatientSdoTimeout();
    // The program (null before start).
    CtrlGeneratorProcess* program() const { return program_.get(); }
    // The service port it bound; 0 before start or when it did not say in time.
    std::uint16_t servicePort() const { return servicePort_; }

    // The PLC's setting: running (exchanging) or stopped.
    void setPlc(bool running);
    // One command line to the PLC's control socket ("status", "stop",
    // "resume", "request 1 01", see sim/SimPlc.h): its answer line, empty
    // when the socket does not answer.
    std::string plc(const std::string& command);
    // One command line to the DSP board's control socket ("status",
    // "fault absent", "alarm on", ...): its answer line, empty when the
    // socket does not answer.
    std::string dspBoard(const std::string& command);
    // One command line to the simulated slaves ("set 10 0x5112 0 1", see
    // canopen-slave-sim's help): its answer line, empty without one in time.
    std::string slaves(const std::string& command);
    // The simulated slaves' process ends (SIGTERM) and, gapMs later, starts
    // again with the same nodes: they boot as after power-on. True once the
    // new process joined the line.
    bool restartSlaves(long gapMs);
    // The line's hub ends (SIGKILL); the slaves' process ends with it (the
    // line went). gapMs later a new hub starts, the slaves join it and the
    // watcher too. True once all are on the new line.
    bool restartHub(long gapMs);
    // The controller's boot-up (node 1) seen on the line within timeoutMs.
    bool bootUpSeen(long timeoutMs);
    // kGeneratorSystemReadyLine printed within systemReadyLimitMs().
    bool systemReadyPrinted();

    // kGeneratorSystemReadyLimitMs stretched by the test time scale.
    static long systemReadyLimitMs();

    // Polls a remote value until the condition holds (true) or ms are up.
    static bool within(long ms, const std::function<bool()>& condition);

private:
    bool startSlaves();
    bool openWatcher();

    TestBoardRoot root_;
    std::vector<std::string> slaveArgs_;
    std::uint32_t bitRate_ = 0;
    bool ok_ = false;
    std::unique_ptr<ChildProcess> hub_;
    std::unique_ptr<ChildProcess> slaves_;
    SimCanEndpoint* watcher_ = nullptr;
    std::unique_ptr<CtrlGeneratorProcess> program_;
    std::vector<std::string> programEnvironment_;
    std::uint16_t servicePort_ = 0;
};

#endif
