// canline: a peer on the user-space CAN line. Usage:
//   canline [--root DIR] [--bitrate BPS] send IFNAME ID#DATA
//       ID: 3 hex digits (standard) or 8 (extended); DATA: up to 8 bytes in
//       hex ("181#3412"); "ID#R" or "ID#Rn" a remote frame of length n;
//       "ID#DATA_L" sends the raw data length code L (hex, 9..F) with 8 bytes.
//   canline [--root DIR] [--bitrate BPS] [-n COUNT] dump IFNAME
//       prints every frame: interface, COB-ID, [DLC], data.
//   canline [--root DIR] [--to NAME] inject IFNAME busoff|ctrl:BYTE
//       sends an error frame to the endpoints named NAME, else to all others.
// The bit rate defaults to 125000.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/tools/CanLineToolArgs.h"
#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"

namespace {

// Gives 0 to 15, or -1 for any other character. The cast to unsigned char is needed because
// tolower is undefined for negative char values.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads the text form of a frame, where the position of '#' is also the number of id digits.
// "181#3412" has it at 3, giving the standard id 0x181, the bytes 0x34 and 0x12, and length 2.
// After a false return the frame may be partly filled and must not be used.
bool parseFrame(const std::string& text, SimCanFrame* frame) {
    *frame = SimCanFrame{};
    std::size_t hash = text.find('#');
    if (hash == std::string::npos || (hash != 3 && hash != 8)) {
        return false;
    }
    std::uint32_t id = 0;
    for (std::size_t i = 0; i < hash; ++i) {
        int v = hexValue(text[i]);
        if (v < 0) return false;
        // Each digit shifts the id by four bits, so eight digits just fill the 32 bits and none is
        // lost.
        id = id << 4 | static_cast<std::uint32_t>(v);
    }
    if (hash == 3) {
        // Three digits can spell values up to 0xFFF, more than a standard id can hold, so the
        // range is checked apart from the digit count. The same goes for eight digits and extended
        // ids.
        if (id > kSimCanSffMask) return false;
        frame->id = id;
    } else {
        if (id > kSimCanEffMask) return false;
        frame->id = id | kSimCanEffFlag;
    }
    std::string data = text.substr(hash + 1);
    // R is no hex digit, so it cannot be confused with data. "R" alone keeps the length 0 from the
    // reset above, "R4" asks for 4 bytes, and "R9" is refused.
    if (!data.empty() && (data[0] == 'R' || data[0] == 'r')) {
        frame->id |= kSimCanRtrFlag;
        if (data.size() == 1) return true;
        int v = hexValue(data[1]);
        if (data.size() != 2 || v < 0 || v > 8) return false;
        frame->dlc = static_cast<std::uint8_t>(v);
        return true;
    }
    std::size_t raw = data.find('_');
    // Without an underscore raw is npos, and substr then takes the whole text. Dots may separate
    // bytes: "11.22" becomes "1122".
    std::string bytes = data.substr(0, raw);
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '.'), bytes.end());
    // At most 16 digits means at most 8 bytes, which keeps the index i / 2 within 0 to 7, and the
    // even count makes reading i + 1 valid.
    if (bytes.size() % 2 != 0 || bytes.size() > 16) return false;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        int hi = hexValue(bytes[i]);
        int lo = hexValue(bytes[i + 1]);
        if (hi < 0 || lo < 0) return false;
        frame->data[i / 2] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    frame->dlc = static_cast<std::uint8_t>(bytes.size() / 2);
    if (raw != std::string::npos) {
        // Exactly one digit must follow the underscore; a missing or second one gives -1, which v
        // < 9 refuses along with the ordinary lengths. "1122334455667788_F" passes with 8 bytes
        // and ends with dlc 15.
        int v = data.size() == raw + 2 ? hexValue(data[raw + 1]) : -1;
        if (frame->dlc != 8 || v < 9) return false;
        frame->dlc = static_cast<std::uint8_t>(v);
    }
    return true;
}

void printFrame(const std::string& ifname, const SimCanFrame& f) {
    // Error frames are printed in the wide form too, and their mask keeps the error flag visible
    // in the printed id.
    bool ext = (f.id & (kSimCanEffFlag | kSimCanErrFlag)) != 0;
    std::uint32_t id = f.id & ((f.id & kSimCanErrFlag) ? (kSimCanErrFlag | kSimCanEffMask)
                                                        : (ext ? kSimCanEffMask : kSimCanSffMask));
    std::printf("  %s  %0*X   [%u] ", ifname.c_str(), ext ? 8 : 3, id, f.dlc);
    if (f.id & kSimCanRtrFlag) {
        std::printf(" remote request");
    } else {
        // A raw length code of 9 to 15 still comes with only 8 data bytes, so the loop must stop
        // there although the code is printed as received.
        for (int i = 0; i < (f.dlc > 8 ? 8 : f.dlc); ++i) std::printf(" %02X", f.data[i]);
    }
    if (f.id & kSimCanErrFlag) std::printf("   ERRORFRAME");
    std::printf("\n");
    // Flushing after each frame lets a reader at the other end of a pipe see it as it arrives.
    std::fflush(stdout);
}

