/*
 * Reads a text list of CANopen objects into a dictionary of typed values held as little-endian
 * bytes, and turns such bytes back into numbers or text. Loading goes line by line: a line is
 * split into columns, its type, access and value are parsed, and the object is stored under its
 * index and sub-index. Communication objects the list leaves out are added after the last line,
 * because the defaults depend on which indexes the list names. A single type table drives name
 * lookup, value sizes and range checks. Nothing is kept between calls; results live in the
 * caller's dictionary.
 */
#include "sim/SimCanopenObjects.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// size is the value's length in bytes; 0 marks a type whose length varies with the value.
struct TypeName {
    const char* name;
    std::uint16_t code;
    std::size_t size;
};

// A new entry here makes a type known by name and code, but simCoParseValue also needs a branch
// for it, or its values are refused as "unknown type".
const TypeName kTypes[] = {
    {"BOOLEAN", kSimCoBoolean, 1},        {"INTEGER8", kSimCoInteger8, 1},
    {"INTEGER16", kSimCoInteger16, 2},    {"INTEGER32", kSimCoInteger32, 4},
    {"INTEGER64", kSimCoInteger64, 8},    {"UNSIGNED8", kSimCoUnsigned8, 1},
    {"UNSIGNED16", kSimCoUnsigned16, 2},  {"UNSIGNED32", kSimCoUnsigned32, 4},
    {"UNSIGNED64", kSimCoUnsigned64, 8},  {"REAL32", kSimCoReal32, 4},
    {"REAL64", kSimCoReal64, 8},          {"VISIBLE_STRING", kSimCoVisibleString, 0},
    {"OCTET_STRING", kSimCoOctetString, 0}, {"DOMAIN", kSimCoDomain, 0},
};

// Decides both the range check when parsing and the sign extension when printing.
bool isSigned(std::uint16_t type) {
    return type == kSimCoInteger8 || type == kSimCoInteger16 || type == kSimCoInteger32 || type == kSimCoInteger64;
}

// BOOLEAN counts as an integer, so it shares the one-byte storage, the sum syntax and the range
// check, there with 0 to 1.
bool isInteger(std::uint16_t type) {
    return isSigned(type) || type == kSimCoBoolean || type == kSimCoUnsigned8 || type == kSimCoUnsigned16 ||
           type == kSimCoUnsigned32 || type == kSimCoUnsigned64;
}

std::string upper(std::string s) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 0x7F can be.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Accepts the whole text or nothing, and leaves *out alone on failure. Base 0 lets the prefix pick
// the base: "0x10" is 16, "10" is 10 and "010" is octal 8.
bool parseUnsignedNumber(const std::string& text, unsigned long long max, unsigned long long* out) {
    // strtoull would accept a minus sign and wrap the result to a huge positive number, so signs
    // are refused here and parseIntegerSum handles them itself.
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would
    // otherwise look like a new one.
    errno = 0;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (*end != '\0' || errno != 0 || v > max) return false;
    *out = v;
    return true;
}

// A sum of numbers and $NODEID, e.g. "$NODEID+0x180", "-5", "0x600 + $NODEID".
bool parseIntegerSum(const std::string& text, std::uint8_t node, __int128* out) {
    std::size_t i = 0;
    // 128 bits hold sums of full 64-bit terms with their sign, so the caller can check the type's
    // range on the true result instead of a wrapped one.
    __int128 sum = 0;
    bool any = false;
    auto skip = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    skip();
    while (i < text.size()) {
        // The sign is optional before the first term and required before later ones, so "5 6"
        // fails. With node 5, "$NODEID+0x180" adds 5 and 0x180 to give 0x185.
        int sign = 1;
        if (text[i] == '+' || text[i] == '-') {
            if (text[i] == '-') sign = -1;
            ++i;
            skip();
        } else if (any) {
            return false;
        }
        // A sign with no term after it, as in "5+" or "--5", leaves an empty term here, which
        // parseUnsignedNumber refuses.
        std::size_t start = i;
        while (i < text.size() && text[i] != '+' && text[i] != '-' && text[i] != ' ' && text[i] != '\t') ++i;
        std::string term = text.substr(start, i - start);
        unsigned long long v = 0;
        if (upper(term) == "$NODEID") {
            v = node;
        } else if (!parseUnsignedNumber(term, ~0ULL, &v)) {
            return false;
        }
        sum += sign * static_cast<__int128>(v);
        any = true;
        skip();
    }
    if (!any) return false;
    *out = sum;
    return true;
}

