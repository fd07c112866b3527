/*
 * Plays a serial device on a pseudo terminal, so that a client can talk to it as to a real one.
 * start() loads the table, opens the terminal and starts a thread; there run() gathers bytes, cuts
 * them into requests and sends what reply() makes of each. What differs between protocols is
 * reached through a Protocol table of functions, of which the five-byte one is defined here.
 * command() changes registers, lists and faults from the caller's thread, under the mutex that
 * reply() also runs under. stop() wakes the thread through a pipe and joins it before the
 * descriptors are closed.
 */
#include "legacy-sim/LegacySim.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Requests and answers have the same length: byte 1 is the command, bytes 2 and 3 carry a value
// with the high byte first, byte 4 is the XOR of the four before it.
constexpr int kTelegram = 5;
constexpr int kStatusRegister = 97;   // read 0xE1
constexpr int kCountsRegister = 99;   // read 0xE3
constexpr int kPowerRegister = 80;
constexpr int kResetRegister = 81;
constexpr std::uint16_t kPowerBit = 0x0002;
// Marks a command that reads: 0x80 + 97 = 0xE1 reads register 97. A command without the bit writes
// the register of that number.
constexpr std::uint8_t kReadBit = 0x80;
constexpr std::uint8_t kHundreds = 0xE4;
constexpr std::uint8_t kUnits = 0xE5;
constexpr std::uint8_t kCurrentAlarm = 0xDA;
constexpr std::uint8_t kAccept = 0x06;
constexpr std::uint8_t kRefuse = 0x15;
constexpr std::uint8_t kBadEcho = 0x07;
// What the stop pipe carries besides the stop: the end of a hold.
constexpr char kWake = 2;

// The steady clock doesn't jump when the system time is set, so the log's time stamps keep their
// order.
long long nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::uint8_t xorOf(const std::uint8_t* t)
{
    return static_cast<std::uint8_t>(t[0] ^ t[1] ^ t[2] ^ t[3]);
}

std::string hex(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    // Room for a blank, two digits and the closing null.
    char part[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(part, sizeof part, i ? " %02X" : "%02X", bytes[i]);
        text += part;
    }
    return text;
}

// Base 0 takes "80" and "0x50" as the same number, and reads a leading zero as octal. The whole
// text must be a number: "12x" is refused, and so is an empty text.
bool parseNumber(const std::string& text, long* value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    *value = std::strtol(text.c_str(), &end, 0);
    return end && *end == '\0';
}

} // namespace

// type_ reads the member options_, since the parameter has been moved from by then; options_ must
// therefore be declared before type_. A protocol name that matches none is reported by start().
LegacySim::LegacySim(Options options) : options_(std::move(options)), type_(options_.generatorType)
{
    for (const Protocol* protocol : {&kFiveByte, &kZr4400, &kVl}) {
        if (options_.protocol == protocol->name)
            protocol_ = protocol;
    }
}

LegacySim::~LegacySim()
{
    stop();
}

// The parameters 128 to 255 name the same registers as 0 to 127: 225 and 97 both give register 97.
// Other numbers give -1, which callers must check before using it as an index.
int LegacySim::registerOf(long parameter)
{
    if (parameter >= 0 && parameter <= 127)
        return static_cast<int>(parameter);
    if (parameter >= 128 && parameter <= 255)
        return static_cast<int>(parameter - 128);
    return -1;
}

// Called with mutex_ held. Returns whether the faults apply to this request.
bool LegacySim::record(const std::vector<std::uint8_t>& request)
{
    requests_.push_back(request);
    requestsCame_.notify_all();
    log_.push_back(std::to_string(nowMs() - startMs_) + " ms: " + hex(request));
    // Looked at before counting down: with after = 2 the first two requests see 2 and 1 and are
    // spared, the third sees 0 and gets the faults. Broken requests count too.
    const bool armed = faults_.after == 0;
    if (!armed)
        --faults_.after;
    return armed;
}

