/*
 * Builds a dictionary table in memory from constant rows and generated ones, and owns the texts
 * the generated rows point to. Rows collect in a vector that may reallocate as it grows, while
 * texts go into separate heap blocks whose addresses stay fixed, so the pointers stored in rows
 * survive that growth. Adding a row stores its name through the text packer, and mapping texts
 * take the same way. The view is taken last, since it borrows the vector's storage.
 */
#include "model/ParameterRowTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/CDataType.h"
#include "model/ParameterTypes.h"

namespace {

// Texts are packed into blocks of this size (a longer text gets a block of its own).
constexpr std::size_t kTextBlockSize = 64 * 1024;

// Any other type gives an empty name, which leaves a mapping text ending in a slash.
const char* parameterRowTableCanopenName(int dataType) {
    switch (dataType) {
    case UINT8: return "Unsigned8";
    case UINT16: return "Unsigned16";
    case UINT32: return "Unsigned32";
    case SINT8: return "Integer8";
    default: return "";
    }
}

}  // namespace

void ParameterRowTable_append(ParameterRowTable* me, const ParameterDefinition* rows, std::size_t count) {
    me->rows.insert(me->rows.end(), rows, rows + count);
}

void ParameterRowTable_reserve(ParameterRowTable* me, std::size_t count) { me->rows.reserve(count); }

const char* ParameterRowTable_text(ParameterRowTable* me, std::string value) {
    // The terminator is counted, so even an empty text takes one byte and a block with 0 bytes
    // free always forces a new one.
    const std::size_t size = value.size() + 1;
    if (me->textBlocks.empty() || me->textBlockFree < size) {
        const std::size_t blockSize = std::max(size, kTextBlockSize);
        // not value-initialised: every byte handed out is written first
        me->textBlocks.push_back(std::unique_ptr<char[]>(new char[blockSize]));
        me->textBlockFree = blockSize;
        if (blockSize == size) {
            // a text of its own block: the last block's free room is lost, not the text
            me->textBlockFree = 0;
            // Returns here because the offset formula below holds only for blocks of exactly
            // kTextBlockSize; with 0 bytes free, the next text opens a fresh block.
            std::memcpy(me->textBlocks.back().get(), value.c_str(), size);
            return me->textBlocks.back().get();
        }
    }
    char* block = me->textBlocks.back().get();
    // Used bytes are the block size minus the free bytes: after a first text of 10 characters,
    // 65536 - 11 = 65525 are free and the next text starts at offset 11.
    char* at = block + (kTextBlockSize - me->textBlockFree);
    std::memcpy(at, value.c_str(), size);
    me->textBlockFree -= size;
    return at;
}

// The returned reference is good only until the next row is added or appended, which may move the
// vector; fill in the differing columns first.
ParameterDefinition& ParameterRowTable_add(ParameterRowTable* me, std::uint16_t index, int dataType,
                                           std::string name, AccessLevel writeLevel) {
    // The braces zero every column not set below, which is what leaves a row without mapping, link
    // or lock.
    ParameterDefinition row{};
    row.index = index;
    row.dataType = dataType;
    row.elementCount = 1;
    row.segment = ParameterSegment::None;
    row.name = ParameterRowTable_text(me, std::move(name));
    row.kind = eResult;
    row.readLevel = 1;
    row.writeLevel = writeLevel;
    row.limitCount = 2;
    row.recipeExcluded = 1;
    row.minimum = ParameterRowTable_minimumOf(dataType);
    row.maximum = ParameterRowTable_maximumOf(dataType);
    row.defaultValue = "0";
    me->rows.push_back(row);
    return me->rows.back();
}

const char* ParameterRowTable_mapping(ParameterRowTable* me, std::uint8_t line, std::uint8_t node,
                                      std::uint16_t object, std::uint8_t subindex, int dataType,
                                      int subindexDigits) {
    char text[64];
    std::snprintf(text, sizeof text, "cop://%u/%u/%04X/%0*X/%s", static_cast<unsigned>(line),
                  static_cast<unsigned>(node), static_cast<unsigned>(object), subindexDigits,
                  static_cast<unsigned>(subindex), parameterRowTableCanopenName(dataType));
    return ParameterRowTable_text(me, text);
}

// Limits are string literals with static lifetime, so they need no room in the text blocks.
const char* ParameterRowTable_minimumOf(int dataType) { return dataType == SINT8 ? "-128" : "0"; }

const char* ParameterRowTable_maximumOf(int dataType) {
    switch (dataType) {
    case UINT8: return "255";
    case UINT16: return "65535";
    case UINT32: return "4294967295";
    case SINT8: return "+127";
    default: return "0";
    }
}

ParameterDictionaryTable ParameterRowTable_view(const ParameterRowTable* me) {
    return ParameterDictionaryTable{me->rows.data(), me->rows.size()};
}
