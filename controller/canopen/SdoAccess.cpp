/*
 * Carries out SDO requests on the own dictionary or on a remote node. SDO_ProcessRequest is called
 * repeatedly with the same request: a local one finishes at once, while a remote one moves its
 * channel's slot from idle to waiting, where a client channel is assigned and the transfer
 * started, and on to running, where the client is polled until it ends. The assignment functions
 * note which channel serves which node and write its COB-IDs to the dictionary. At start-up
 * SDO_InitChannels registers server channels, then client channels. The request and start-up state
 * of a line is kept in its AccessLine.
 */
#include "canopen/SdoAccess.h"

#include <array>
#include <cstring>

#include "base/ByteOrder.h"
#include "canopen/CRTRuntime.h"
#include "canopen/DLLInterface.h"
#include "canopen/SdoClient.h"
#include "canopen/SdoCommon.h"
#include "canopen/SdoServer.h"

namespace {

constexpr std::uint8_t kLocalSlot = kSdoClientChannels;   // after the remote slots
constexpr std::uint16_t kIndexServerParams = 0x1200;
constexpr std::uint16_t kIndexClientParams = 0x1280;
constexpr std::uint32_t kSdoAccessCobIdInvalid = 0x80000000u;

struct AccessLine {
    std::uint8_t slot[kSdoClientChannels + 1];
    std::uint8_t channelOfNode[128];
    std::uint8_t exclusiveNode;
    // -1 when nothing is assigned. Each assigned channel lowers it by one, so two give -3; an
    // exclusive claim needs -1 and sets 0.
    std::int8_t assignmentCount;
    std::uint8_t initStep;
    std::uint8_t initCounter;
    std::uint8_t ownNodeId;
};

std::array<AccessLine, CRT_LINE_COUNT>& sdoAccessLines()
{
    static std::array<AccessLine, CRT_LINE_COUNT> all = [] {
        std::array<AccessLine, CRT_LINE_COUNT> a{};
        for (auto& l : a) {
            std::memset(l.channelOfNode, kSdoNoNode, sizeof l.channelOfNode);
            l.exclusiveNode = kSdoNoNode;
            l.assignmentCount = -1;
        }
        return a;
    }();
    return all;
}

AccessLine* sdoAccessLineOf(std::uint8_t line) { return line < CRT_LINE_COUNT ? &sdoAccessLines()[line] : nullptr; }

// The lookup leaves its result in the line's access record, which the checks and the copy then
// read. The outcome is an SDO error number; there is no pending state.
std::uint8_t localAccess(std::uint8_t line, const CCANopenSdoTransfer& a)
{
    const SDO_Dictionary& d = SDO_GetDictionary();
    d.lookup(line, a.index, a.subIndex);
    OBD_AccessRecord& r = *OBD_GetAccessRecord(line);
    if (r.errorNumber != kSdoErrNone)
        return r.errorNumber;
    if (a.direction == kSdoDirectionDownload) {
        std::uint8_t e = sdoSizeCheck(a.size, r.size, r.dataType);
        if (e != kSdoErrNone)
            return e;
        if (!a.data)
            return kSdoErrGeneral;
        r.size = a.size;   // the write takes no more than the caller gave
        return d.write(line, a.index, a.subIndex, a.data);
    }
    if ((r.access & kObdAccessReadable) == 0)
        return kSdoErrWriteOnly;
    // Reports the full object size even if the buffer is smaller: an 8-byte object read with size
    // 4 gives 8 here and copies 4 bytes.
    if (a.sizeOut)
        *a.sizeOut = r.size;
    std::uint8_t n = a.size < r.size ? a.size : r.size;
    if (n != 0 && a.data && r.data) {
        CRT_LockObd(line);
        std::memcpy(a.data, r.data, n);
        CRT_UnlockObd(line);
    }
    return kSdoErrNone;
}

std::uint8_t writeChannelEntry(std::uint8_t line, std::uint16_t index, std::uint8_t sub, std::uint32_t value)
{
    OBD_Lookup(line, index, sub);
    const OBD_AccessRecord& r = *OBD_GetAccessRecord(line);
    if (r.errorNumber != kSdoErrNone)
        return r.errorNumber;
    // A one-byte object takes the low byte; otherwise the value is laid out big-endian, the order
    // in which SDO_RegisterChannel reads COB-IDs.
    std::uint8_t bytes[4] = {};
    if (r.size == 1)
        bytes[0] = static_cast<std::uint8_t>(value);
    else
        putBe32(bytes, value);
    OBD_Write(line, index, sub, bytes);
    return kSdoErrNone;
}

}  // namespace

