#ifndef SIM_CANOPEN_OBJECTS_H
#define SIM_CANOPEN_OBJECTS_H

// The object dictionary of a simulated CANopen slave and its objects file.
//
// Objects file: one object per line, five columns separated by blanks:
//
//     INDEX  SUB  TYPE  ACCESS  VALUE
//     0x1000 0    UNSIGNED32    ro   0x00020191
//     0x1017 0    UNSIGNED16    rw   500
//     0x1008 0    VISIBLE_STRING ro  "Module DSP"
//     0x1800 1    UNSIGNED32    rw   $NODEID+0x180
//     0x2100 0    DOMAIN        rw   01 02 03 04 05
//
// INDEX and SUB: numbers (0x... hex, else decimal). TYPE: a CANopen type name
// (BOOLEAN, INTEGER8/16/32/64, UNSIGNED8/16/32/64, REAL32, REAL64,
// VISIBLE_STRING, OCTET_STRING, DOMAIN) or its type code. ACCESS: ro, wo, rw,
// rwr, rww or const. VALUE: for integers a sum of numbers and $NODEID (the
// node id of the node that loads the file), for reals a decimal number, for
// VISIBLE_STRING the rest of the line or a quoted text (\" and \\ inside),
// for OCTET_STRING and DOMAIN hex bytes ("01 02" or "0102"). A missing value
// is zero or empty. '#' starts a comment; blank lines are skipped.
//
// Objects the file does not name get the defaults of a simple slave: device
// type 0x1000, error register 0x1001, SYNC COB-ID 0x1005, guard time and life
// time factor 0x100C/0x100D, EMCY COB-ID 0x1014, heartbeat time 0x1017,
// identity 0x1018, SDO server 0x1200, four receive PDOs (0x1400-0x1403 with
// mappings 0x1600-0x1603) and four transmit PDOs (0x1800-0x1803 with mappings
// 0x1A00-0x1A03), all PDOs disabled. An index the file names at all is left
// as the file has it.
//
// Values are kept in CAN byte order (least significant byte first).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// CANopen data-type codes the slave knows.
enum SimCoType : std::uint16_t {
    kSimCoBoolean = 0x01,
    kSimCoInteger8 = 0x02,
    kSimCoInteger16 = 0x03,
    kSimCoInteger32 = 0x04,
    kSimCoUnsigned8 = 0x05,
    kSimCoUnsigned16 = 0x06,
    kSimCoUnsigned32 = 0x07,
    kSimCoReal32 = 0x08,
    kSimCoVisibleString = 0x09,
    kSimCoOctetString = 0x0A,
    kSimCoDomain = 0x0F,
    kSimCoReal64 = 0x11,
    kSimCoInteger64 = 0x15,
    kSimCoUnsigned64 = 0x1B,
};

// Access bits.
constexpr std::uint8_t kSimCoRead = 0x01;
constexpr std::uint8_t kSimCoWrite = 0x02;
constexpr std::uint8_t kSimCoConst = 0x04;  // read only, never changed by a reset either

// Longest value of a string or domain object, in bytes.
constexpr std::size_t kSimCoMaxValueSize = 65536;

struct SimCoObject {
    std::uint16_t index = 0;
    std::uint8_t sub = 0;
    std::uint16_t type = kSimCoUnsigned8;
    std::uint8_t access = kSimCoRead;
    std::vector<std::uint8_t> value;    // CAN byte order
    std::vector<std::uint8_t> initial;  // the value after a reset
};

// Objects by key (index << 8 | sub).
using SimCoDictionary = std::map<std::uint32_t, SimCoObject>;

inline std::uint32_t simCoKey(std::uint16_t index, std::uint8_t sub) {
    return static_cast<std::uint32_t>(index) << 8 | sub;
}

// Size in bytes of a value of the type; 0 for strings and domains (any size).
std::size_t simCoTypeSize(std::uint16_t type);

// True for the types simCoTypeSize knows (the list above).
bool simCoTypeKnown(std::uint16_t type);

// Reads the type column: a name or a code. False when unknown.
bool simCoParseType(const std::string& text, std::uint16_t* type);

// Reads a value of the type from text (the VALUE column syntax) for node.
// False with *why set when the text is not a value of the type.
bool simCoParseValue(std::uint16_t type, const std::string& text, std::uint8_t node,
                     std::vector<std::uint8_t>* out, std::string* why);

// Loads the objects file for a node and adds the defaults. 0 done; -1 the
// file cannot be read or a line is bad: *error names the file and the line
// ("objects.txt:12: unknown type UNSIGNED33").
int simCoLoadObjects(const std::string& path, std::uint8_t node, SimCoDictionary* dict, std::string* error);

// Unsigned value of an integer object (0 when missing or not an integer).
std::uint64_t simCoGetUnsigned(const SimCoDictionary& dict, std::uint16_t index, std::uint8_t sub,
                               std::uint64_t fallback = 0);

// Text of a value for people: numbers in decimal and hex, strings quoted,
// bytes in hex.
std::string simCoFormatValue(std::uint16_t type, const std::vector<std::uint8_t>& value);

#endif
