/*
 * Computes the log-on codes of levels 3 to 5 from a challenge and eight constants, and reads those
 * constants from settings text. The formulas go through mul and add, so each step wraps at 16 bits
 * in the same way. The parser works line by line into a local record, checks each value and each
 * name, and copies the record to the caller only when the whole text is good. Each failure leaves
 * through fail, which builds the one-line reason.
 */
#include "interfaces/AccessCode.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace {

// The operands are widened to unsigned 32 bits first: 16-bit values would be promoted to signed
// int, where 65535 * 65535 overflows, which is undefined. The cast back keeps the low 16 bits, so
// 300 * 300 = 90000 gives 90000 - 65536 = 24464.
std::uint16_t mul(std::uint16_t a, std::uint16_t b) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// Wraps like mul: 65535 + 2 gives 1.
std::uint16_t add(std::uint16_t a, std::uint16_t b) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Yields an empty string when the text is all white space. The carriage return of a CRLF line end
// counts as white space and goes too. The casts to unsigned char are needed because isspace is
// undefined for negative char values.
std::string trim(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])) != 0) {
        ++first;
    }
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])) != 0) {
        --last;
    }
    return text.substr(first, last - first);
}

// Accepts plain decimal or "0x" hexadecimal up to 32 bits and leaves *value alone on failure. A
// leading zero does not mean octal: "010" is ten.
bool parseWide(const std::string& text, std::uint32_t* value) {
    if (text.empty()) {
        return false;
    }
    // A bare "0x" is too short to count as hexadecimal, so it is taken as decimal and fails on the
    // "x".
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty() || (hex && digits.size() > 8)) {
        return false;
    }
    // Each character is checked here because strtoull by itself would accept a sign, leading
    // blanks or trailing text.
    for (char c : digits) {
        const unsigned char digit = static_cast<unsigned char>(c);
        if ((hex ? std::isxdigit(digit) : std::isdigit(digit)) == 0) {
            return false;
        }
    }
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit conversion below. A
    // ten-digit number that is still too large, such as 4294967296, is caught by the range check
    // after it.
    if (!hex && digits.size() > 10) {
        return false;
    }
    const unsigned long long number = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    if (number > 0xFFFFFFFFull) {
        return false;
    }
    *value = static_cast<std::uint32_t>(number);
    return true;
}

// Narrows parseWide to 16 bits: 65535 passes, 65536 is refused rather than wrapped.
bool parseValue(const std::string& text, std::uint16_t* value) {
    std::uint32_t wide = 0;
    if (!parseWide(text, &wide) || wide > 0xFFFFu) {
        return false;
    }
    *value = static_cast<std::uint16_t>(wide);
    return true;
}

// The index is the AccessCodeRoleMultiplier value, so the order must follow that enum.
const char* const kRoleMultiplierNames[kRoleMultiplierCount] = {
    "ROLE_MULTIPLIER_SERVICE", "ROLE_MULTIPLIER_FACTORY", "ROLE_MULTIPLIER_DEVELOPER"};

// Ties a setting's name to the constant it fills, so the parser needs no branch per name.
struct Field {
    const char* name;
    std::uint16_t AccessCodeConstants::*member;
};

// The position in this table is also the index into the parser's seen flags, and each entry is a
// required setting.
const Field kFields[] = {
    {"M1", &AccessCodeConstants::m1}, {"A1", &AccessCodeConstants::a1}, {"M2", &AccessCodeConstants::m2},
    {"A2", &AccessCodeConstants::a2}, {"M3", &AccessCodeConstants::m3}, {"M4", &AccessCodeConstants::m4},
    {"A3", &AccessCodeConstants::a3}, {"K", &AccessCodeConstants::k},
};
constexpr int kFieldCount = static_cast<int>(sizeof kFields / sizeof kFields[0]);
constexpr const char kUserPasswordName[] = "USER_PASSWORD";

bool fail(std::string* error, int line, const std::string& reason) {
    if (error != nullptr) {
        *error = line > 0 ? "line " + std::to_string(line) + ": " + reason : reason;
    }
    return false;
}

}  // namespace

