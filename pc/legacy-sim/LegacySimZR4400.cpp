// The ZR4400 side of the simulated generator: answers, the steering
// commands and the table of that protocol.
#include "legacy-sim/LegacySim.h"

#include <cmath>
#include <cstring>

namespace {

// Simulates the ZR4400 end of the link, from raw request bytes to answer frames, with text
// commands that steer it. The kZr4400 table ties the steps together: one entry sizes a frame from
// its first byte, another checks it, and answerZr builds the answer. Parameters and process data
// live in zr_, which commands, table rows and carried-out writes change. Faults wait in faults_
// until an armed request uses them up. The check has to come before answerZr, which relies on the
// bytes at offsets 6 and 7 being there.
constexpr std::uint8_t kGroupParameter = 0x61;
constexpr std::uint8_t kGroupProcess = 0x60;
constexpr std::uint8_t kCommandProcess = 0x40;
constexpr std::uint8_t kCommandDeviceType = 0x01;
constexpr std::uint16_t kDone = 0x4000;
// Also the answer to a write or process command whose length does not fit.
constexpr std::uint16_t kNotExecutable = 0x4004;
constexpr std::uint8_t kLegacySimZR4400PowerOn = 0x02;      // control byte bit 1
constexpr std::uint8_t kErrorReset = 0x08;   // control byte bit 3
constexpr std::uint8_t kLegacySimZR4400Control = 0x20;      // control byte bit 5
constexpr std::uint8_t kStatusPower = 0x02;  // status byte 1 bit 1
// Not the same bit as in the control byte (0x20), so answerZr maps the flags one by one instead of
// copying the byte.
constexpr std::uint8_t kStatusControl = 0x40; // status byte 1 bit 6

// Starts at index 2, which leaves the length byte and its complement out of the checksum, and
// wraps at 16 bits. FF FF 00 00 40 00 01 02 after those two gives 0x0241.
std::uint16_t sum(const std::vector<std::uint8_t>& f, std::size_t end)
{
    unsigned s = 0;
    for (std::size_t i = 2; i < end && i < f.size(); ++i)
        s += f[i];
    return static_cast<std::uint16_t>(s);
}

// High byte first, unlike putLe32; bits above the lower 16 are dropped, so 0x12345 goes out as 23
// 45.
void put16(std::vector<std::uint8_t>* f, unsigned v)
{
    f->push_back(static_cast<std::uint8_t>(v >> 8));
    f->push_back(static_cast<std::uint8_t>(v));
}

void putLe32(std::vector<std::uint8_t>* f, std::uint32_t v)
{
    // Low byte first: 10000 (0x2710) goes out as 10 27 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        f->push_back(static_cast<std::uint8_t>(v >> shift));
}

void putFloat(std::vector<std::uint8_t>* f, float v)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    putLe32(f, bits);
}

int widthOf(std::uint8_t command)
{
    // Only the upper nibble decides, so 0x21 and 0x22 both give 2; 0 means no known width.
    switch (command & 0xF0) {
    case 0x10: return 1;
    case 0x20: return 2;
    case 0x40: return 4;
    default: return 0;
    }
}

} // namespace

// Adds an absent number with value 0, so even a read leaves an entry behind. Callers use the
// pointer at once, before another entry can be added.
long long* LegacySim::zrParameter(int number)
{
    for (auto& entry : zr_.parameters) {
        if (entry.first == number)
            return &entry.second;
    }
    zr_.parameters.emplace_back(number, 0);
    return &zr_.parameters.back().second;
}

