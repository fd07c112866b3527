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
// Protocol "zr4400": frames L, ~L, four address bytes, group and command,
// data, a 16-bit sum of the bytes from offset 2 (high byte first). Reads
// (0x61 0x12/0x22/0x42) and writes (0x61 0x11/0x21/0x41) of device
// parameters by number, the device type (0x61 0x01) and the process data
// (0x60 0x40: three set points as signed 32-bit integers, least significant
// byte first, and the control byte; the answer carries the set points back
// as floats while the power is on, the status bytes - byte 1 bit 1 power,
// bit 6 control, both from the control byte; byte 2 cleared by an error
// reset - the words and the fourth actual value).
//
// Protocol "vl" (variable-length): requests 0x08 | n, command, n data
// bytes, XOR; commands from 0x80 on read, the others write. Answers 0x06,
// header (low three bits the data count, 7: a count byte L follows), the
// command, the data, XOR of the bytes from the header on; writes are
// answered with one status byte (0 accepted). The PC's acknowledge 0x06
// after an answer is logged like a request. Reads: 0xA2 the status word
// (the power sets bit 4 on types 10 and 11, else bit 12; 0x02 switches it on, 0x01
// off), 0x9B the control owner (0x22 writes it), 0xD9/0xEA the alarm and
// warning counts, 0xDA (index i) the alarms, 0xEB warnings (type 13),
// 0x81/0x92 (index 128 + i) alarms and warnings (type 12); 0x77 clears the
// alarms. Any other read answers the value set for its command (16 bits
// by default; widths 1, 2, 3, 4, 6 and 8 bytes, or a byte vector); a write
// of a mirrored command also sets the value of its read command (the data
// bytes, least significant first, as the read's width).
//
// "hold" stops reading the line until "release", as a generator whose
// process is stopped: the requests wait in the terminal and are answered
// in turn once released.
//
// Steered by text commands (command(), or standard input of the program
// legacy-sim); "help" lists them. Every request is logged with the
// milliseconds since start. Thread-safe: the answering thread and the
// command caller share the state under one mutex.
#pragma once

#include <atomic>
#include <condition_variable>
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
        std::string protocol = "5byte"; // or "zr4400", "vl"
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
    // Waits until at least count requests (acknowledges included) came in,
    // at most timeoutMs; whether they did.
    bool waitForRequests(std::size_t count, int timeoutMs) const;
    void clearRequests();
    // Whether an answer may still come without another request, for a
    // client that wrote clientWrote bytes and holds clientHas (read, or
    // waiting in its input queue): bytes of the client on their way or not
    // read yet, a request being handled, or reply bytes on their way to the
    // client. False once the requests so far are answered (or left
    // unanswered on purpose) and the replies arrived.
    bool owesAnswer(std::uint64_t clientWrote, std::uint64_t clientHas) const;
    // Waits until at least count bytes came in and everything that came is
    // answered, at most timeoutMs; whether it did.
    bool waitForAnswered(std::uint64_t count, int timeoutMs) const;