void SDO_SetOwnNodeId(std::uint8_t line, std::uint8_t nodeId)
{
    if (AccessLine* l = sdoAccessLineOf(line))
        l->ownNodeId = nodeId;
}

std::uint8_t SDO_GetSlotState(std::uint8_t line, std::uint8_t slot)
{
    AccessLine* l = sdoAccessLineOf(line);
    return l && slot <= kLocalSlot ? l->slot[slot] : kSdoSlotIdle;
}

std::int8_t SDO_GetAssignmentCount(std::uint8_t line)
{
    AccessLine* l = sdoAccessLineOf(line);
    return l ? l->assignmentCount : -1;
}

// Between calls the slot holds only the state; channel, node and buffers are read anew from the
// request, so it must stay unchanged until the answer is not CO_PENDING. A bad line or channel or
// a null request gives 12.
std::uint8_t SDO_ProcessRequest(std::uint8_t line, const CCANopenSdoTransfer* access)
{
    AccessLine* l = sdoAccessLineOf(line);
    if (!l || !access)
        return 12;
    const CCANopenSdoTransfer& a = *access;
    if (a.channel != kSdoOwnDictionary && (a.channel < 1 || a.channel > kSdoClientChannels))
        return 12;
    const bool local = a.channel == kSdoOwnDictionary || a.node == l->ownNodeId;
    std::uint8_t& slot = l->slot[local ? kLocalSlot : a.channel - 1];
    switch (slot) {
    case kSdoSlotIdle:
        if (!local) {
            slot = kSdoSlotWaiting;
            return CO_PENDING;
        }
        return localAccess(line, a);
    case kSdoSlotWaiting: {
        // Node 0 skips the assignment and uses the channel as it is already configured; nothing is
        // released afterwards either.
        if (a.node != 0) {
            std::uint8_t r = SDO_AssignClientChannel(line, a.channel, a.node);
            if (r == CO_PENDING)
                return CO_PENDING;
            if (r != 0) {
                slot = kSdoSlotIdle;
                return 2;
            }
        }
        // A time-out of 0x8000 or more does not fit the stack's time base.
        std::uint8_t r = SDO_ClientSetTimeout(line, a.channel, static_cast<std::int16_t>(a.timeout));
        if (r == 0) {
            r = a.direction == kSdoDirectionDownload
                    ? SDO_ClientStartDownload(line, a.channel, a.index, a.subIndex, a.size, a.dataType, a.data,
                                              a.blockFlag)
                    : SDO_ClientStartUpload(line, a.channel, a.index, a.subIndex, a.size, a.dataType, a.data,
                                            a.blockFlag);
        }
        // The transfer did not start, so the channel goes back here; otherwise the node would stay
        // taken and later requests to it would remain pending.
        if (r != 0) {
            if (a.node != 0)
                SDO_ReleaseClientChannel(line, a.channel, a.node);
            slot = kSdoSlotIdle;
            return r;
        }
        slot = kSdoSlotRunning;
        return CO_PENDING;
    }
    case kSdoSlotRunning: {
        std::uint8_t size = 0;
        std::uint8_t r = SDO_ClientPoll(line, a.channel, &size);
        if (r == CO_PENDING)
            return CO_PENDING;
        if (r == 0 && a.direction == kSdoDirectionUpload && a.sizeOut)
            *a.sizeOut = size;
        if (a.node != 0)
            SDO_ReleaseClientChannel(line, a.channel, a.node);
        slot = kSdoSlotIdle;
        return r;
    }
    default:
        return 2;
    }
}

