/*
 * Keeps for each line an array of entries sorted by ascending key, with the free ones, key 0xFFFF,
 * behind them. PDO_TriggerAdd and PDO_TriggerRemove shift entries to hold that order, which the
 * binary search in PDO_TriggerLookup depends on. PDO_TriggerByAddress turns an address into an
 * offset, looks it up and requests a transmission for each TPDO stored there. The first access to
 * a line prepares its index in indexOf.
 */
#include "canopen/PdoTrigger.h"

#include <algorithm>
#include <iterator>
#include <cstring>

#include "canopen/Obd.h"
#include "canopen/Pdo.h"
#include "canopen/SdoErrorNumbers.h"

namespace {

PDO_TriggerIndex g_index[CRT_LINE_COUNT] = {};
bool g_indexReady[CRT_LINE_COUNT] = {};

void freeEntry(PDO_TriggerEntry& e)
{
    e.key = kPdoTriggerFreeKey;
    std::fill(std::begin(e.tpdo), std::end(e.tpdo), 0);
}

void clearIndex(PDO_TriggerIndex& x)
{
    for (PDO_TriggerEntry& e : x.entries)
        freeEntry(e);
    x.last = 0;
    x.width = 1;
}

PDO_TriggerIndex* indexOf(std::uint8_t line)
{
    if (line >= CRT_LINE_COUNT)
        return nullptr;
    // Zeroed storage is no empty index, since key 0 is a real offset; the free markers have to be
    // written before the first search.
    if (!g_indexReady[line]) {
        clearIndex(g_index[line]);
        g_indexReady[line] = true;
    }
    return &g_index[line];
}

}  // namespace

PDO_TriggerIndex* PDO_GetTriggerIndex(std::uint8_t line)
{
    return indexOf(line);
}

std::uint16_t PDO_TriggerFind(std::uint8_t line, std::uint16_t key)
{
    PDO_TriggerIndex* x = indexOf(line);
    if (!x)
        return kPdoTriggerEntries;
    for (std::uint16_t p = 0; p < kPdoTriggerEntries; ++p) {
        const std::uint16_t k = x->entries[p].key;
        if (k == key || k == kPdoTriggerFreeKey)
            return p;
    }
    return kPdoTriggerEntries;
}

std::uint8_t PDO_TriggerAdd(std::uint8_t line, std::uint16_t key, std::uint8_t n)
{
    PDO_TriggerIndex* x = indexOf(line);
    // The free marker is no offset of the image; it cannot be stored.
    if (!x || key == kPdoTriggerFreeKey)
        return kSdoErrLocalControl;
    const std::uint16_t p = PDO_TriggerFind(line, key);
    if (p >= kPdoTriggerEntries)
        return kSdoErrLocalControl;
    // Stored as n + 1 so that 0 can mean a free slot; TPDO 255 becomes 256, which needs more than
    // 8 bits.
    const std::uint16_t t = static_cast<std::uint16_t>(n + 1);
    PDO_TriggerEntry& e = x->entries[p];
    if (e.key == key) {
        for (std::uint16_t& slot : e.tpdo) {
            if (slot == t)
                return kSdoErrNone;
            if (slot == 0) {
                slot = t;
                return kSdoErrNone;
            }
        }
        return kSdoErrLocalControl;
    }
    x->last = p;
    if (p == 0) {
        e = PDO_TriggerEntry{key, {t, 0, 0}};
        x->width = 1;
        return kSdoErrNone;
    }
    std::uint16_t i = 0;
    while (i < p && x->entries[i].key < key)
        ++i;
    // Opens a gap at the sorted place and overwrites the free entry at p. With keys 10 and 30 and
    // a new 20, p is 2 and i is 1, so 30 moves to position 2.
    std::memmove(&x->entries[i + 1], &x->entries[i], sizeof(PDO_TriggerEntry) * (p - i));
    x->entries[i] = PDO_TriggerEntry{key, {t, 0, 0}};
    return kSdoErrNone;
}

void PDO_TriggerRemove(std::uint8_t line, std::uint16_t t)
{
    PDO_TriggerIndex* x = indexOf(line);
    if (!x)
        return;
    if (t == 0) {
        clearIndex(*x);
        return;
    }
    std::uint16_t i = 0;
    while (i <= x->last) {
        PDO_TriggerEntry& e = x->entries[i];
        for (int s = 0; s < kPdoTriggerSlots; ++s) {
            if (e.tpdo[s] == t) {
                for (int r = s; r + 1 < kPdoTriggerSlots; ++r)
                    e.tpdo[r] = e.tpdo[r + 1];
                e.tpdo[kPdoTriggerSlots - 1] = 0;
                break;
            }
        }
        if (e.tpdo[0] != 0) {
            ++i;
            continue;
        }
        // An entry left without TPDOs is closed up by those behind it. i stays, because the next
        // entry now stands at this position.
        if (x->last > 0)
            std::memmove(&x->entries[i], &x->entries[i + 1], sizeof(PDO_TriggerEntry) * (x->last - i));
        freeEntry(x->entries[x->last]);
        if (x->width > 1)
            x->width = static_cast<std::uint16_t>(x->width / 2);
        if (x->last == 0)
            break;
        --x->last;
    }
}

int PDO_TriggerLookup(std::uint8_t line, std::uint16_t key)
{
    PDO_TriggerIndex* x = indexOf(line);
    if (!x || key == kPdoTriggerFreeKey)
        return -1;
    const std::uint32_t used = static_cast<std::uint32_t>(x->last) + 1;
    std::uint32_t width = x->width ? x->width : 1;
    // The width must exceed the number of used entries so that the halving steps reach each of
    // them. Three entries give width 4: position 1 is probed first, then 0 or 2.
    while (width <= used)
        width *= 2;
    x->width = static_cast<std::uint16_t>(width);
    std::uint32_t step = width / 2;
    std::uint32_t p = step;
    do {
        const std::uint32_t p0 = p;
        step /= 2;
        // p counts from 1 and can run past the used entries, so the probe is held at the last one.
        const std::uint32_t i = std::min<std::uint32_t>(p0 - 1, x->last);
        const std::uint16_t k = x->entries[i].key;
        if (k == key)
            return static_cast<int>(i);
        p = k < key ? p0 + step : p0 - step;
    } while (step != 0);
    return -1;
}

void PDO_TriggerByAddress(std::uint8_t line, const std::uint8_t* address)
{
    const std::uint8_t* base = OBD_GetProcessImage(line);
    if (!base || address < base || address >= base + kObdProcessImageSize)
        return;
    // Keys must match exactly, so an address past the first byte of a variable does not find that
    // variable's entry.
    const int i = PDO_TriggerLookup(line, static_cast<std::uint16_t>(address - base));
    if (i < 0)
        return;
    for (std::uint16_t slot : g_index[line].entries[i].tpdo) {
        if (slot == 0)
            break;
        PDO_RequestTransmit(line, static_cast<std::uint8_t>(slot - 1));
    }
}