private:
    struct Faults {
        int silence = 0;
        int badChecksum = 0;
        int shortAnswer = 0;
        int refuse = 0;
        int wrongEcho = 0;
        int delayMs = 0;
        int after = 0; // requests answered normally before the faults apply
        // ZR4400 only.
        int statusWordCount = 0;
        std::uint16_t statusWord = 0;
        int complement = 0;
        int shorten = 0;
        int lengthen = 0;
        int otherNumber = 0;
        int writeCommand = 0; // answer byte 9 of the next write, 0: the request's
        int writeGroup = 0;   // answer byte 8 of the next write, 0: 0x61
    };
    struct Zr {
        std::vector<std::pair<int, long long>> parameters; // number, value
        std::uint16_t deviceType = 0x6802;
        std::uint8_t controlByte = 0;
        std::int32_t setPoints[3] = {};
        std::uint8_t statusBytes[3] = {};
        std::uint16_t words[4] = {};
        float actual4 = 0;
    };
    struct VlItem {
        unsigned long long value = 0;
        int width = 2;                     // data bytes of the answer
        bool isVector = false;
        std::vector<std::uint8_t> bytes;   // the vector's bytes
    };
    struct Vl {
        std::vector<std::pair<std::uint8_t, VlItem>> items;
        std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> written; // last data per command
        std::vector<std::pair<std::uint8_t, std::uint8_t>> mirrors; // write command, read command
        std::uint16_t statusWord = 0;
        bool power = false;
        std::uint8_t owner = 0;
        int writeStatus = 0;
        int writeStatusCount = 0;
    };
    // An answer of a protocol; a final one goes out as it is, without the
    // checksum and short-answer faults.
    struct Answer {
        std::vector<std::uint8_t> bytes;
        bool final = false;
    };
    // One protocol's part of the answering, steering and table: what the one
    // answer loop (reply), command() and loadTable() call.
    struct Protocol {
        const char* name;
        // The size of the frame that begins the pending bytes; 0 while unknown.
        std::size_t (*frameSize)(const std::vector<std::uint8_t>& pending);
        // A frame that is only logged, before any fault counts (may be null).
        bool (*logOnly)(const std::vector<std::uint8_t>& frame);
        // Whether a request is intact; a broken one gets no answer.
        bool (*intact)(const std::vector<std::uint8_t>& request);
        // The answer to an intact request, the protocol's own faults applied
        // when armed; no bytes: no answer.
        Answer (LegacySim::*answer)(const std::vector<std::uint8_t>& request, bool armed);
        // The protocol's own steering commands: the reply, or an empty text
        // when the verb is not one of them (may be null).
        std::string (LegacySim::*command)(const std::string& verb, const std::vector<long>& numbers);
        // One line of the table file; false when out of range.
        bool (LegacySim::*tableRow)(long parameter, long value);
        // Trailing check bytes of an answer, inverted by the checksum fault.
        std::size_t checkBytes;
        // The length of a short answer of size bytes.
        std::size_t (*shortened)(std::size_t size);
    };
    static const Protocol kFiveByte;
    static const Protocol kZr4400;
    static const Protocol kVl;

    // The one answer loop: logs the request, then the common faults around
    // the protocol's answer.
    std::vector<std::uint8_t> reply(const std::vector<std::uint8_t>& request);
    // Logs a request (or acknowledge) and tells whether the faults apply.
    bool record(const std::vector<std::uint8_t>& request);
    Answer answerVl(const std::vector<std::uint8_t>& request, bool armed);
    std::vector<std::uint8_t> vlRead(std::uint8_t command, std::uint8_t index);
    std::string commandVl(const std::string& verb, const std::vector<long>& numbers);
    bool tableRowVl(long parameter, long value);
    VlItem* vlItem(std::uint8_t command);
    Answer answerZr(const std::vector<std::uint8_t>& request, bool armed);
    std::string commandZr(const std::string& verb, const std::vector<long>& numbers);
    bool tableRowZr(long parameter, long value);
    long long* zrParameter(int number);
    void run();
    // Writes bytes to the client, counted in sent_.
    void send(const std::uint8_t* data, std::size_t size);
    Answer answerFiveByte(const std::vector<std::uint8_t>& request, bool armed);
    bool tableRowFiveByte(long parameter, long value);
    std::uint16_t readRegister(int reg);
    void writeRegister(int reg, std::uint16_t value);
    static int registerOf(long parameter);
    bool loadTable(std::string* error);
    bool family9or15() const { return type_ == 9 || type_ == 15; }

    Options options_;
    const Protocol* protocol_ = nullptr; // null for an unknown protocol name
    int master_ = -1;
    std::atomic<bool> held_{false};     // the line is not read meanwhile
    std::atomic<bool> handling_{false}; // set before a read, cleared once its requests are answered
    std::atomic<std::uint64_t> received_{0}; // bytes taken from the client
    std::atomic<std::uint64_t> sent_{0};     // bytes given to it; a reply counts before it leaves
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
    Zr zr_;
    Vl vl_;
    std::vector<std::vector<std::uint8_t>> requests_;
    mutable std::condition_variable requestsCame_; // with mutex_; also when handling_ is cleared
    std::vector<std::string> log_;
};