const char* accessCodeRoleMultiplierName(int multiplier) {
    return multiplier >= 0 && multiplier < kRoleMultiplierCount ? kRoleMultiplierNames[multiplier] : nullptr;
}

// Example for level 3 with challenge 1000, m1 100 and a1 7: 100000 wraps to 34464, plus 7 is
// 34471. Example for level 5 with challenge 2, m3 3, m4 5, a3 1 and k 4: 12 + 10 + 1 = 23, and 23
// XOR 4 = 19.
std::uint16_t accessCodeForLevel(int level, std::uint16_t challenge, const AccessCodeConstants& c) {
    switch (level) {
    case 3:
        return add(mul(challenge, c.m1), c.a1);
    case 4:
        return add(mul(challenge, c.m2), c.a2);
    case 5: {
        const std::uint16_t square = mul(challenge, challenge);
        const std::uint16_t sum = add(add(mul(square, c.m3), mul(challenge, c.m4)), c.a3);
        return static_cast<std::uint16_t>(sum ^ c.k);
    }
    default:
        return 0;
    }
}

bool accessCodeParseSettings(const std::string& text, AccessCodeSettings* settings, std::string* error) {
    if (settings == nullptr) {
        return fail(error, 0, "no settings record");
    }
    // Filled instead of *settings, so that an error on a late line leaves the caller's record
    // untouched.
    AccessCodeSettings parsed{};
    bool seen[kFieldCount] = {};
    std::istringstream lines(text);
    std::string raw;
    int lineNumber = 0;
    while (std::getline(lines, raw)) {
        ++lineNumber;
        // The comment is cut before the search for "=", so an "=" inside a comment does not count.
        const std::size_t comment = raw.find('#');
        const std::string line = trim(comment == std::string::npos ? raw : raw.substr(0, comment));
        if (line.empty()) {
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            return fail(error, lineNumber, "no \"=\"");
        }
        const std::string name = trim(line.substr(0, equals));
        // Multiplier names are looked up before the 16-bit parse below, which would refuse their
        // larger values, for example 70000.
        int multiplier = 0;
        while (multiplier < kRoleMultiplierCount && name != kRoleMultiplierNames[multiplier]) {
            ++multiplier;
        }
        if (multiplier < kRoleMultiplierCount) {
            std::uint32_t wide = 0;
            if (!parseWide(trim(line.substr(equals + 1)), &wide)) {
                return fail(error, lineNumber, "value of " + name + " is not a number from 0 to 4294967295");
            }
            if (parsed.hasRoleMultiplier[multiplier]) {
                return fail(error, lineNumber, name + " given twice");
            }
            parsed.hasRoleMultiplier[multiplier] = true;
            parsed.roleMultiplier[multiplier] = wide;
            continue;
        }
        // The value is parsed before the name is looked up, so a line with both a bad value and an
        // unknown name is reported for its value.
        std::uint16_t value = 0;
        if (!parseValue(trim(line.substr(equals + 1)), &value)) {
            return fail(error, lineNumber, "value of " + name + " is not a number from 0 to 65535");
        }
        if (name == kUserPasswordName) {
            if (parsed.hasUserPassword) {
                return fail(error, lineNumber, name + " given twice");
            }
            parsed.hasUserPassword = true;
            parsed.userPassword = value;
            continue;
        }
        int field = 0;
        while (field < kFieldCount && name != kFields[field].name) {
            ++field;
        }
        if (field == kFieldCount) {
            return fail(error, lineNumber, "unknown name \"" + name + "\"");
        }
        if (seen[field]) {
            return fail(error, lineNumber, name + " given twice");
        }
        seen[field] = true;
        parsed.constants.*(kFields[field].member) = value;
    }
    // Only the eight constants are required; the optional settings just keep their has flags
    // false. The first one missing in table order is named.
    for (int field = 0; field < kFieldCount; ++field) {
        if (!seen[field]) {
            return fail(error, 0, std::string(kFields[field].name) + " missing");
        }
    }
    *settings = parsed;
    return true;
}