// Having no table file is fine. After a bad line the rows before it stay loaded. The rows go
// through protocol_, which must be set by then.
bool LegacySim::loadTable(std::string* error)
{
    if (options_.tableFile.empty())
        return true;
    std::ifstream in(options_.tableFile);
    if (!in) {
        *error = "cannot read " + options_.tableFile;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string p, v;
        long parameter = 0, value = 0;
        fields >> p >> v;
        // A missing second field leaves v empty, which parseNumber() refuses; text after the
        // second field is ignored.
        if (!parseNumber(p, &parameter) || !parseNumber(v, &value) || !(this->*protocol_->tableRow)(parameter, value)) {
            *error = "bad table line: " + line;
            return false;
        }
    }
    return true;
}

bool LegacySim::tableRowFiveByte(long parameter, long value)
{
    const int reg = registerOf(parameter);
    if (reg < 0 || value < 0 || value > 0xFFFF)
        return false;
    // Stores the value without the side effects of writeRegister(): a row for the power register
    // doesn't touch the status word.
    registers_[reg] = static_cast<std::uint16_t>(value);
    return true;
}

// The protocol is checked first because loadTable() calls through it. What a failed start has
// already opened stays open until stop() or the destructor closes it.
bool LegacySim::start(std::string* error)
{
    if (protocol_ == nullptr) {
        *error = "unknown protocol " + options_.protocol;
        return false;
    }
    if (!loadTable(error))
        return false;
    // This side keeps the slave open as well, so reading the master doesn't fail when the client
    // closes its end.
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
        *error = "openpty failed";
        return false;
    }
    termios raw{};
    tcgetattr(slave_, &raw);
    // Raw mode passes bytes unchanged; otherwise the terminal would echo the answers back as
    // requests, wait for line ends and translate control characters.
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    farEnd_ = ttyname(slave_);
    if (!options_.linkPath.empty()) {
        // symlink() fails if the path exists, so a link left from an earlier run has to go first.
        unlink(options_.linkPath.c_str());
        if (symlink(farEnd_.c_str(), options_.linkPath.c_str()) != 0) {
            *error = "cannot link " + options_.linkPath;
            return false;
        }
    }
    if (pipe(stopPipe_) != 0) {
        *error = "pipe failed";
        return false;
    }
    // Set before the thread starts, because record() subtracts it for the log.
    startMs_ = nowMs();
    thread_ = std::thread(&LegacySim::run, this);
    return true;
}

