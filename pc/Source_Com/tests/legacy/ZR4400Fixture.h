// A ZR4400 backend on the far end of the simulated generator, and frames
// built from the protocol's format: L, ~L, FF FF 00 00, group, command,
// data, the 16-bit sum of the bytes from offset 2, high byte first.
#pragma once

#include "Source_Com/CComZR4400SerialBackend.h"
#include "Source_Com/CComZR4400SerialMaster.h"

#include "LegacyFixture.h"

#include <cstring>

constexpr int kZR4400Protocol = 3;

inline Telegram zrFrame(std::uint8_t group, std::uint8_t command, const Telegram& data)
{
    const std::size_t length = 10 + data.size();
    Telegram f{static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(~length), 0xFF, 0xFF, 0, 0, group, command};
    f.insert(f.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (std::size_t i = 2; i < f.size(); ++i)
        sum += f[i];
    f.push_back(static_cast<std::uint8_t>(sum >> 8));
    f.push_back(static_cast<std::uint8_t>(sum));
    return f;
}
inline Telegram be16(unsigned v)
{
    return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}
inline Telegram le32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}
inline Telegram operator+(Telegram a, const Telegram& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A connected ZR4400 backend against its own simulated generator.
struct ZR4400Line {
    LegacyGenerator generator{0, std::string(), "zr4400"};
    AnsweringClock clock{generator.sim()}; // outlives the backend's last exchange
    CComZR4400SerialBackend backend;
    ZR4400Line() { clock.serve(master()->linkLayer()); }
    bool open()
    {
        return generator.started() &&
               backend.setInterfaceConfiguration(legacyConfiguration(generator.link(), 0, kZR4400Protocol)) ==
                   TOOL_ERROR_COM_NONE &&
               backend.connectDevice() == TOOL_ERROR_COM_NONE;
    }
    CComZR4400SerialMaster* master() { return backend.master(); }
};
