#ifndef ACCESS_CODE_H
#define ACCESS_CODE_H

// The access code of a log-on level for a challenge (reference code), and
// the settings file that holds the eight constants of the formulas. Plain
// C++ with no other dependency: the controller and the PC program compute
// codes with this one routine.
//
// All arithmetic is on unsigned 16-bit values (every product and sum is
// taken modulo 65536), for a challenge r:
//   level 3: r * m1 + a1
//   level 4: r * m2 + a2
//   level 5: (r * r * m3 + r * m4 + a3) XOR k
//
// Settings file: one "name = value" per line, values 0..65535 in decimal or
// with "0x" in hexadecimal; "#" starts a comment; blank lines are ignored.
// Names: M1 A1 M2 A2 M3 M4 A3 K (all eight required), and USER_PASSWORD
// (optional: the factory default of the level-2 password). The PC program's
// copy may also carry the multipliers of its role log-on dialog,
// ROLE_MULTIPLIER_SERVICE, ROLE_MULTIPLIER_FACTORY and
// ROLE_MULTIPLIER_DEVELOPER (optional, values 0..4294967295); the controller
// ignores them. An unknown name, a name given twice, a value out of range or
// a line without "=" makes the whole file bad.

#include <cstdint>
#include <string>

struct AccessCodeConstants {
    std::uint16_t m1;
    std::uint16_t a1;
    std::uint16_t m2;
    std::uint16_t a2;
    std::uint16_t m3;
    std::uint16_t m4;
    std::uint16_t a3;
    std::uint16_t k;
};

// The role log-on multipliers, in the order of their names above.
enum AccessCodeRoleMultiplier {
    kRoleMultiplierService = 0,
    kRoleMultiplierFactory = 1,
    kRoleMultiplierDeveloper = 2,
    kRoleMultiplierCount = 3
};

struct AccessCodeSettings {
    AccessCodeConstants constants;
    bool hasUserPassword;        // USER_PASSWORD was given
    std::uint16_t userPassword;  // factory default of the level-2 password
    bool hasRoleMultiplier[kRoleMultiplierCount];       // the name was given
    std::uint32_t roleMultiplier[kRoleMultiplierCount];
};

// The setting's name of a role log-on multiplier; null outside the enum.
const char* accessCodeRoleMultiplierName(int multiplier);

// First and last level whose code comes from the formulas.
constexpr int kAccessCodeFirstLevel = 3;
constexpr int kAccessCodeLastLevel = 5;

// The code of the level (3, 4 or 5) for the challenge; 0 for any other level.
std::uint16_t accessCodeForLevel(int level, std::uint16_t challenge, const AccessCodeConstants& constants);

// Reads the settings text into settings: true when the text is good; false
// with a one-line reason in error (when not null) otherwise, settings then
// unchanged.
bool accessCodeParseSettings(const std::string& text, AccessCodeSettings* settings, std::string* error);

#endif