// Writes the low size bytes, lowest first: 0x1234 with size 2 becomes 34 12. size must not exceed
// 8, or the shift would pass the width of v.
void putLittle(std::uint64_t v, std::size_t size, std::vector<std::uint8_t>* out) {
    out->assign(size, 0);
    for (std::size_t i = 0; i < size; ++i) (*out)[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Returns 0 to 15, or -1 for a character that is no hex digit.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Splits a line into its first four columns and the value text; drops the
// comment ('#' outside a quoted text).
bool splitLine(const std::string& line, std::vector<std::string>* cols, std::string* value) {
    std::string text;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // An escaped pair is copied whole, so \" does not end the quoted text and a '#' after it
        // is still kept. The backslash stays in, since simCoParseValue does the unescaping.
        if (quoted && c == '\\' && i + 1 < line.size()) {
            text += c;
            text += line[++i];
            continue;
        }
        if (c == '"') quoted = !quoted;
        if (c == '#' && !quoted) break;
        text += c;
    }
    cols->clear();
    std::size_t i = 0;
    // Stops early when the text runs out. A blank or comment-only line thus gives no columns,
    // which the loader skips, while one to three columns are an error there. The rest after column
    // four stays in one piece, so spaces inside a value survive.
    while (cols->size() < 4) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
        if (i >= text.size()) break;
        std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') ++i;
        cols->push_back(text.substr(start, i - start));
    }
    *value = trim(i < text.size() ? text.substr(i) : "");
    return true;
}

// Case does not matter. RWR and RWW are stored as plain read-write, so the difference between them
// is not kept in the dictionary.
bool parseAccess(const std::string& text, std::uint8_t* access) {
    std::string a = upper(text);
    if (a == "RO") *access = kSimCoRead;
    else if (a == "WO") *access = kSimCoWrite;
    else if (a == "RW" || a == "RWR" || a == "RWW") *access = kSimCoRead | kSimCoWrite;
    else if (a == "CONST") *access = kSimCoRead | kSimCoConst;
    else return false;
    return true;
}

// Skips the whole index when the file named any of its sub-indexes, so a listed object is never
// mixed with default entries. The type must have a fixed size, because the value's length comes
// from simCoTypeSize.
void addDefault(SimCoDictionary* dict, const std::set<std::uint16_t>& named, std::uint16_t index, std::uint8_t sub,
                std::uint16_t type, std::uint8_t access, std::uint64_t value) {
    if (named.count(index) != 0) return;
    SimCoObject o;
    o.index = index;
    o.sub = sub;
    o.type = type;
    o.access = access;
    putLittle(value, simCoTypeSize(type), &o.value);
    o.initial = o.value;
    (*dict)[simCoKey(index, sub)] = o;
}