LegacySim::Answer LegacySim::answerZr(const std::vector<std::uint8_t>& r, bool armed)
{
    const std::size_t length = r.size();
    std::uint16_t status = kDone;
    if (armed && faults_.statusWordCount > 0) {
        --faults_.statusWordCount;
        status = faults_.statusWord;
    }
    // An injected status other than 0x4000 keeps writes and process data from being stored, yet
    // the rest of the answer is built as usual.
    const bool carryOut = status == kDone;
    const std::uint8_t group = r[6];
    const std::uint8_t command = r[7];
    std::vector<std::uint8_t> body; // from offset 8 up to the checksum
    const int number = length >= 10 ? (r[8] << 8 | r[9]) : 0;
    // The fault answers with the next number, 0xFFFF wrapping to 0, while the lookup still uses
    // the requested one. An armed request uses up one count even if its answer carries no number.
    const int answeredNumber = armed && faults_.otherNumber > 0 ? (--faults_.otherNumber, (number + 1) & 0xFFFF) : number;
    if (group == kGroupParameter && command == kCommandDeviceType) {
        // This answer carries the type alone, without repeating group and command as the others
        // do.
        put16(&body, zr_.deviceType);
    } else if (group == kGroupParameter && (command == 0x12 || command == 0x22 || command == 0x42)) {
        body = {kGroupParameter, command};
        put16(&body, static_cast<unsigned>(answeredNumber));
        const long long value = *zrParameter(number);
        // One and two bytes go out as integers, high byte first, but four bytes go out as a float,
        // low byte first.
        if (command == 0x12)
            body.push_back(static_cast<std::uint8_t>(value));
        else if (command == 0x22)
            put16(&body, static_cast<unsigned>(value));
        else
            putFloat(&body, static_cast<float>(value));
    } else if (group == kGroupParameter && (command == 0x11 || command == 0x21 || command == 0x41) &&
               length == static_cast<std::size_t>(12 + widthOf(command))) {
        // The length test above is 6 header bytes, group, command, 2 number bytes, the value and 2
        // checksum bytes: 16 for command 0x41.
        const int width = widthOf(command);
        // A four-byte value arrives as a signed integer, low byte first, so FF FF FF FF is -1; the
        // shorter ones are unsigned.
        long long value = 0;
        if (width == 1)
            value = r[10];
        else if (width == 2)
            value = r[10] << 8 | r[11];
        else
            value = static_cast<std::int32_t>(static_cast<std::uint32_t>(r[10]) | static_cast<std::uint32_t>(r[11]) << 8 |
                                              static_cast<std::uint32_t>(r[12]) << 16 |
                                              static_cast<std::uint32_t>(r[13]) << 24);
        if (carryOut)
            *zrParameter(number) = value;
        std::uint8_t answerGroup = kGroupParameter;
        std::uint8_t answerCommand = command;
        // Zero means no fault here, and resetting to it limits the changed group or command to one
        // write answer.
        if (armed && faults_.writeGroup) {
            answerGroup = static_cast<std::uint8_t>(faults_.writeGroup);
            faults_.writeGroup = 0;
        }
        if (armed && faults_.writeCommand) {
            answerCommand = static_cast<std::uint8_t>(faults_.writeCommand);
            faults_.writeCommand = 0;
        }
        body = {answerGroup, answerCommand};
        put16(&body, static_cast<unsigned>(answeredNumber));
    } else if (group == kGroupProcess && command == kCommandProcess && length == 23) {
        if (carryOut) {
            // Three four-byte set points start at offsets 8, 12 and 16, which puts the control
            // byte at 20 and the checksum at 21 and 22.
            for (int i = 0; i < 3; ++i) {
                const std::size_t at = 8 + 4 * static_cast<std::size_t>(i);
                zr_.setPoints[i] = static_cast<std::int32_t>(
                    static_cast<std::uint32_t>(r[at]) | static_cast<std::uint32_t>(r[at + 1]) << 8 |
                    static_cast<std::uint32_t>(r[at + 2]) << 16 | static_cast<std::uint32_t>(r[at + 3]) << 24);
            }
            zr_.controlByte = r[20];
            // The reset acts before the answer is built, so this same answer already shows the
            // cleared byte.
            if (zr_.controlByte & kErrorReset)
                zr_.statusBytes[1] = 0;
        }
        // Taken from the stored control byte, so a request that was not carried out is answered
        // from the previous state.
        const bool on = zr_.controlByte & kLegacySimZR4400PowerOn;
        body = {0x60, 0x40};
        for (int i = 0; i < 3; ++i)
            putFloat(&body, on ? static_cast<float>(zr_.setPoints[i]) : 0.0f);
        // The flags go into a copy; the stored byte keeps just what the statusbytes command gave
        // it.
        std::uint8_t s1 = zr_.statusBytes[0];
        if (on)
            s1 |= kStatusPower;
        if (zr_.controlByte & kLegacySimZR4400Control)
            s1 |= kStatusControl;
        body.push_back(s1);
        body.push_back(zr_.statusBytes[1]);
        body.push_back(zr_.statusBytes[2]);
        for (int i = 0; i < 3; ++i)
            put16(&body, zr_.words[i]);
        putFloat(&body, zr_.actual4);
        put16(&body, zr_.words[3]);
    } else {
        // Replaces an injected status word too, whose count is used up by then.
        status = kNotExecutable;
        body = {group, command};
    }
    // Both length faults come before the total and checksum are worked out, so the frame stays
    // consistent and only its content has the wrong size. The body holds at least two bytes here.
    if (armed && faults_.shorten > 0) {
        --faults_.shorten;
        body.pop_back();
    }
    if (armed && faults_.lengthen > 0) {
        --faults_.lengthen;
        body.push_back(0);
    }
    // Header, status word, body and checksum; a plain process answer has a 29-byte body and so a
    // total of 39.
    const std::size_t total = 6 + 2 + body.size() + 2;
    std::vector<std::uint8_t> a{static_cast<std::uint8_t>(total), static_cast<std::uint8_t>(~total), 0xFF, 0xFF, 0, 0};
    put16(&a, status);
    a.insert(a.end(), body.begin(), body.end());
    put16(&a, sum(a, a.size()));
    // The checksum does not cover byte 1, so this fault spoils the complement alone.
    if (armed && faults_.complement > 0) {
        --faults_.complement;
        a[1] ^= 0x01;
    }
    return Answer{a, false};
}

