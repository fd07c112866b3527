/*
 * Turns the command line into a CanLineToolArgs in one pass from left to right, after the board
 * root has been resolved from the same arguments. Options may come before, between or after the
 * plain words, which are collected in order. A problem is reported only through the error text, so
 * callers must test that before they use the other fields.
 */
#include "sim/tools/CanLineToolArgs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sim/SimBoard.h"

namespace {

bool parseNumber(const std::string& text, long min, long max, long* out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    // The empty text needs its own test, since strtol would stop at once on the terminating zero
    // and seem to have read it all. "12x" fails because end stops at the x. *out is left alone on
    // failure.
    if (text.empty() || *end != '\0' || errno != 0 || v < min || v > max) {
        return false;
    }
    *out = v;
    return true;
}

}  // namespace

CanLineToolArgs canLineParseArgs(int argc, char** argv) {
    CanLineToolArgs args;
    args.root = simBoardResolveRoot(argc, argv);
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Accepts "--to NAME" and "--to=NAME". The first form moves i on, so the value is not read
        // again as an argument, and a value such as "-1" is not mistaken for an option.
        auto value = [&](const char* option, std::string* out) {
            std::string prefix = std::string(option) + "=";
            if (a == option) {
                if (i + 1 >= argc) {
                    args.error = std::string(option) + " needs a value";
                    return true;
                }
                *out = argv[++i];
                return true;
            }
            if (a.compare(0, prefix.size(), prefix) == 0) {
                *out = a.substr(prefix.size());
                return true;
            }
            return false;
        };
        std::string v;
        long n = 0;
        // The root was already taken from argv above; here the option is only skipped, together
        // with its value.
        if (value(kSimBoardRootOption, &v)) {
            continue;
        } else if (value("--bitrate", &v)) {
            if (!parseNumber(v, 1, 1000000, &n)) args.error = "bad bit rate: " + v;
            args.bitRate = static_cast<std::uint32_t>(n);
        } else if (value("--socketcand-port", &v)) {
            if (!parseNumber(v, -1, 65535, &n)) args.error = "bad port: " + v;
            args.socketcandPort = static_cast<int>(n);
        } else if (value("-n", &v) || value("--count", &v)) {
            if (!parseNumber(v, 1, 1000000000, &n)) args.error = "bad count: " + v;
            args.count = n;
        } else if (value("--to", &v)) {
            // A lone "-" is too short for the next branch and counts as a word.
            args.target = v;
        } else if (a.size() > 1 && a[0] == '-') {
            args.error = "unknown option " + a;
        } else {
            args.words.push_back(a);
        }
    }
    if (args.root.empty() && args.error.empty()) {
        args.error = "--root needs a folder";
    }
    return args;
}