void addDefaults(SimCoDictionary* dict, std::uint8_t node) {
    // This set is taken once, before anything is added. Were it updated along the way, the default
    // for sub 0 of an index would block the defaults for its other subs.
    std::set<std::uint16_t> named;
    for (const auto& kv : *dict) named.insert(kv.second.index);
    const std::uint8_t ro = kSimCoRead, rw = kSimCoRead | kSimCoWrite;
    addDefault(dict, named, 0x1000, 0, kSimCoUnsigned32, ro, 0);
    addDefault(dict, named, 0x1001, 0, kSimCoUnsigned8, ro, 0);
    addDefault(dict, named, 0x1005, 0, kSimCoUnsigned32, rw, 0x80);
    addDefault(dict, named, 0x100C, 0, kSimCoUnsigned16, rw, 0);
    addDefault(dict, named, 0x100D, 0, kSimCoUnsigned8, rw, 0);
    addDefault(dict, named, 0x1014, 0, kSimCoUnsigned32, rw, 0x80u + node);
    addDefault(dict, named, 0x1017, 0, kSimCoUnsigned16, rw, 0);
    addDefault(dict, named, 0x1018, 0, kSimCoUnsigned8, ro, 4);
    for (std::uint8_t s = 1; s <= 4; ++s) addDefault(dict, named, 0x1018, s, kSimCoUnsigned32, ro, 0);
    addDefault(dict, named, 0x1200, 0, kSimCoUnsigned8, ro, 2);
    addDefault(dict, named, 0x1200, 1, kSimCoUnsigned32, ro, 0x600u + node);
    addDefault(dict, named, 0x1200, 2, kSimCoUnsigned32, ro, 0x580u + node);
    for (std::uint16_t p = 0; p < 4; ++p) {
        // Bit 31 of a PDO's COB-ID marks the PDO as not valid, so default PDOs exist but stay
        // switched off until that entry is changed.
        const std::uint32_t invalid = 0x80000000u;
        std::uint16_t rx = static_cast<std::uint16_t>(0x1400 + p), rxMap = static_cast<std::uint16_t>(0x1600 + p);
        std::uint16_t tx = static_cast<std::uint16_t>(0x1800 + p), txMap = static_cast<std::uint16_t>(0x1A00 + p);
        addDefault(dict, named, rx, 0, kSimCoUnsigned8, ro, 2);
        // For p = 1 and node 5 this is 0x200 + 0x100 + 5 = 0x305, stored with the invalid bit as
        // 0x80000305. The transmit side works the same way from 0x180 and gives 0x80000285.
        addDefault(dict, named, rx, 1, kSimCoUnsigned32, rw, invalid | (0x200u + 0x100u * p + node));
        addDefault(dict, named, rx, 2, kSimCoUnsigned8, rw, 255);
        // Sub 0 gives the highest sub-index, not the number of entries: sub 4 is left out below,
        // yet the value is 5.
        addDefault(dict, named, tx, 0, kSimCoUnsigned8, ro, 5);
        addDefault(dict, named, tx, 1, kSimCoUnsigned32, rw, invalid | (0x180u + 0x100u * p + node));
        addDefault(dict, named, tx, 2, kSimCoUnsigned8, rw, 255);
        addDefault(dict, named, tx, 3, kSimCoUnsigned16, rw, 0);
        addDefault(dict, named, tx, 5, kSimCoUnsigned16, rw, 0);
        // A mapping starts with a count of 0, so nothing is mapped, but its eight slots already
        // exist and can be written.
        for (std::uint16_t m : {rxMap, txMap}) {
            addDefault(dict, named, m, 0, kSimCoUnsigned8, rw, 0);
            for (std::uint8_t s = 1; s <= 8; ++s) addDefault(dict, named, m, s, kSimCoUnsigned32, rw, 0);
        }
    }
}

}  // namespace

// Returns 0 for variable-length types and for unknown codes alike; simCoTypeKnown tells the two
// apart.
std::size_t simCoTypeSize(std::uint16_t type) {
    for (const auto& t : kTypes) {
        if (t.code == type) return t.size;
    }
    return 0;
}

bool simCoTypeKnown(std::uint16_t type) {
    for (const auto& t : kTypes) {
        if (t.code == type) return true;
    }
    return false;
}

// Takes a type name in any case, or its numeric code if the table lists it. *type is unchanged on
// failure.
bool simCoParseType(const std::string& text, std::uint16_t* type) {
    std::string name = upper(text);
    for (const auto& t : kTypes) {
        if (name == t.name) {
            *type = t.code;
            return true;
        }
    }
    unsigned long long code = 0;
    if (parseUnsignedNumber(text, 0xFFFF, &code) && simCoTypeKnown(static_cast<std::uint16_t>(code))) {
        *type = static_cast<std::uint16_t>(code);
        return true;
    }
    return false;
}

