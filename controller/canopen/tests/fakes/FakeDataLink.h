#ifndef FAKE_DATA_LINK_H
#define FAKE_DATA_LINK_H

// Records what the dictionary, SYNC and emergency services ask of the CAN
// interface.

#include <cstdint>
#include <map>
#include <vector>

struct FakeFrame {
    std::uint8_t line;
    std::uint16_t cobId;
    std::uint8_t lengthByte;
    std::vector<std::uint8_t> data;
};

struct FakeRegistration {
    std::uint8_t length;
    std::uint8_t kind;
    std::uint16_t handler;
};

struct FakeDataLink {
    std::vector<FakeFrame> sent;
    std::map<std::uint16_t, FakeRegistration> registered[2];
    std::uint8_t sendResult = 0;          // answer of DLL_SendFrame
    bool refuseRegistrations = false;     // DLL_RegisterCobId answers 1
};

// The fake of the test program, emptied by reset.
FakeDataLink& fakeDataLink();
void fakeDataLinkReset();

#endif
