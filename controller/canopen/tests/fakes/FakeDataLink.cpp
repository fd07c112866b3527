/*
 * Takes the place of the data link: functions with its names store registrations and sent frames
 * in one shared object and give the answers a test has set there. That object outlives a single
 * test, so fakeDataLinkReset is needed for an empty start.
 */
#include "FakeDataLink.h"

#include "canopen/ObdLinkDeclarations.h"

FakeDataLink& fakeDataLink()
{
    static FakeDataLink fake;
    return fake;
}

void fakeDataLinkReset() { fakeDataLink() = FakeDataLink{}; }

std::uint8_t DLL_RegisterCobId(std::uint8_t line, std::uint16_t cobId, std::uint8_t length, std::uint8_t kind,
                               std::uint16_t handler)
{
    FakeDataLink& f = fakeDataLink();
    if (cobId >= 2048)
        return 2;
    if (f.refuseRegistrations || f.registered[line].count(cobId))
        return 1;
    f.registered[line][cobId] = FakeRegistration{length, kind, handler};
    return 0;
}

std::uint8_t DLL_UnregisterCobId(std::uint8_t line, std::uint16_t cobId)
{
    if (cobId >= 2048)
        return 2;
    fakeDataLink().registered[line].erase(cobId);
    return 0;
}

std::uint8_t DLL_SendFrame(std::uint8_t line, std::uint16_t cobId, std::uint8_t lengthByte, const std::uint8_t* data)
{
    FakeDataLink& f = fakeDataLink();
    // A refused frame is not recorded.
    if (f.sendResult != 0)
        return f.sendResult;
    FakeFrame frame{line, cobId, lengthByte, {}};
    // Only the low four bits are the length: 0x18 copies 8 bytes.
    if (data)
        frame.data.assign(data, data + (lengthByte & 0x0F));
    f.sent.push_back(frame);
    return 0;
}