// Converts value text to stored bytes. Empty text is valid: it gives zero for numbers and no bytes
// for strings and domains. On failure *why holds the reason, and *out may already hold part of the
// value.
bool simCoParseValue(std::uint16_t type, const std::string& raw, std::uint8_t node, std::vector<std::uint8_t>* out,
                     std::string* why) {
    std::string text = trim(raw);
    std::size_t size = simCoTypeSize(type);
    if (isInteger(type)) {
        if (text.empty()) {
            putLittle(0, size, out);
            return true;
        }
        __int128 v = 0;
        std::string u = upper(text);
        if (type == kSimCoBoolean && (u == "TRUE" || u == "FALSE")) {
            v = u == "TRUE" ? 1 : 0;
        } else if (!parseIntegerSum(text, node, &v)) {
            *why = "bad number " + text;
            return false;
        }
        // The limits follow from the size: INTEGER8 gets hi = 2^7 - 1 = 127 and lo = -128. For
        // UNSIGNED64, hi is 2^64 - 1, which is why the arithmetic is done in 128 bits.
        __int128 lo = 0, hi = 0;
        if (type == kSimCoBoolean) {
            hi = 1;
        } else if (isSigned(type)) {
            hi = (static_cast<__int128>(1) << (8 * size - 1)) - 1;
            lo = -hi - 1;
        } else {
            hi = (static_cast<__int128>(1) << (8 * size)) - 1;
        }
        if (v < lo || v > hi) {
            *why = "value " + text + " out of range of the type";
            return false;
        }
        // The conversion to unsigned keeps the two's complement pattern, and putLittle cuts it to
        // size: -5 as INTEGER16 becomes FB FF.
        putLittle(static_cast<std::uint64_t>(v), size, out);
        return true;
    }
    if (type == kSimCoReal32 || type == kSimCoReal64) {
        double d = 0;
        if (!text.empty()) {
            char* end = nullptr;
            // Cleared first so that a range error from strtod, as for "1e999", can be told from an
            // older one.
            errno = 0;
            d = std::strtod(text.c_str(), &end);
            if (*end != '\0' || errno != 0) {
                *why = "bad real number " + text;
                return false;
            }
        }
        if (type == kSimCoReal32) {
            float f = static_cast<float>(d);
            std::uint32_t bits = 0;
            // Copies the bit pattern rather than converting the number: 1.0 has the bits
            // 0x3F800000 and is stored as 00 00 80 3F.
            std::memcpy(&bits, &f, sizeof bits);
            putLittle(bits, 4, out);
        } else {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &d, sizeof bits);
            putLittle(bits, 8, out);
        }
        return true;
    }
    if (type == kSimCoVisibleString) {
        out->clear();
        if (!text.empty() && text[0] == '"') {
            std::size_t i = 1;
            for (; i < text.size() && text[i] != '"'; ++i) {
                // A backslash makes the next character literal, so \" puts a quote into the string
                // without ending it.
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                out->push_back(static_cast<std::uint8_t>(text[i]));
            }
            // The loop ends at the closing quote or at the end of the text. The first test catches
            // a missing quote, the second anything after it; for "ab" with its quotes, i is 3 and
            // the size 4, which passes.
            if (i >= text.size() || i + 1 != text.size()) {
                *why = "unterminated or trailing text after the quoted string";
                return false;
            }
        } else {
            out->assign(text.begin(), text.end());
        }
        if (out->size() > kSimCoMaxValueSize) {
            *why = "string too long";
            return false;
        }
        return true;
    }
    if (type == kSimCoOctetString || type == kSimCoDomain) {
        out->clear();
        std::string digits;
        // Blanks are dropped before pairing, so "DE AD" and "DEAD" give the same two bytes.
        for (char c : text) {
            if (c == ' ' || c == '\t') continue;
            digits += c;
        }
        if (digits.size() % 2 != 0) {
            *why = "odd number of hex digits";
            return false;
        }
        for (std::size_t i = 0; i < digits.size(); i += 2) {
            int h = hexDigit(digits[i]), l = hexDigit(digits[i + 1]);
            if (h < 0 || l < 0) {
                *why = "bad hex byte " + digits.substr(i, 2);
                return false;
            }
            out->push_back(static_cast<std::uint8_t>(h << 4 | l));
        }
        if (out->size() > kSimCoMaxValueSize) {
            *why = "value too long";
            return false;
        }
        return true;
    }
    *why = "unknown type";
    return false;
}

