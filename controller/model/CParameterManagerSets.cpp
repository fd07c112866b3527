// Parameter sets and recipes: the file work of the parameter manager's set
// and recipe commands.

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "base/CCrc16.h"
#include "base/CDataType.h"
#include "model/CParameterManager.h"
#include "model/ParameterStorageFormat.h"
#include "model/ParameterStorageIo.h"
#include "model/SegmentImage.h"

namespace {

// Largest set or recipe file a load reads.
constexpr int kMaxSetFileSize = 1 << 25;
// Room for strftime's result with its terminator; a date and time such as "01.02.2025 10:20:30"
// takes 19 characters.
constexpr std::size_t kTimeTextSize = 32;
constexpr std::size_t kNameTextSize = 64;

// Used as a filter on save and again on load, so a record whose parameter no longer meets these
// conditions is skipped. A set point with write level 2 passes; one with write level 7 does not.
bool qualifiesForSet(const CParameter* parameter) {
    const int kind = CParameter_getKind(parameter);
    const AccessLevel level = CParameter_getWriteLevel(parameter);
    return (kind == eConfigurationParameter || kind == eSetPoint) && level >= 1 && level <= 3;
}

// Only the exclusion flag counts here; unlike for sets, kind and write level play no part.
bool qualifiesForRecipe(const CParameter* parameter) { return CParameter_isRecipeExcluded(parameter) == 0; }

// The reset command (99) is of kind 3 with write level 1 and is saved with
// the set as the file format has it, but a stored value is never applied:
// a set must not run a command.
bool appliesToLoad(const CParameter* parameter) { return CParameter_getIndex(parameter) != kParamResetParameters; }

// Everything in which a parameter set differs from a recipe. The functions below take one of the
// two constants, so both share the same file format, checks and order of steps.
struct SetKind {
    // Start of the file name; the number and the generation are appended to it.
    const char* stem;
    // printf format that takes the number first and the time text second.
    const char* nameFormat;
    // Parameter whose element n holds the text shown for number n.
    std::uint16_t listIndex;
    bool (*qualifies)(const CParameter* parameter);
};

const SetKind kParameterSet = {kParameterSetStem, kParameterSetNameFormat, kParamParameterSetList, qualifiesForSet};
const SetKind kRecipe = {kRecipeStem, kRecipeNameFormat, kParamRecipeList, qualifiesForRecipe};

// The name without its generation. Removal uses this form to reach every generation of a number,
// while saving and loading use fileName: number 3 gives the stem and "3", to which fileName adds a
// dot and kSetGeneration.
std::string numbered(const SetKind& kind, int n) { return std::string(kind.stem) + std::to_string(n); }

std::string fileName(const SetKind& kind, int n) {
    return numbered(kind, n) + "." + std::to_string(kSetGeneration);
}

// Number 0 can be saved, loaded and deleted, but has no text in the list, because subindex 0 of a
// parameter is its element count.
bool listed(int n) { return n >= 1 && n <= kSetMaxNumber; }
bool valid(int n) { return n >= 0 && n <= kSetMaxNumber; }

// Value of an identity parameter (device type, product code) read at level 9
// as an unsigned 32-bit number; 0 when it cannot be read.
std::uint32_t identity(CParameterManager* me, std::uint16_t index) {
    CParameter* parameter = CParameterManager_findParameter(me, index);
    if (parameter == nullptr) {
        return 0;
    }
    const std::uint8_t size = CParameter_getElementSize(parameter);
    std::uint8_t value[8] = {};
    // The size is compared first, so the read cannot write past the eight bytes of the buffer.
    if (size > sizeof value ||
        CParameter_read(parameter, 1, kAccessLevelInternal, kInternalInterfaceId, value, size) != eParamDone) {
        return 0;
    }
    switch (size) {
    case 1:
        return value[0];
    case 2: {
        // The read delivers the controller's byte order, so copying into a variable of the same
        // width gives the number on either kind of controller.
        std::uint16_t half;
        std::memcpy(&half, value, sizeof half);
        return half;
    }
    default: {
        std::uint32_t word;
        std::memcpy(&word, value, sizeof word);
        return word;
    }
    }
}

// Writes at level 9, so no observer of the list parameter runs. Number 0 is ignored, and a text
// that does not parse as a VECTOR leaves the element as it was.
void writeListText(CParameterManager* me, const SetKind& kind, int n, const char* text) {
    if (!listed(n)) {
        return;
    }
    std::uint8_t value[kVectorSize] = {};
    if (CDataType_parseLiteral(VECTOR, text, value) == 0) {
        CParameterManager_setValueInternal(me, kind.listIndex, static_cast<std::uint8_t>(n), value, kVectorSize);
    }
}

// "ParameterSet<n> dd.mm.yyyy hh:mm:ss" in the board's local time.
void writeNameText(CParameterManager* me, const SetKind& kind, int n, std::int64_t seconds) {
    std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local {};
    // Stays empty when the time cannot be converted; the name then carries only the number.
    char time[kTimeTextSize] = "";
    if (localtime_r(&when, &local) != nullptr) {
        std::strftime(time, sizeof time, kSetTimeFormat, &local);
    }
    char name[kNameTextSize];
    std::snprintf(name, sizeof name, kind.nameFormat, n, time);
    writeListText(me, kind, n, name);
}

// The header fields after magic and version.
struct SetHeader {
    std::uint32_t deviceType;
    std::uint32_t productCode;
    std::int64_t seconds;
    // Covers the records only, not the header fields.
    std::uint16_t crc;
    // Number of records, one per stored element and not one per parameter.
    std::uint16_t count;
};

// The order of the reads is the layout of the file, and the chain stops at the first field that is
// missing or wrong. After false the header may be partly filled and must not be used.
bool readHeader(BeReader& in, SetHeader& header) {
    std::uint16_t magic = 0;
    std::uint16_t version = 0;
    std::uint32_t microseconds = 0;
    // The microseconds are read only to move on. Seconds and microseconds are the TIME96 part of
    // the stamp; the skip passes over the rest of its kSetStampSize bytes.
    return in.u16(magic) && magic == kSetMagic && in.u16(version) && version == kSetVersion &&
           in.u32(header.deviceType) && in.u32(header.productCode) && in.i64(header.seconds) &&
           in.u32(microseconds) && in.skip(kSetStampSize - kTime96Size) && in.u16(header.crc) &&
           in.u16(header.count);
}

bool matchesDevice(CParameterManager* me, const SetHeader& header) {
    return header.deviceType == identity(me, kParamDeviceType) &&
           header.productCode == identity(me, kParamProductCode);
}

// Reads a whole file: true with its bytes.
bool readFile(CParameterManager* me, const std::string& name, int flags, std::vector<std::uint8_t>& bytes) {
    StorageHandle file = parameterStorageOpenFile(me->itsAdapter, name, flags, 0);
    if (file == kNoStorageHandle) {
        return false;
    }
    int size = parameterStorageSize(me->itsAdapter, file);
    // Checked before the resize, so neither a negative size nor one above 32 MiB (1 << 25 bytes)
    // leads to an allocation.
    bool ok = size >= 0 && size <= kMaxSetFileSize;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(size));
        ok = parameterStorageRead(me->itsAdapter, file, bytes.data(), size) == size;
    }
    parameterStorageClose(me->itsAdapter, file);
    return ok;
}

