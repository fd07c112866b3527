// A simulated generator of the older serial families on a pseudo-terminal:
// the simulator keeps the terminal's master side, puts a symbolic link to
// the far end (the side a serial client opens) at a given path and answers
// the requests that come. Written from the telegram formats on its own; it
// shares no code with the PC program. Plain C++ and POSIX.
//
// Protocols: "5byte" (five-byte telegrams, byte 4 the XOR of bytes 0..3).
// A request with command byte c < 0x80 writes register c (value high byte
// first, answer byte 1 0x06 accepted or 0x15 refused); c >= 0x80 reads
// register c - 128; 0xE4/0xE5/0xDA query the pending messages (byte 2 the
// list, byte 3 the entry). Register 97 (read 0xE1) is the status word,
// bit 1 the power, which writes of register 80 switch; register 99 (read
// 0xE3) counts pending messages (types 9 and 15: alarms low byte, warnings
// high byte); register 81 = 1 clears the alarms (types 18 to 20).
//
// Steered by text commands (command(), or standard input of the program
// legacy-sim); "help" lists them. Every request is logged with the
// milliseconds since start. Thread-safe: the answering thread and the
// command caller share the state under one mutex.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LegacySim
{
public:
    struct Options {
        std::string linkPath;           // where the link to the far end goes
        std::string protocol = "5byte"; // the only one so far
        unsigned generatorType = 9;
        std::string tableFile;          // "<parameter> <value>" lines, '#' comments
    };

    explicit LegacySim(Options options);
    ~LegacySim();
    LegacySim(const LegacySim&) = delete;
    LegacySim& operator=(const LegacySim&) = delete;

    // Opens the terminal pair, loads the table, links the far end and starts
    // answering; false with a text in *error.
    bool start(std::string* error);
    void stop();

    // One command line; the reply ("ok", a value, the log or an error text).
    std::string command(const std::string& line);
    static std::string help();

    // The far end's device name (/dev/pts/N).
    std::string farEnd() const { return farEnd_; }
    // The requests so far, each as its bytes.
    std::vector<std::vector<std::uint8_t>> requests() const;
    void clearRequests();

private:
    struct Faults {
        int silence = 0;
        int badChecksum = 0;
        int shortAnswer = 0;
        int refuse = 0;
        int wrongEcho = 0;
        int delayMs = 0;
        int after = 0; // requests answered normally before the faults apply
    };
    void run();
    std::vector<std::uint8_t> answer(const std::uint8_t* request);
    std::uint16_t readRegister(int reg);
    void writeRegister(int reg, std::uint16_t value);
    static int registerOf(long parameter);
    bool loadTable(std::string* error);
    bool family9or15() const { return type_ == 9 || type_ == 15; }

    Options options_;
    int master_ = -1;
    int slave_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::string farEnd_;
    std::thread thread_;
    long long startMs_ = 0;

    mutable std::mutex mutex_; // guards everything below
    unsigned type_;
    std::uint16_t registers_[128] = {};
    std::vector<std::uint16_t> alarms_;
    std::vector<std::uint16_t> warnings_;
    Faults faults_;
    std::vector<std::vector<std::uint8_t>> requests_;
    std::vector<std::string> log_;
};