// Returns the exit status for a usage error, so main can print and leave in one statement.
int usage(const std::string& why) {
    std::fprintf(stderr, "canline: %s\nusage: canline [--root DIR] [--bitrate BPS] send IFNAME ID#DATA\n"
                 "       canline [--root DIR] [--bitrate BPS] [-n COUNT] dump IFNAME\n"
                 "       canline [--root DIR] [--to NAME] inject IFNAME busoff|ctrl:BYTE\n", why.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    CanLineToolArgs args = canLineParseArgs(argc, argv);
    if (!args.error.empty()) return usage(args.error);
    if (args.words.size() < 2) return usage("missing command or interface");
    const std::string& command = args.words[0];
    const std::string& ifname = args.words[1];
    if (!simCanValidName(ifname)) return usage("bad interface name " + ifname);
    if (simBoardSetRoot(args.root) != 0) return 1;

    // The command and its operands are checked in full before the endpoint is opened, so a usage
    // error never joins the line and leaves nothing to close.
    SimCanFrame frame{};
    std::uint32_t errorClass = 0;
    std::uint8_t status = 0;
    if (command == "send") {
        if (args.words.size() != 3 || !parseFrame(args.words[2], &frame)) return usage("bad frame");
    } else if (command == "inject") {
        if (args.words.size() != 3) return usage("inject needs busoff or ctrl:BYTE");
        const std::string& what = args.words[2];
        if (what == "busoff") {
            errorClass = kSimCanErrBusOff;
        } else if (what.compare(0, 5, "ctrl:") == 0) {
            char* end = nullptr;
            // Base 0 accepts decimal, 0x and leading-zero octal forms: "ctrl:0x10" gives 16 and
            // "ctrl:010" gives 8. The size test catches "ctrl:" with nothing behind it, which
            // strtoul would take as 0.
            unsigned long v = std::strtoul(what.c_str() + 5, &end, 0);
            if (what.size() == 5 || *end != '\0' || v > 0xFF) return usage("bad status byte");
            errorClass = kSimCanErrCtrl;
            status = static_cast<std::uint8_t>(v);
        } else {
            return usage("inject needs busoff or ctrl:BYTE");
        }
    } else if (command == "dump") {
        if (args.words.size() != 2) return usage("dump takes one interface");
    } else {
        return usage("unknown command " + command);
    }

    SimCanEndpoint* ep = SimCanEndpoint_open(ifname.c_str(), "canline");
    if (ep == nullptr) {
        std::fprintf(stderr, "canline: %s: no line (is canline-hub running?): %s\n", ifname.c_str(),
                     std::strerror(errno));
        return 1;
    }
    int rc = 0;
    if (command == "inject") {
        // Injecting uses the endpoint as opened, without a bit rate or start; sending and dumping
        // need both, and the rate is set first.
        rc = SimCanEndpoint_inject(ep, args.target.c_str(), errorClass, status) == 0 ? 0 : 1;
    } else if (SimCanEndpoint_setBitRate(ep, args.bitRate) != 0 || SimCanEndpoint_setStarted(ep, 1) != 0) {
        rc = 1;
    } else if (command == "send") {
        rc = SimCanEndpoint_send(ep, &frame) == 0 ? 0 : 1;
    } else {
        // A negative count, the default, makes the dump endless; with -n 3 it ends after the third
        // frame with status 0.
        for (long n = 0; args.count < 0 || n < args.count; ++n) {
            int got = SimCanEndpoint_receive(ep, &frame, -1);
            if (got < 0) {
                std::fprintf(stderr, "canline: %s: line gone\n", ifname.c_str());
                rc = 1;
                break;
            }
            printFrame(ifname, frame);
        }
    }
    if (rc != 0 && command != "dump") std::fprintf(stderr, "canline: %s: %s failed\n", ifname.c_str(), command.c_str());
    // Every path after a successful open comes through here, including a lost line, so the
    // endpoint is closed once.
    SimCanEndpoint_close(ep);
    return rc;
}