// Writes the complete file into a new file and puts it in place of the old
// one; every write is checked: 0, or 1 (the old file stays).
int writeFile(CParameterManager* me, const std::string& target, const std::vector<std::uint8_t>& bytes) {
    // The data goes to a second name first, so the target is untouched until the new file is
    // complete.
    const std::string fresh = target + kFreshFileSuffix;
    StorageHandle file = parameterStorageOpenFile(me->itsAdapter, fresh, kFileOpenCreate, kFileCreateMode);
    if (file == kNoStorageHandle) {
        return 1;
    }
    std::uint8_t magic[2];
    putBe16(magic, kSetMagic);
    const int length = static_cast<int>(bytes.size());
    // The buffer carries 0 in place of the magic. The real one is written over it only after all
    // other bytes were accepted, so a file cut short before that is refused by readHeader.
    bool ok = parameterStorageWrite(me->itsAdapter, file, bytes.data(), length) == length &&
              parameterStorageSeek(me->itsAdapter, file, 0) == 0 &&
              parameterStorageWrite(me->itsAdapter, file, magic, 2) == 2;
    // The close stands first in the condition so that it also runs after a failed write; its own
    // failure counts as a failed write too.
    ok = parameterStorageClose(me->itsAdapter, file) == 0 && ok;
    if (ok && parameterStorageReplaceFile(fresh, target) == 0) {
        return 0;
    }
    parameterStorageRemoveFile(fresh);
    return 1;
}