bool LegacySim::tableRowZr(long parameter, long value)
{
    if (parameter < 0 || parameter > 0xFFFF)
        return false;
    *zrParameter(static_cast<int>(parameter)) = value;
    return true;
}

const LegacySim::Protocol LegacySim::kZr4400 = {
    "zr4400",
    [](const std::vector<std::uint8_t>& pending) -> std::size_t {
        if (pending.empty())
            return 0;
        // A length counts itself and its complement, so 0 or 1 cannot start a frame; 1 is returned
        // because 0 stands for no data.
        return pending[0] < 2 ? 1 : pending[0];
    },
    nullptr,
    [](const std::vector<std::uint8_t>& r) {
        const std::size_t length = r.size();
        // The minimum is tested first, as the checksum offsets count back from the end. For a
        // length byte of 0x0C the complement must be 0xF3.
        return length >= 10 && static_cast<std::uint8_t>(~r[0]) == r[1] &&
               sum(r, length - 2) == static_cast<std::uint16_t>(r[length - 2] << 8 | r[length - 1]);
    },
    &LegacySim::answerZr,
    &LegacySim::commandZr,
    &LegacySim::tableRowZr,
    2,
    [](std::size_t) -> std::size_t { return 5; },
};

std::string LegacySim::commandZr(const std::string& verb, const std::vector<long>& numbers)
{
    // Without a number the fault is set for one request; a new count replaces what was left of the
    // old one.
    auto count = [&](int* field) {
        *field = numbers.empty() ? 1 : static_cast<int>(numbers[0]);
        return std::string("ok");
    };
    if ((verb == "set" || verb == "get") && !numbers.empty()) {
        if (numbers[0] < 0 || numbers[0] > 0xFFFF)
            return "error: no such parameter";
        // Only set insists on exactly two numbers; get ignores further ones.
        long long* value = zrParameter(static_cast<int>(numbers[0]));
        if (verb == "get")
            return std::to_string(*value);
        if (numbers.size() != 2)
            return "error: set P V";
        *value = numbers[1];
        return "ok";
    }
    if (verb == "devicetype" && numbers.size() == 1) {
        zr_.deviceType = static_cast<std::uint16_t>(numbers[0]);
        return "ok";
    }
    if (verb == "statusbytes" && numbers.size() == 3) {
        // Just the low 8 bits are kept, so 256 becomes 0.
        for (int i = 0; i < 3; ++i)
            zr_.statusBytes[i] = static_cast<std::uint8_t>(numbers[static_cast<std::size_t>(i)]);
        return "ok";
    }
    if (verb == "words" && numbers.size() == 4) {
        for (int i = 0; i < 4; ++i)
            zr_.words[i] = static_cast<std::uint16_t>(numbers[static_cast<std::size_t>(i)]);
        return "ok";
    }
    if (verb == "actual4" && numbers.size() == 1) {
        zr_.actual4 = static_cast<float>(numbers[0]);
        return "ok";
    }
    if (verb == "process") {
        return std::to_string(zr_.setPoints[0]) + " " + std::to_string(zr_.setPoints[1]) + " " +
               std::to_string(zr_.setPoints[2]) + " " + std::to_string(zr_.controlByte);
    }
    if (verb == "statusword" && (numbers.size() == 1 || numbers.size() == 2)) {
        faults_.statusWord = static_cast<std::uint16_t>(numbers[0]);
        faults_.statusWordCount = numbers.size() == 2 ? static_cast<int>(numbers[1]) : 1;
        return "ok";
    }
    if (verb == "complement")
        return count(&faults_.complement);
    if (verb == "shorten")
        return count(&faults_.shorten);
    if (verb == "lengthen")
        return count(&faults_.lengthen);
    if (verb == "number")
        return count(&faults_.otherNumber);
    if (verb == "wcmd" && numbers.size() == 1) {
        faults_.writeCommand = static_cast<int>(numbers[0]);
        return "ok";
    }
    if (verb == "wgroup" && numbers.size() == 1) {
        faults_.writeGroup = static_cast<int>(numbers[0]);
        return "ok";
    }
    // Empty when no branch matched, through an unknown verb or an unsuitable count of numbers; a
    // bad set or get replies with an error text instead.
    return std::string();
}
