/*
 * Keeps for each line whether the node produces SYNC and on which COB-ID, and sends the frame. The
 * role must be set before SYNC_SetCobId, which stores the COB-ID for a producer but registers it
 * for reception for a consumer. SYNC_Produce needs both role and COB-ID, so disabling the producer
 * stops it although the stored COB-ID stays.
 */
#include "canopen/Sync.h"

#include <array>

#include "canopen/CanopenBuild.h"
#include "canopen/DLLInterface.h"
#include "canopen/NMTDispatch.h"

namespace {

constexpr std::uint32_t kSyncGenerate = 0x40000000;   // bit 30: this node produces SYNC
constexpr std::int16_t kNoCobId = -1;

struct SyncLine {
    std::uint8_t producer = 0;
    std::int16_t cobId = kNoCobId;
};

std::array<SyncLine, CRT_LINE_COUNT> g_sync;

} // namespace

void SYNC_EnableProducer(std::uint8_t line)
{
    if (line < CRT_LINE_COUNT)
        g_sync[line].producer = 1;
}

void SYNC_DisableProducer(std::uint8_t line)
{
    if (line < CRT_LINE_COUNT)
        g_sync[line].producer = 0;
}

std::uint8_t SYNC_SetCobId(std::uint8_t line, std::uint32_t cobId)
{
    if (line >= CRT_LINE_COUNT)
        return 1;
    SyncLine& s = g_sync[line];
    if (s.producer) {
        // The cut to 16 bits drops the flag: 0x40000080 is stored as 0x0080, while 0x00000080
        // stores none.
        s.cobId = (cobId & kSyncGenerate) ? static_cast<std::int16_t>(cobId & 0xFFFF) : kNoCobId;
        return 0;
    }
    return DLL_RegisterCobId(line, static_cast<std::uint16_t>(cobId), 0, DLL_KIND_PLAIN, DLL_HANDLER_SYNC);
}

void SYNC_ClearCobId(std::uint8_t line, std::uint32_t cobId)
{
    if (line >= CRT_LINE_COUNT)
        return;
    DLL_UnregisterCobId(line, static_cast<std::uint16_t>(cobId));
    g_sync[line].cobId = kNoCobId;
}

std::uint8_t SYNC_Produce(std::uint8_t line)
{
    if (line >= CRT_LINE_COUNT)
        return kSyncNotProduced;
    const SyncLine& s = g_sync[line];
    if (s.cobId == kNoCobId || !s.producer)
        return kSyncNotProduced;
    const NMT_DispatchHandlers handlers = NMT_GetDispatchHandlers();
    // Without an ownState handler the node counts as initialising and sends nothing.
    std::uint8_t state = handlers.ownState ? handlers.ownState(line) : NMT_STATE_INITIALISING;
    if (state != NMT_STATE_PRE_OPERATIONAL && state != NMT_STATE_OPERATIONAL)
        return kSyncNotProduced;
    if (DLL_SendFrame(line, static_cast<std::uint16_t>(s.cobId), 0, nullptr) != 0)
        return kSyncSendRefused;
    // Reached only after a successful send, so a refused SYNC starts no PDO processing on this
    // node.
    if (state == NMT_STATE_OPERATIONAL && handlers.pdoOnSync)
        handlers.pdoOnSync(line);
    return kSyncSent;
}

bool SYNC_IsProducer(std::uint8_t line)
{
    return line < CRT_LINE_COUNT && g_sync[line].producer != 0;
}

std::int16_t SYNC_GetCobId(std::uint8_t line)
{
    return line < CRT_LINE_COUNT ? g_sync[line].cobId : kNoCobId;
}