// Returns 0, or -1 with *error set. A file that cannot be opened leaves the dictionary as it was;
// any later failure empties it, so a half-read list is never left behind.
int simCoLoadObjects(const std::string& path, std::uint8_t node, SimCoDictionary* dict, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = path + ": cannot read the objects file: " + std::strerror(errno);
        return -1;
    }
    dict->clear();
    std::string line;
    int lineNo = 0;
    // Captures lineNo by reference, so the message names the line being read when the failure
    // occurs.
    auto fail = [&](const std::string& why) {
        *error = path + ":" + std::to_string(lineNo) + ": " + why;
        dict->clear();
        return -1;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        std::vector<std::string> cols;
        std::string valueText;
        splitLine(line, &cols, &valueText);
        if (cols.empty()) continue;
        if (cols.size() < 4) return fail("needs INDEX SUB TYPE ACCESS [VALUE]");
        unsigned long long index = 0, sub = 0;
        if (!parseUnsignedNumber(cols[0], 0xFFFF, &index) || index == 0) return fail("bad index " + cols[0]);
        if (!parseUnsignedNumber(cols[1], 0xFF, &sub)) return fail("bad sub-index " + cols[1]);
        SimCoObject o;
        o.index = static_cast<std::uint16_t>(index);
        o.sub = static_cast<std::uint8_t>(sub);
        if (!simCoParseType(cols[2], &o.type)) return fail("unknown type " + cols[2]);
        if (!parseAccess(cols[3], &o.access)) return fail("unknown access " + cols[3] + " (ro, wo, rw, rwr, rww, const)");
        std::string why;
        if (!simCoParseValue(o.type, valueText, node, &o.value, &why)) return fail(why);
        o.initial = o.value;
        std::uint32_t key = simCoKey(o.index, o.sub);
        // A repeated index and sub-index is an error rather than an overwrite, so two conflicting
        // entries cannot pass unnoticed.
        if (dict->count(key) != 0) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "object 0x%04X:%u given twice", o.index, o.sub);
            return fail(buf);
        }
        (*dict)[key] = o;
    }
    // getline ends the loop both at end of file and on a read error; only bad() shows that the
    // list was cut short by an error.
    if (in.bad()) {
        *error = path + ": read error";
        dict->clear();
        return -1;
    }
    addDefaults(dict, node);
    return 0;
}

// Gives fallback when the object is missing or is not of an integer type. Signed values are not
// sign-extended: an INTEGER8 of -1 comes back as 255.
std::uint64_t simCoGetUnsigned(const SimCoDictionary& dict, std::uint16_t index, std::uint8_t sub,
                               std::uint64_t fallback) {
    auto it = dict.find(simCoKey(index, sub));
    if (it == dict.end() || !isInteger(it->second.type)) return fallback;
    std::uint64_t v = 0;
    const auto& b = it->second.value;
    for (std::size_t i = 0; i < b.size() && i < 8; ++i) v |= static_cast<std::uint64_t>(b[i]) << (8 * i);
    return v;
}

// Integers print in decimal with the raw bytes as hex, so an INTEGER8 of -5 gives "-5 (0xFB)". A
// numeric value whose length does not match its type falls through to the plain byte dump at the
// end.
std::string simCoFormatValue(std::uint16_t type, const std::vector<std::uint8_t>& value) {
    std::ostringstream os;
    if (isInteger(type) && value.size() == simCoTypeSize(type)) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < value.size(); ++i) v |= static_cast<std::uint64_t>(value[i]) << (8 * i);
        if (isSigned(type)) {
            // Moves the value's sign bit up to bit 63 and shifts back arithmetically, which fills
            // the upper bits with the sign. For one byte 0xFB the shift is 56 each way, giving -5.
            int bits = static_cast<int>(8 * value.size());
            std::int64_t s = bits == 64 ? static_cast<std::int64_t>(v)
                                        : static_cast<std::int64_t>(v << (64 - bits)) >> (64 - bits);
            os << s;
        } else {
            os << v;
        }
        char hex[24];
        // The width is two digits per byte, so leading zeros show the size of the type: 5 as
        // UNSIGNED16 prints as 0x0005.
        std::snprintf(hex, sizeof hex, " (0x%0*llX)", static_cast<int>(2 * value.size()),
                      static_cast<unsigned long long>(v));
        os << hex;
        return os.str();
    }
    if (type == kSimCoReal32 && value.size() == 4) {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(value[i]) << (8 * i);
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        os << f;
        return os.str();
    }
    if (type == kSimCoReal64 && value.size() == 8) {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(value[i]) << (8 * i);
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        os << d;
        return os.str();
    }
    if (type == kSimCoVisibleString) {
        os << '"';
        for (std::uint8_t c : value) {
            // Quotes and backslashes are escaped so the end of the string stays clear, and bytes
            // outside printable ASCII appear as hex codes, which keeps the output on one line.
            if (c == '"' || c == '\\') os << '\\' << static_cast<char>(c);
            else if (c >= 0x20 && c < 0x7F) os << static_cast<char>(c);
            else {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\x%02X", c);
                os << esc;
            }
        }
        os << '"';
        return os.str();
    }
    // Byte dump for octet strings, domains, unknown types and values of the wrong length, such as
    // "DE AD"; an empty value gives an empty string.
    for (std::size_t i = 0; i < value.size(); ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%s%02X", i == 0 ? "" : " ", value[i]);
        os << b;
    }
    return os.str();
}
