/*
 * Turns spaced hex text into bytes and bytes back into upper-case text, so that tests can write
 * and compare telegrams readably.
 */
#ifndef TEST_BYTES_H
#define TEST_BYTES_H

// Byte strings for tests: hex("00 0E 10") and their printable form.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::vector<std::uint8_t> hex(const char* text) {
    std::vector<std::uint8_t> bytes;
    unsigned value = 0;
    int digits = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        char c = *at;
        int nibble = (c >= '0' && c <= '9') ? c - '0'
                   : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                   : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                            : -1;
        // Characters that are not hex digits are skipped without closing a pair: "0 0E" gives 00,
        // and the E left over is dropped.
        if (nibble < 0) {
            continue;
        }
        value = (value << 4) | static_cast<unsigned>(nibble);
        if (++digits == 2) {
            bytes.push_back(static_cast<std::uint8_t>(value));
            value = 0;
            digits = 0;
        }
    }
    return bytes;
}

inline std::string toHex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    // Two digits, the space and the terminating zero fill the four characters exactly.
    char field[4];
    for (std::uint8_t byte : bytes) {
        std::snprintf(field, sizeof field, "%02X ", byte);
        text += field;
    }
    // Each byte leaves a space behind it, so the last one goes; empty input has none to remove.
    if (!text.empty()) {
        text.pop_back();
    }
    return text;
}

#endif