// CO_PENDING asks the caller to try again: an exclusive claim needs a count of -1, and an ordinary
// one waits while the count is 0 for another node or while its own node already has a channel.
std::uint8_t SDO_AssignClientChannel(std::uint8_t line, std::uint8_t channel, std::uint8_t node)
{
    AccessLine* l = sdoAccessLineOf(line);
    if (!l)
        return 12;
    if (node & kSdoExclusive) {
        if (l->assignmentCount == -1) {
            l->assignmentCount = 0;
            l->exclusiveNode = node & 0x7F;
            return 0;
        }
        return CO_PENDING;
    }
    if (channel & 0x80)
        return 0;
    if (l->assignmentCount == 0 && node != l->exclusiveNode)
        return CO_PENDING;
    if (channel < 1 || channel > kSdoClientChannels || node == 0)
        return 12;
    if (l->channelOfNode[node] != kSdoNoNode)
        return CO_PENDING;
    l->channelOfNode[node] = channel;
    --l->assignmentCount;
    return SDO_ConfigureClientChannel(line, channel, node);
}

std::uint8_t SDO_ReleaseClientChannel(std::uint8_t line, std::uint8_t channel, std::uint8_t node)
{
    AccessLine* l = sdoAccessLineOf(line);
    if (!l)
        return 12;
    if (node & kSdoExclusive) {
        if (l->assignmentCount == 0) {
            l->assignmentCount = -1;
            l->exclusiveNode = kSdoNoNode;
            return 0;
        }
        return 2;
    }
    if (channel & 0x80)
        return 0;
    if (channel < 1 || channel > kSdoClientChannels || node == 0)
        return 12;
    // Without this check a repeated release would raise the count a second time.
    if (l->channelOfNode[node] != channel)
        return 12;
    l->channelOfNode[node] = kSdoNoNode;
    ++l->assignmentCount;
    SDO_ConfigureClientChannel(line, channel, kSdoNoNode);
    return 0;
}

// Channels count from 1 here, and channel 1 is object 0x1280. Sub-indexes 1 and 2 take the COB-IDs
// to and from the node, 3 the node itself: node 5 gives 0x40000605, 0x40000585 and 5. A failed
// lookup ends the sequence with the earlier sub-indexes already handled.
std::uint8_t SDO_ConfigureClientChannel(std::uint8_t line, std::uint8_t channel, std::uint8_t node)
{
    if (channel != 1 || !sdoAccessLineOf(line))
        return 12;
    const std::uint16_t index = static_cast<std::uint16_t>(kIndexClientParams + channel - 1);
    const bool off = node == kSdoNoNode;
    const std::uint32_t values[3] = {off ? kSdoAccessCobIdInvalid : 0x40000600u + node,
                                     off ? kSdoAccessCobIdInvalid : 0x40000580u + node, node};
    for (std::uint8_t sub = 1; sub <= 3; ++sub) {
        std::uint8_t e = writeChannelEntry(line, index, sub, values[sub - 1]);
        if (e != kSdoErrNone)
            return e;
    }
    return 0;
}

// Clears the bookkeeping alone: the own node id, the start-up step and the COB-IDs in the
// dictionary stay as they are.
std::uint8_t SDO_ResetRequests(std::uint8_t line)
{
    AccessLine* l = sdoAccessLineOf(line);
    if (!l)
        return 12;
    std::memset(l->slot, kSdoSlotIdle, sizeof l->slot);
    std::memset(l->channelOfNode, kSdoNoNode, sizeof l->channelOfNode);
    l->exclusiveNode = kSdoNoNode;
    l->assignmentCount = -1;
    return 0;
}

