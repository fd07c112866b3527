#include "canopen/Sync.h"

#include <array>

#include "canopen/ObdHooks.h"
#include "canopen/ObdLinkDeclarations.h"
#include "canopen/CanopenBuild.h"

namespace {

constexpr std::uint32_t kSyncGenerate = 0x40000000;   // bit 30: this node produces SYNC
constexpr std::int16_t kNoCobId = -1;
constexpr std::uint8_t kRegisterPlain = 0;

struct SyncLine {
    std::uint8_t producer = 0;
    std::int16_t cobId = kNoCobId;
};

std::array<SyncLine, CRT_LINE_COUNT> g_sync;

std::uint8_t ownState(std::uint8_t line)
{
    const OBD_StackHooks& hooks = OBD_GetStackHooks();
    return hooks.nmtState ? hooks.nmtState(line) : kNmtStateInitialising;
}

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
        s.cobId = (cobId & kSyncGenerate) ? static_cast<std::int16_t>(cobId & 0xFFFF) : kNoCobId;
        return 0;
    }
    return DLL_RegisterCobId(line, static_cast<std::uint16_t>(cobId), 0, kRegisterPlain, kSyncHandler);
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
    std::uint8_t state = ownState(line);
    if (state != kNmtStatePreOperational && state != kNmtStateOperational)
        return kSyncNotProduced;
    if (DLL_SendFrame(line, static_cast<std::uint16_t>(s.cobId), 0, nullptr) != 0)
        return kSyncSendRefused;
    const OBD_StackHooks& hooks = OBD_GetStackHooks();
    if (state == kNmtStateOperational && hooks.pdoOnSync)
        hooks.pdoOnSync(line);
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
