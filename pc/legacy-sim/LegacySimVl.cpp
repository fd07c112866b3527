// The variable-length side of the simulated generator: answers and the
// steering commands of that protocol.
#include "legacy-sim/LegacySim.h"

#include <cstdio>

namespace {

// Builds the answers of the "vl" protocol out of the shared generator state and lets text commands
// change that state. The table kVl ties it to the common answer loop: a frame is sized from its
// first byte, checked, then passed to answerVl, which either applies a write or lets vlRead
// compose the data. Values without a meaning of their own live in vl_.items, which the table file,
// the steering commands and mirrored writes all fill through vlItem. None of these methods locks
// mutex_, so the caller has to hold it.
constexpr std::uint8_t kRequestHeader = 0x08;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kRefusal = 0x15;
constexpr std::uint8_t kFirstRead = 0x80;
constexpr std::uint8_t kExtended = 0x07;
constexpr std::uint8_t kStatusWord = 0xA2;
constexpr std::uint8_t kOwner = 0x9B;
constexpr std::uint8_t kAlarmCount = 0xD9;
constexpr std::uint8_t kWarningCount = 0xEA;
constexpr std::uint8_t kAlarms = 0xDA;
constexpr std::uint8_t kWarnings = 0xEB;
constexpr std::uint8_t kAlarmsFrom128 = 0x81;
constexpr std::uint8_t kWarningsFrom128 = 0x92;
constexpr std::uint8_t kBigEndian32 = 0x82;
constexpr std::uint8_t kPowerOff = 0x01;
constexpr std::uint8_t kPowerOn = 0x02;
constexpr std::uint8_t kControl = 0x22;
constexpr std::uint8_t kResetErrors = 0x77;

std::uint8_t xorOf(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to)
{
    std::uint8_t x = 0;
    for (std::size_t i = from; i < to && i < bytes.size(); ++i)
        x ^= bytes[i];
    return x;
}

// value as count bytes, most significant first or last.
void putNumber(std::vector<std::uint8_t>* into, unsigned long long value, int count, bool bigEndian)
{
    for (int i = 0; i < count; ++i) {
        // For 0x1234 in two bytes the shifts are 8, 0 with bigEndian (12 34) and 0, 8 without (34
        // 12).
        const int shift = 8 * (bigEndian ? count - 1 - i : i);
        into->push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

} // namespace

// Finds the entry of a command or adds one with value 0 and width 2, so the result is never null.
// The pointer holds only until the next new command is added, as the vector may then move its
// entries.
LegacySim::VlItem* LegacySim::vlItem(std::uint8_t command)
{
    for (auto& entry : vl_.items) {
        if (entry.first == command)
            return &entry.second;
    }
    vl_.items.emplace_back(command, VlItem());
    return &vl_.items.back().second;
}

// The header, command and data of a read answer.
std::vector<std::uint8_t> LegacySim::vlRead(std::uint8_t command, std::uint8_t index)
{
    VlItem item;
    // The state bit for power sits at a different place by type: bit 4 for types 10 and 11, bit 12
    // otherwise.
    const std::uint16_t powerBit = type_ == 10 || type_ == 11 ? 0x0010 : 0x1000;
    auto message = [&](const std::vector<std::uint16_t>& list, int first) {
        item.width = 2;
        // An index outside the list answers 0 instead of failing. With first 128, index 130 picks
        // entry 2, and an index below 128 gives a negative position and so 0.
        const int at = index - first;
        item.value = at >= 0 && static_cast<std::size_t>(at) < list.size() ? list[static_cast<std::size_t>(at)] : 0;
    };
    if (command == kStatusWord) {
        // Power is only ORed in, so a bit set by the "status" command stays on while the power is
        // off.
        item.value = vl_.power ? (vl_.statusWord | powerBit) : vl_.statusWord;
    } else if (command == kOwner) {
        item.value = vl_.owner;
        item.width = 1;
    } else if (command == kAlarmCount || command == kWarningCount) {
        // The count travels in one byte, so 256 entries would read as 0.
        item.value = (command == kAlarmCount ? alarms_ : warnings_).size() & 0xFF;
        item.width = 1;
    } else if (command == kAlarms) {
        message(alarms_, 0);
    } else if (command == kWarnings && (type_ == 13 || type_ == 17)) {
        message(warnings_, 0);
    } else if (command == kAlarmsFrom128 && type_ == 12) {
        message(alarms_, 128);
    } else if (command == kWarningsFrom128 && type_ == 12) {
        message(warnings_, 128);
    } else {
        // Also reached by the warning and 128-based commands on types that lack them; these then
        // answer like any stored value.
        item = *vlItem(command);
    }
    std::vector<std::uint8_t> a;
    // The header's three low bits can't hold 8, and 7 marks the extended form, so vectors and
    // eight-byte values carry their own count byte.
    if (item.isVector || item.width == 8) {
        a = {kExtended, command};
        if (item.isVector) {
            a.push_back(static_cast<std::uint8_t>(item.bytes.size()));
            a.insert(a.end(), item.bytes.begin(), item.bytes.end());
        } else {
            a.push_back(8);
            putNumber(&a, item.value, 8, true);
        }
        return a;
    }
    a = {static_cast<std::uint8_t>(item.width), command};
    // Byte order depends on the width: two bytes go least significant first, three and six most
    // significant first, and four least significant first except for command 0x82.
    switch (item.width) {
    case 1: putNumber(&a, item.value, 1, true); break;
    case 2: putNumber(&a, item.value, 2, false); break;
    case 3: putNumber(&a, item.value, 3, true); break;
    case 4: putNumber(&a, item.value, 4, command == kBigEndian32); break;
    case 6: putNumber(&a, item.value, 6, true); break;
    default: break;
    }
    return a;
}

LegacySim::Answer LegacySim::answerVl(const std::vector<std::uint8_t>& r, bool armed)
{
    // A refusal comes before the request is looked at: a refused write changes nothing and uses up
    // neither a write status nor a wrong echo.
    if (armed && faults_.refuse > 0) {
        --faults_.refuse;
        return Answer{{kRefusal}, true};
    }
    const std::uint8_t command = r[1];
    // The intact check guarantees at least three bytes, so this range is valid and merely empty
    // for a request without data.
    const std::vector<std::uint8_t> data(r.begin() + 2, r.end() - 1);
    std::vector<std::uint8_t> body;
    if (command >= kFirstRead) {
        body = vlRead(command, data.empty() ? 0 : data[0]);
    } else {
        std::uint8_t status = 0;
        if (armed && vl_.writeStatusCount > 0) {
            --vl_.writeStatusCount;
            status = static_cast<std::uint8_t>(vl_.writeStatus);
        }
        // A write answered with a non-zero status leaves no trace: no switching, no record for
        // "written", no mirroring.
        if (status == 0) {
            if (command == kPowerOn)
                vl_.power = true;
            else if (command == kPowerOff)
                vl_.power = false;
            else if (command == kControl && !data.empty())
                vl_.owner = data[0];
            else if (command == kResetErrors)
                alarms_.clear();
            bool stored = false;
            for (auto& entry : vl_.written) {
                if (entry.first == command) {
                    entry.second = data;
                    stored = true;
                }
            }
            if (!stored)
                vl_.written.emplace_back(command, data);
            for (const auto& mirror : vl_.mirrors) {
                if (mirror.first != command || data.empty() || data.size() > 8)
                    continue;
                VlItem* item = vlItem(mirror.second);
                unsigned long long value = 0;
                // Starts at the last byte because the first is least significant: 34 12 becomes
                // 0x1234.
                for (std::size_t i = data.size(); i-- > 0;)
                    value = value << 8 | data[i];
                item->isVector = false;
                item->value = value;
                // vlRead has no case for widths 5 and 7, so these are stored one wider, the extra
                // top byte being zero.
                item->width = data.size() == 5 || data.size() == 7 ? static_cast<int>(data.size()) + 1
                                                                   : static_cast<int>(data.size());
            }
        }
        body = {static_cast<std::uint8_t>(kRequestHeader | 1), command, status};
    }
    if (armed && faults_.wrongEcho > 0) {
        --faults_.wrongEcho;
        // Changed before the XOR is formed, so the checksum still fits and only the command
        // differs, for example A3 instead of A2.
        body[1] ^= 0x01;
    }
    std::vector<std::uint8_t> a{kAck};
    a.insert(a.end(), body.begin(), body.end());
    // The XOR leaves out the leading 0x06. Power on, type 9 and status word 0 give 06 02 A2 00 10
    // B0 for a read of 0xA2.
    a.push_back(xorOf(a, 1, a.size()));
    return Answer{a, false};
}

bool LegacySim::tableRowVl(long parameter, long value)
{
    if (parameter < 0 || parameter > 0xFF)
        return false;
    // Sets the value alone; the width stays as it was, two bytes for a new entry.
    vlItem(static_cast<std::uint8_t>(parameter))->value = static_cast<unsigned long long>(value);
    return true;
}

const LegacySim::Protocol LegacySim::kVl = {
    "vl",
    [](const std::vector<std::uint8_t>& pending) -> std::size_t {
        if (pending.empty())
            return 0;
        // Header, command and XOR make three bytes besides the data: 08 A2 AA is a whole read,
        // while 0x0F announces ten bytes.
        return pending[0] == kAck ? 1 : (pending[0] & 0x07u) + 3;
    },
    [](const std::vector<std::uint8_t>& frame) { return frame.size() == 1 && frame[0] == kAck; }, // the PC's acknowledge
    [](const std::vector<std::uint8_t>& r) {
        // The size test comes first, as the XOR range and back() need a non-empty frame.
        return r.size() >= 3 && (r[0] & 0xF8) == kRequestHeader && xorOf(r, 0, r.size() - 1) == r.back();
    },
    &LegacySim::answerVl,
    &LegacySim::commandVl,
    &LegacySim::tableRowVl,
    1,
    [](std::size_t size) { return size - 1; },
};

std::string LegacySim::commandVl(const std::string& verb, const std::vector<long>& numbers)
{
    // Takes the first number as the command byte. When it is missing or out of range the verb's
    // branch is skipped, and the call ends in the empty text that means "not one of mine".
    auto commandByte = [&](std::uint8_t* c) {
        if (numbers.empty() || numbers[0] < 0 || numbers[0] > 0xFF)
            return false;
        *c = static_cast<std::uint8_t>(numbers[0]);
        return true;
    };
    std::uint8_t c = 0;
    if (verb == "set" && commandByte(&c) && (numbers.size() == 2 || numbers.size() == 3)) {
        const int width = numbers.size() == 3 ? static_cast<int>(numbers[2]) : 2;
        // Checked before the entry is touched, so a wrong width leaves the old value in place.
        if (width != 1 && width != 2 && width != 3 && width != 4 && width != 6 && width != 8)
            return "error: width 1, 2, 3, 4, 6 or 8";
        VlItem* item = vlItem(c);
        *item = VlItem();
        item->value = static_cast<unsigned long long>(numbers[1]);
        item->width = width;
        return "ok";
    }
    // Shows the stored value in decimal, not what vlRead works out for the status word, owner or
    // message lists.
    if (verb == "get" && commandByte(&c))
        return std::to_string(vlItem(c)->value);
    if ((verb == "vector" || verb == "fill") && commandByte(&c)) {
        VlItem* item = vlItem(c);
        *item = VlItem();
        item->isVector = true;
        if (verb == "fill") {
            if (numbers.size() != 2 || numbers[1] < 0 || numbers[1] > 0xFF)
                return "error: fill C L with L 0..255";
            // The bytes count up from 0, so a length of 3 gives 00 01 02.
            for (long i = 0; i < numbers[1]; ++i)
                item->bytes.push_back(static_cast<std::uint8_t>(i));
        } else {
            for (std::size_t i = 1; i < numbers.size(); ++i)
                item->bytes.push_back(static_cast<std::uint8_t>(numbers[i]));
        }
        return "ok";
    }
    if (verb == "written" && commandByte(&c)) {
        std::string text;
        // Room for a space, two hex digits and the terminating zero.
        char part[4];
        for (const auto& entry : vl_.written) {
            if (entry.first != c)
                continue;
            for (std::size_t i = 0; i < entry.second.size(); ++i) {
                std::snprintf(part, sizeof part, i ? " %02X" : "%02X", entry.second[i]);
                text += part;
            }
            // "none" means the last accepted write had no data, "never" that no write of this
            // command was accepted.
            return text.empty() ? "none" : text;
        }
        return "never";
    }
    if (verb == "mirror" && numbers.size() == 2 && commandByte(&c) && numbers[1] >= kFirstRead && numbers[1] <= 0xFF) {
        // Pairs add up: one write command may feed several read commands, and answerVl serves each
        // of them.
        vl_.mirrors.emplace_back(c, static_cast<std::uint8_t>(numbers[1]));
        return "ok";
    }
    if (verb == "status" && numbers.size() == 1) {
        vl_.statusWord = static_cast<std::uint16_t>(numbers[0]);
        return "ok";
    }
    if (verb == "control" && numbers.size() == 1) {
        vl_.owner = static_cast<std::uint8_t>(numbers[0]);
        return "ok";
    }
    if (verb == "power")
        return vl_.power ? "1" : "0";
    if (verb == "wstatus" && (numbers.size() == 1 || numbers.size() == 2)) {
        vl_.writeStatus = static_cast<int>(numbers[0]);
        // Without a second number the status applies to one write; the count falls only on writes
        // for which the faults are armed.
        vl_.writeStatusCount = numbers.size() == 2 ? static_cast<int>(numbers[1]) : 1;
        return "ok";
    }
    return std::string();
}