// Can be called again: after the join the thread is no longer joinable, and closed descriptors are
// set to -1 and skipped.
void LegacySim::stop()
{
    if (thread_.joinable()) {
        const char one = 1;
        (void)!write(stopPipe_[1], &one, 1);
        // The thread polls and writes these descriptors, so it must have ended before they are
        // closed.
        thread_.join();
    }
    for (int* fd : {&master_, &slave_, &stopPipe_[0], &stopPipe_[1]}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    if (!options_.linkPath.empty())
        unlink(options_.linkPath.c_str());
}

void LegacySim::run()
{
    // Keeps what is left of a read for the next one: a five-byte request that arrives as three
    // bytes and then two is answered after the second read.
    std::vector<std::uint8_t> pending;
    for (;;) {
        // Held, the line is not read: what the client writes waits in the
        // terminal, as with a stopped process.
        pollfd fds[2] = {{held_ ? -1 : master_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        // poll() ignores a descriptor of -1, so while held just the pipe can end this wait, which
        // has no time limit.
        if (poll(fds, 2, -1) < 0)
            continue;
        // Looked at before the line, so a stop doesn't wait for unread requests. A wake byte
        // merely starts a new round, which looks at held_ again; anything else ends the thread.
        if (fds[1].revents) {
            char wake = 0;
            if (read(stopPipe_[0], &wake, 1) == 1 && wake == kWake)
                continue;
            return;
        }
        if (!(fds[0].revents & POLLIN))
            continue;
        handling_ = true;
        std::uint8_t buffer[256];
        const ssize_t got = read(master_, buffer, sizeof buffer);
        if (got <= 0) {
            handling_ = false;
            continue;
        }
        received_ += static_cast<std::uint64_t>(got);
        pending.insert(pending.end(), buffer, buffer + got);
        // One read can hold several requests: of 12 bytes, two five-byte requests are answered in
        // order and two bytes stay. A size of 0 also ends the loop, leaving the bytes for the next
        // read.
        for (std::size_t size = protocol_->frameSize(pending); size > 0 && pending.size() >= size;
             size = protocol_->frameSize(pending)) {
            std::vector<std::uint8_t> answer;
            int delay = 0;
            {
                // The lock covers making the answer but not the delay or the sending, so commands
                // and waiting callers can go on during a long delay.
                std::lock_guard<std::mutex> lock(mutex_);
                answer = reply(std::vector<std::uint8_t>(pending.begin(), pending.begin() + static_cast<long>(size)));
                delay = faults_.delayMs;
            }
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(size));
            if (delay > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            if (!answer.empty())
                send(answer.data(), answer.size());
        }
        {
            // Cleared under the mutex so that waitForAnswered() can't check the old mark, miss the
            // notification and then sleep.
            std::lock_guard<std::mutex> lock(mutex_);
            handling_ = false;
        }
        requestsCame_.notify_all();
    }
}

// The full size is counted before the write, so a client can't hold bytes that sent_ doesn't yet
// include. What was not written is then taken off: 3 of 5 written takes off 2, a failed write all
// 5.
void LegacySim::send(const std::uint8_t* data, std::size_t size)
{
    sent_ += size;
    const ssize_t written = write(master_, data, size);
    sent_ -= size - (written > 0 ? static_cast<std::size_t>(written) : 0);
}

// Both arguments are byte totals from the client's side and must run since the start, because
// received_ and sent_ are not reset between requests.
bool LegacySim::owesAnswer(std::uint64_t clientWrote, std::uint64_t clientHas) const
{
    // In this order: the answering thread marks itself busy before it reads
    // and counts a reply before it clears the mark, so bytes taken before
    // the first look are answered and counted by the last one.
    if (received_ < clientWrote)
        return true;
    if (handling_)
        return true;
    return sent_ > clientHas;
}

// Counts received bytes, not requests, and returns false if the time runs out first.
bool LegacySim::waitForAnswered(std::uint64_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return requestsCame_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return received_ >= count && !handling_; });
}

std::uint16_t LegacySim::readRegister(int reg)
{
    // This register is worked out from the lists when read, so a stored value has no effect. For
    // family9or15() the warnings go into the high byte: 3 alarms and 2 warnings give 0x0203,
    // otherwise 3.
    if (reg == kCountsRegister) {
        const auto alarms = static_cast<std::uint16_t>(alarms_.size() & 0xFF);
        return family9or15() ? static_cast<std::uint16_t>(alarms | (warnings_.size() & 0xFF) << 8) : alarms;
    }
    return registers_[reg];
}

// A write from the line, with its effects. The low byte of the power register alone decides the
// power bit: 0x0100 switches it off. A reset needs the value 1 and type 18 or higher, and leaves
// the warnings alone.
void LegacySim::writeRegister(int reg, std::uint16_t value)
{
    registers_[reg] = value;
    if (reg == kPowerRegister) {
        if (value & 0xFF)
            registers_[kStatusRegister] |= kPowerBit;
        else
            registers_[kStatusRegister] &= static_cast<std::uint16_t>(~kPowerBit);
    }
    if (reg == kResetRegister && value == 1 && type_ >= 18)
        alarms_.clear();
}

// Called with mutex_ held. The request is recorded first, so silenced and broken ones show up in
// the list too; a log-only request uses up no silence.
std::vector<std::uint8_t> LegacySim::reply(const std::vector<std::uint8_t>& request)
{
    const bool armed = record(request);
    if (protocol_->logOnly != nullptr && protocol_->logOnly(request))
        return {};
    if (armed && faults_.silence > 0) {
        --faults_.silence;
        return {};
    }
    if (!protocol_->intact(request))
        return {}; // a broken request gets no answer
    Answer answer = (this->*protocol_->answer)(request, armed);
    // A final answer goes out as it is, without using up the checksum or short-answer faults.
    if (answer.final || answer.bytes.empty())
        return answer.bytes;
    std::vector<std::uint8_t>& a = answer.bytes;
    if (armed && faults_.badChecksum > 0) {
        --faults_.badChecksum;
        // Flips the bits of the check bytes at the end: for five bytes with one check byte, i
        // starts at 4. The min() keeps the start from going below zero if the answer is shorter
        // than its check bytes.
        for (std::size_t i = a.size() - std::min(protocol_->checkBytes, a.size()); i < a.size(); ++i)
            a[i] ^= 0xFF;
    }
    // Comes after the checksum fault, so one answer can use up both; a five-byte answer then loses
    // the spoilt byte again.
    if (armed && faults_.shortAnswer > 0) {
        --faults_.shortAnswer;
        a.resize(protocol_->shortened(a.size()));
    }
    return a;
}

LegacySim::Answer LegacySim::answerFiveByte(const std::vector<std::uint8_t>& r, bool armed)
{
    const std::uint8_t command = r[1];
    std::uint8_t a[kTelegram] = {0, command, 0, 0, 0};
    std::uint16_t value = 0;
    // These commands have the read bit as well, so they must be tested before the plain register
    // read.
    if (command == kHundreds || command == kUnits || command == kCurrentAlarm) {
        // For family9or15() byte 2 picks the list, 1 for alarms and anything else for warnings;
        // other types get the alarms whatever it holds.
        const bool alarms = !family9or15() || r[2] == 1;
        const std::vector<std::uint16_t>& list = alarms ? alarms_ : warnings_;
        // The current alarm is the front of the alarm list, even if the warnings were picked. For
        // the other two commands byte 3 is an index from 0, and one past the end gives 0.
        const std::uint16_t number = command == kCurrentAlarm ? (alarms_.empty() ? 0 : alarms_.front())
                                     : r[3] < list.size()     ? list[r[3]]
                                                              : 0;
        // The number is fetched in two halves: 1234 gives 12 for the hundreds and 34 for the
        // units.
        value = command == kHundreds ? number / 100 : command == kUnits ? number % 100 : number;
    } else if (command & kReadBit) {
        value = readRegister(command - kReadBit);
    } else {
        // A refused write and one with a wrong echo both leave the register unchanged. If both
        // faults are pending, the refusals are used up first.
        if (armed && faults_.refuse > 0) {
            --faults_.refuse;
            a[1] = kRefuse;
        } else if (armed && faults_.wrongEcho > 0) {
            --faults_.wrongEcho;
            a[1] = kBadEcho;
        } else {
            writeRegister(command, static_cast<std::uint16_t>(r[2] << 8 | r[3]));
            a[1] = kAccept;
        }
    }
    // A read answer repeats the command and carries the value; a write answer has its result code
    // in byte 1 and zeros in bytes 2 and 3.
    if (a[1] == command) {
        a[2] = static_cast<std::uint8_t>(value >> 8);
        a[3] = static_cast<std::uint8_t>(value);
    }
    // Worked out last, over the finished bytes, so a refusal or a wrong echo still has a correct
    // check byte.
    a[4] = xorOf(a);
    return Answer{std::vector<std::uint8_t>(a, a + kTelegram), false};
}

// The entries go by position and must keep the order of Protocol's members. The size is five even
// for an empty buffer; run() itself checks that enough bytes are there. The null entries are hooks
// this protocol doesn't use.
const LegacySim::Protocol LegacySim::kFiveByte = {
    "5byte",
    [](const std::vector<std::uint8_t>&) -> std::size_t { return kTelegram; },
    nullptr,
    [](const std::vector<std::uint8_t>& r) { return xorOf(r.data()) == r[4]; },
    &LegacySim::answerFiveByte,
    nullptr,
    &LegacySim::tableRowFiveByte,
    1,
    [](std::size_t) -> std::size_t { return 3; },
};

// Returns a copy made under the lock, so the caller can go through it while the thread records
// more.
std::vector<std::vector<std::uint8_t>> LegacySim::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// Counts the requests since the last clearRequests(). A request is recorded before its answer is
// made, so true doesn't mean that the answer has been sent.
bool LegacySim::waitForRequests(std::size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return requestsCame_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return requests_.size() >= count; });
}