// Channels count from 0 here. The sub-indexes are mirrored: a server receives on 1 and sends on 2,
// a client the reverse. The receiving COB-ID is registered with the CAN layer, the sending one is
// kept in the channel's data. 1 means no channel data or a refused registration.
std::uint8_t SDO_RegisterChannel(std::uint8_t line, std::uint8_t channel, bool isClient)
{
    const std::uint16_t index =
        static_cast<std::uint16_t>((isClient ? kIndexClientParams : kIndexServerParams) + channel);
    CCANopenSdoServerChannel* server = isClient ? nullptr : SDO_GetServerChannel(line, channel);
    SDO_ClientChannelParams* client = isClient ? SDO_GetClientChannelParams(line) : nullptr;
    if (isClient ? !client : !server)
        return 1;
    for (std::uint8_t sub = 1; sub <= 2; ++sub) {
        OBD_Lookup(line, index, sub);
        const OBD_AccessRecord& r = *OBD_GetAccessRecord(line);
        if (r.errorNumber != kSdoErrNone || !r.data)
            return 0;
        const std::uint32_t value = getBe32(r.data);
        // Bit 31 marks a COB-ID as unused. The sending COB-ID becomes 0 whichever of the two is
        // invalid, and the result is still 0.
        if (value & kSdoAccessCobIdInvalid) {
            if (isClient)
                client->txCobId = 0;
            else
                server->txCobId = 0;
            return 0;
        }
        // Drops the upper flag bits: 0x40000605 becomes 0x0605.
        const std::uint16_t cobId = static_cast<std::uint16_t>(value);
        if (!isClient && sub == 1) {
            if (DLL_RegisterCobId(line, cobId, kSdoFrameBytes, DLL_KIND_PLAIN,
                                  static_cast<std::uint16_t>(DLL_HANDLER_SDO_SERVER | channel)) != 0)
                return 1;
        } else if (!isClient) {
            server->txCobId = cobId;
        } else if (sub == 1) {
            client->txCobId = cobId;
        } else {
            return DLL_RegisterCobId(line, cobId, kSdoFrameBytes, DLL_KIND_PLAIN,
                                     static_cast<std::uint16_t>(DLL_HANDLER_SDO_CLIENT | channel)) != 0
                       ? 1
                       : 0;
        }
    }
    return 0;
}

void SDO_ResetInitStep(std::uint8_t line)
{
    if (AccessLine* l = sdoAccessLineOf(line))
        l->initStep = 0;
}

// Call until the answer is other than CO_PENDING. Each call handles one channel: with two servers
// and one client, the third call gives 0. Success and a refused registration both set the step
// back to 0, so a later call starts over.
std::uint8_t SDO_InitChannels(std::uint8_t line)
{
    AccessLine* l = sdoAccessLineOf(line);
    if (!l)
        return 1;
    if (l->initStep == 0) {
        l->initCounter = 0;
        l->initStep = 1;
    }
    if (l->initStep == 1) {
        CCANopenSdoServerChannel* c = SDO_GetServerChannel(line, l->initCounter);
        if (!c)
            return 1;
        c->state = kSdoServerIdle;
        if (SDO_RegisterChannel(line, l->initCounter, false) != 0) {
            l->initStep = 0;
            return 1;
        }
        if (++l->initCounter >= kSdoServerChannels) {
            l->initStep = 2;
            l->initCounter = 0;
        }
        return CO_PENDING;
    }
    // The client numbers its channels from 1, SDO_RegisterChannel from 0.
    const std::uint8_t channel = static_cast<std::uint8_t>(l->initCounter + 1);
    if (SDO_ClientResetChannel(line, channel) != 0 || SDO_RegisterChannel(line, l->initCounter, true) != 0) {
        l->initStep = 0;
        return 1;
    }
    if (++l->initCounter < kSdoClientChannels)
        return CO_PENDING;
    l->initStep = 0;
    return 0;
}