// Builds the whole file in memory, records first and header fields afterwards, because CRC and
// count are known only then. Nothing on disk changes before writeFile.
int save(CParameterManager* me, const SetKind& kind, int n) {
    if (!valid(n)) {
        return 1;
    }
    std::vector<std::uint8_t> bytes;
    try {
        BeWriter out(bytes);
        out.u16(0);  // the magic comes last
        out.u16(kSetVersion);
        // Placeholder for the rest of the header; the four bytes taken off are the magic and the
        // version already written.
        out.zeros(kSetHeaderSize - 4);
        std::uint32_t count = 0;
        // The counter is wider than an index: a 16-bit one would wrap from 65535 to 0 and never
        // reach the limit of 65536.
        for (std::uint32_t index = 1; index < kParameterIndexCount; ++index) {
            CParameter* parameter = CParameterManager_findParameter(me, static_cast<std::uint16_t>(index));
            if (parameter == nullptr || !kind.qualifies(parameter)) {
                continue;
            }
            const int dataType = CParameter_getDataType(parameter);
            const std::uint8_t elementSize = CParameter_getElementSize(parameter);
            const std::uint16_t size = static_cast<std::uint16_t>(CDataType_getSize(dataType));
            std::uint8_t elements = 0;
            CParameter_read(parameter, 0, kAccessLevelInternal, kInternalInterfaceId, &elements, 1);
            std::vector<std::uint8_t> value(elementSize);
            // An int, because an 8-bit counter could never exceed an element count of 255 and the
            // loop would not end.
            for (int subindex = 1; subindex <= elements; ++subindex) {
                if (CParameter_read(parameter, static_cast<std::uint8_t>(subindex), kAccessLevelInternal,
                                    kInternalInterfaceId, value.data(), elementSize) != eParamDone) {
                    // An element that cannot be read is left out before anything of its record is
                    // written, so the count still matches the records.
                    continue;
                }
                out.u32(index);
                out.u8(static_cast<std::uint8_t>(subindex));
                out.u32(static_cast<std::uint32_t>(dataType));
                out.u16(size);
                out.value(dataType, value.data());
                ++count;
            }
        }
        // The header holds the count in 16 bits; 65536 records would be stored as 0.
        if (count > 0xFFFF) {
            return 1;
        }
        std::uint8_t time96[kTime96Size] = {};
        parameterStorageReadClock(me->itsAdapter, time96);
        std::int64_t seconds;
        // The first eight bytes of the stamp are its seconds. The same seconds go into the header,
        // so list later forms the same text from the file.
        std::memcpy(&seconds, time96, sizeof seconds);
        // Taken only after the last record was appended, since growth of the vector moves its
        // bytes and would leave an earlier pointer dangling.
        std::uint8_t* header = bytes.data() + kSetDeviceOffset;
        putBe32(header, identity(me, kParamDeviceType));
        putBe32(header + 4, identity(me, kParamProductCode));
        valueToBigEndian(TIME96, time96, header + 8);
        const std::uint16_t crc = CCrc16_finalize(
            storageCrc(CCrc16_init(), bytes.data() + kSetHeaderSize, bytes.size() - kSetHeaderSize));
        putBe16(header + 8 + kSetStampSize, crc);
        putBe16(header + 8 + kSetStampSize + 2, static_cast<std::uint16_t>(count));
        if (writeFile(me, fileName(kind, n), bytes) != 0) {
            return 1;
        }
        // The list names the set only once its file is in place.
        writeNameText(me, kind, n, seconds);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

struct SetRecord {
    std::uint32_t index;
    std::uint8_t subindex;
    int dataType;
    // Points into the bytes of the file, still big-endian. The byte vector must outlive the
    // records and must not be resized while they are in use.
    const std::uint8_t* data;
};

// The records of a file after its header: true when exactly `count` records
// of the sizes of their data types follow and their CRC is the stored one.
bool readRecords(BeReader& in, const std::uint8_t* base, const SetHeader& header, std::vector<SetRecord>& records) {
    // Continued record by record; since the records lie end to end, the result equals the single
    // CRC that save forms over the whole block.
    std::uint16_t crc = CCrc16_init();
    for (std::uint32_t read = 0; read < header.count; ++read) {
        const std::size_t start = in.position();
        SetRecord record {};
        std::uint32_t dataType = 0;
        std::uint16_t size = 0;
        if (!in.u32(record.index) || !in.u8(record.subindex) || !in.u32(dataType) || !in.u16(size)) {
            return false;
        }
        record.dataType = static_cast<int>(dataType);
        const int expected = CDataType_getSize(record.dataType);
        // Refuses a data type without a size, a size that differs from the type's, one too large
        // for the value buffer in load, and a record that runs past the end of the file.
        if (expected == 0 || size != expected || size > kSetRecordMaxData || in.remaining() < size) {
            return false;
        }
        record.data = base + in.position();
        in.skip(size);
        // Covers the record header and its data: index 4, subindex 1, data type 4 and size 2 make
        // 11 bytes, so a four-byte value adds 15 bytes to the CRC.
        crc = storageCrc(crc, base + start, kSetRecordHeaderSize + size);
        records.push_back(record);
    }
    return CCrc16_finalize(crc) == header.crc;
}

// Works in two passes: the file is read and checked to its last record before the first parameter
// is written, so a damaged or foreign file changes no value.
int load(CParameterManager* me, const SetKind& kind, int n) {
    if (!valid(n)) {
        return 1;
    }
    std::vector<std::uint8_t> bytes;
    std::vector<SetRecord> records;
    try {
        if (!readFile(me, fileName(kind, n), kFileOpenReadOnly, bytes)) {
            return 1;
        }
        BeReader in(bytes);
        SetHeader header {};
        if (!readHeader(in, header) || !matchesDevice(me, header) ||
            !readRecords(in, bytes.data(), header, records)) {
            return 1;
        }
    } catch (const std::bad_alloc&) {
        return 1;
    }
    std::uint32_t skipped = 0;
    for (const SetRecord& record : records) {
        const std::uint16_t index = static_cast<std::uint16_t>(record.index);
        CParameter* parameter = CParameterManager_findParameter(me, index);
        // The dictionary may differ from the one the file was saved with, so each record is
        // checked against the present parameter: it must exist, qualify, have the same data type
        // and contain the element.
        if (parameter == nullptr || !kind.qualifies(parameter) || !appliesToLoad(parameter) ||
            CParameter_getDataType(parameter) != record.dataType ||
            record.subindex == 0 || record.subindex > CParameter_getElementCount(parameter)) {
            ++skipped;
            continue;
        }
        std::uint8_t value[kSetRecordMaxData] = {};
        // Turns the data into the controller's byte order, which the write expects: the bytes 12
        // 34 of a 16-bit value become 34 12 on a little-endian controller.
        valueFromBigEndian(record.dataType, record.data, value);
        CParameterManager_setValue(me, index, record.subindex, value, CParameter_getElementSize(parameter));
    }
    // Stored once at the end; a load that was refused leaves the number of the previous load.
    me->skippedRecords.store(skipped);
    return 0;
}

int remove(CParameterManager* me, const SetKind& kind, int n) {
    if (!valid(n)) {
        return 1;
    }
    // Works on the name without generation, so files left under another generation go as well.
    int result = parameterStorageRemoveGenerations(numbered(kind, n)) == 0 ? 0 : 1;
    writeListText(me, kind, n, kEmptyListText);
    return result;
}

// Reads just the header of each file. The CRC of the records is not checked here, so a set that is
// listed can still be refused by load.
void list(CParameterManager* me, const SetKind& kind) {
    for (int n = 1; n <= kSetMaxNumber; ++n) {
        StorageHandle file = parameterStorageOpenFile(me->itsAdapter, fileName(kind, n), kFileOpenReadWrite, 0);
        if (file == kNoStorageHandle) {
            // A number without a file keeps the text its element already has.
            continue;
        }
        std::uint8_t bytes[kSetHeaderSize];
        const bool complete =
            parameterStorageRead(me->itsAdapter, file, bytes, sizeof bytes) == static_cast<int>(sizeof bytes);
        parameterStorageClose(me->itsAdapter, file);
        BeReader in(bytes, sizeof bytes);
        SetHeader header {};
        // The completeness test comes first, so a short file's unfilled buffer is never
        // interpreted.
        if (complete && readHeader(in, header) && matchesDevice(me, header)) {
            writeNameText(me, kind, n, header.seconds);
        }
    }
}

}  // namespace

// The public functions only choose the kind; the range check of n and all results come from the
// shared functions above.
int CParameterManager_saveParameterSet(CParameterManager* me, int n) { return save(me, kParameterSet, n); }

int CParameterManager_saveRecipe(CParameterManager* me, int n) { return save(me, kRecipe, n); }

int CParameterManager_loadParameterSet(CParameterManager* me, int n) { return load(me, kParameterSet, n); }

int CParameterManager_loadRecipe(CParameterManager* me, int n) { return load(me, kRecipe, n); }

int CParameterManager_deleteParameterSet(CParameterManager* me, int n) { return remove(me, kParameterSet, n); }

int CParameterManager_deleteRecipe(CParameterManager* me, int n) { return remove(me, kRecipe, n); }

void CParameterManager_listParameterSets(CParameterManager* me) { list(me, kParameterSet); }

void CParameterManager_listRecipes(CParameterManager* me) { list(me, kRecipe); }