// Leaves the byte counters alone, so owesAnswer() and waitForAnswered() keep working with totals.
void LegacySim::clearRequests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
    log_.clear();
}

std::string LegacySim::help()
{
    return "type N              generator type (9, 14, 15, 16, 18, 19, 20)\n"
           "set P V             parameter P (as the PC numbers it) holds V\n"
           "get P               the value of parameter P\n"
           "status V            status word (read 0xE1; bit 1 power)\n"
           "control V           control word (read 0xCE; 3 taken, 1 released)\n"
           "alarm N...          pending alarms (replaces the list; none: empty)\n"
           "warning N...        pending warnings (replaces the list)\n"
           "silence N           no answer to the next N requests\n"
           "checksum N          wrong checksum in the next N answers\n"
           "short N             three bytes only in the next N answers\n"
           "refuse N            the next N writes answered 0x15\n"
           "echo N              the next N writes answered with a wrong byte 1\n"
           "stray HEX...        these bytes on the line now\n"
           "delay MS            every answer MS milliseconds late\n"
           "hold / release      stop reading the line (as a stopped process) / read on\n"
           "after K             the faults above wait until K more requests are answered\n"
           "log                 the requests so far, time-stamped\n"
           "ZR4400 (--protocol zr4400):\n"
           "set P V / get P     device parameter P (0..65535)\n"
           "devicetype C        the device type code of the answers\n"
           "statusbytes A B C   status bytes 1-3 (byte 1 also carries power and control)\n"
           "words A B C D       actual words 1-4\n"
           "actual4 V           actual value 4\n"
           "process             set points and control byte last received\n"
           "statusword W [N]    the next N answers carry status word W\n"
           "complement N        wrong complement of L in the next N answers\n"
           "shorten N           next N answers one data byte short (L, sum consistent)\n"
           "lengthen N          next N answers one data byte long (L, sum consistent)\n"
           "number N            next N answers name another parameter\n"
           "wcmd X / wgroup X   bytes 9 / 8 of the next write answer\n"
           "VL (--protocol vl):\n"
           "set C V [W] / get C the answer of read command C: value V in W bytes (1 2 3 4 6 8)\n"
           "vector C HEX...     read command C answers these bytes (extended count)\n"
           "fill C L            read command C answers L bytes 0, 1, ... (count byte L)\n"
           "written C           data bytes of the last write of command C\n"
           "mirror C R          a write of command C sets the answer of read command R\n"
           "status W            status word (read 0xA2)\n"
           "control N           control owner (read 0x9B; 1 the PC)\n"
           "power               1 while the power is on\n"
           "wstatus S [N]       the next N writes answered with status S\n"
           "help                this text\n";
}

