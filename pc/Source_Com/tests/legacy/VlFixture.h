// A variable-length backend on the far end of the simulated generator, and
// telegrams built from the protocol's format: requests 0x08 | n, command,
// n data bytes, XOR of the bytes before; the PC's acknowledge 0x06 after
// each complete answer.
#pragma once

#include "Source_Com/CComVariableLengthSerialBackend.h"
#include "Source_Com/CComVariableLengthSerialMaster.h"

#include "LegacyFixture.h"

constexpr int kVlProtocol = 2;

inline Telegram vlRequest(std::uint8_t command, const Telegram& data = {})
{
    Telegram t;
    t.push_back(static_cast<std::uint8_t>(0x08 | data.size()));
    t.push_back(command);
    std::uint8_t x = static_cast<std::uint8_t>(t[0] ^ command);
    for (std::uint8_t d : data) {
        t.push_back(d);
        x ^= d;
    }
    t.push_back(x);
    return t;
}
inline const Telegram kVlAck{0x06};

// Each request followed by the acknowledge of its answer.
inline std::vector<Telegram> acknowledged(const std::vector<Telegram>& requests)
{
    std::vector<Telegram> wire;
    for (const Telegram& r : requests) {
        wire.push_back(r);
        wire.push_back(kVlAck);
    }
    return wire;
}

inline CComInterfaceSerialConfiguration vlConfiguration(const QString& port, unsigned type, int level)
{
    CComInterfaceSerialConfiguration c = legacyConfiguration(port, type, kVlProtocol);
    c.setIntegrationLevel(level);
    return c;
}

// A connected variable-length backend against its own simulated generator.
struct VlLine {
    explicit VlLine(unsigned type, int level = 0) : generator(type, std::string(), "vl"), type(type), level(level)
    {
        clock.serve(master()->linkLayer());
    }
    bool open()
    {
        return generator.started() &&
               backend.setInterfaceConfiguration(vlConfiguration(generator.link(), type, level)) ==
                   TOOL_ERROR_COM_NONE &&
               backend.connectDevice() == TOOL_ERROR_COM_NONE;
    }
    CComVariableLengthSerialMaster* master() { return backend.master(); }
    // The telegrams since the last look, once the simulator took every
    // byte the port wrote (the acknowledge of the last answer may still be
    // on its way).
    std::vector<Telegram> sent()
    {
        clock.waitUntilAnswered();
        std::vector<Telegram> r = generator.requests();
        generator.clear();
        return r;
    }
    LegacyGenerator generator;
    AnsweringClock clock{generator.sim()}; // outlives the backend's last exchange
    CComVariableLengthSerialBackend backend;
    unsigned type;
    int level;
};