// Takes one line and returns "ok", the value asked for or a text starting with "error:". The
// numbers are parsed before the verb is looked at, so a bad one changes nothing.
std::string LegacySim::command(const std::string& line)
{
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    std::vector<long> numbers;
    std::string word;
    while (in >> word) {
        long n = 0;
        // The bytes of stray are hex without a prefix: "1F" is read as "0x1F". A word that already
        // has the prefix is refused.
        if (!parseNumber(verb == "stray" ? "0x" + word : word, &n))
            return "error: not a number: " + word;
        numbers.push_back(n);
    }
    // Without a number the fault counts once: "silence" is the same as "silence 1".
    auto count = [&](int* field) {
        *field = numbers.empty() ? 1 : static_cast<int>(numbers[0]);
        return std::string("ok");
    };
    // Held to the end, so a change can't fall into the middle of reply(). The mutex is not
    // recursive: what is called from here must not lock it again.
    std::lock_guard<std::mutex> lock(mutex_);
    if (verb == "help")
        return help();
    // The protocol's own commands go first and can replace the ones below; an empty reply means it
    // doesn't know the verb.
    if (protocol_ != nullptr && protocol_->command != nullptr) {
        const std::string reply = (this->*protocol_->command)(verb, numbers);
        if (!reply.empty())
            return reply;
    }
    if (verb == "type" && numbers.size() == 1) {
        type_ = static_cast<unsigned>(numbers[0]);
        return "ok";
    }
    if ((verb == "set" || verb == "get") && !numbers.empty()) {
        const int reg = registerOf(numbers[0]);
        if (reg < 0)
            return "error: no such parameter";
        if (verb == "get")
            return std::to_string(readRegister(reg));
        if (numbers.size() != 2 || numbers[1] < 0 || numbers[1] > 0xFFFF)
            return "error: set P V with V 0..65535";
        // Written directly, as from the table: "set 80 1" doesn't set the power bit, while a write
        // from the line does. The get above uses readRegister() and so sees the computed counts.
        registers_[reg] = static_cast<std::uint16_t>(numbers[1]);
        return "ok";
    }
    if ((verb == "status" || verb == "control") && numbers.size() == 1) {
        // The control word is parameter 206, which registerOf() turns into register 78. Larger
        // numbers are cut to 16 bits here, not refused as in set.
        registers_[verb == "status" ? kStatusRegister : registerOf(206)] = static_cast<std::uint16_t>(numbers[0]);
        return "ok";
    }
    if (verb == "alarm" || verb == "warning") {
        std::vector<std::uint16_t>& list = verb == "alarm" ? alarms_ : warnings_;
        list.clear();
        for (long n : numbers)
            list.push_back(static_cast<std::uint16_t>(n));
        return "ok";
    }
    if (verb == "silence")
        return count(&faults_.silence);
    if (verb == "checksum")
        return count(&faults_.badChecksum);
    if (verb == "short")
        return count(&faults_.shortAnswer);
    if (verb == "refuse")
        return count(&faults_.refuse);
    if (verb == "echo")
        return count(&faults_.wrongEcho);
    if (verb == "after" && numbers.size() == 1) {
        faults_.after = static_cast<int>(numbers[0]);
        return "ok";
    }
    if (verb == "delay" && numbers.size() == 1) {
        faults_.delayMs = static_cast<int>(numbers[0]);
        return "ok";
    }
    if (verb == "stray" && !numbers.empty()) {
        std::vector<std::uint8_t> bytes;
        for (long n : numbers)
            bytes.push_back(static_cast<std::uint8_t>(n));
        // Sent from the caller's thread right away, ahead of an answer still being delayed, and
        // counted in sent_ like an answer.
        send(bytes.data(), bytes.size());
        return "ok";
    }
    if ((verb == "hold" || verb == "release") && numbers.empty()) {
        held_ = verb == "hold";
        // While held, the thread waits on the pipe alone, so the new value would go unseen without
        // this byte.
        if (!held_) {
            (void)!write(stopPipe_[1], &kWake, 1);
        }
        return "ok";
    }
    if (verb == "log") {
        std::string text;
        for (const std::string& entry : log_)
            text += entry + "\n";
        return text;
    }
    // A known verb with the wrong number of arguments ends up here too, for example "type" without
    // a number.
    return "error: unknown command (help lists them)";
}
