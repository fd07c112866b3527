/*
 * Builds the object dictionary tables of a line from compact definitions. A builder expands each
 * communication and manufacturer object into one or more rows, keeping values as offsets into two
 * byte arenas held by the table set, then sorts the rows and turns the offsets into pointers.
 * Network-variable rows are generated directly from block descriptions afterwards, with their
 * variables left null and their image offsets noted beside them. Binding a process image later
 * fills in those variable pointers. The order matters: an arena that grows may move, so no address
 * is taken before the last value has been added.
 */
#include "canopen/ObdTables.h"

#include <algorithm>
#include <cstring>

#include "base/ByteOrder.h"

namespace {

// How an object's entries get their value.
enum class Value : std::uint8_t {
    Variable,          // variable with a default
    VariableNoDefault, // variable without default
    Constant,          // constant of the table (no variable)
    IdentityNumber,    // writable identity constant, UNSIGNED32
    IdentityText,      // writable identity constant, VISIBLE_STRING of 15 bytes
    NodeArray          // sub 0 constant 127, subs 1-127 UNSIGNED32 variables (default 0)
};

// One object (or one sub-index of it) of a table.
struct ObjectDef {
    std::uint16_t index;
    std::uint8_t subIndex;
    std::uint8_t dataType;
    // For a node array, type, size and access describe subs 1-127 only; add() builds its sub 0 as
    // a readable one-byte UNSIGNED8.
    std::uint8_t size;
    std::uint8_t access;
    Value value;
    std::uint32_t number;     // default / constant, or the identity number or text
    bool callback;            // the row names the application's access callback
};

constexpr bool kCallback = true;

// The default goes into the constant arena and the current value gets its own zeroed bytes in the
// variable arena, so the default must still be copied over before the object reads as defined:
// 0x1005 holds 0 after the build and 0x80 only after that copy.
constexpr ObjectDef variable(std::uint16_t index, std::uint8_t type, std::uint8_t size,
                             std::uint8_t access, std::uint32_t defaultValue, bool callback = false)
{
    return {index, 0, type, size, access, Value::Variable, defaultValue, callback};
}

constexpr ObjectDef constant(std::uint16_t index, std::uint8_t sub, std::uint8_t type,
                             std::uint8_t size, std::uint32_t value)
{
    return {index, sub, type, size, kObdAccessReadable, Value::Constant, value, false};
}

// The number field carries the enum position, not a value; add() uses it to pick the default and
// to remember where the bytes lie.
constexpr ObjectDef identityNumber(std::uint16_t index, std::uint8_t sub, OBD_IdentityNumber which,
                                   std::uint8_t access)
{
    return {index, sub, kObdUnsigned32, 4, access, Value::IdentityNumber, which, false};
}

constexpr ObjectDef identityText(std::uint16_t index, OBD_IdentityText which)
{
    return {index, 0, kObdVisibleString, kObdIdentityTextSize, 0x24, Value::IdentityText, which, false};
}

constexpr ObjectDef nodeArray(std::uint16_t index)
{
    // 0x0C is readable plus writable, without the mappable bit, so these entries are not marked
    // for PDO mapping.
    return {index, 0, kObdUnsigned32, 4, 0x0C, Value::NodeArray, 0, kCallback};
}

// Objects of the test firmware with only sub-index 0, read/write, no default.
constexpr ObjectDef testObject(std::uint16_t index, std::uint8_t type, std::uint8_t size)
{
    // Without a default the row's default pointer stays null, and the variable starts as the zeros
    // of the arena.
    return {index, 0, type, size, 0x0C, Value::VariableNoDefault, 0, kCallback};
}

// Communication objects (0x1000-0x1FFF) not served by code.
constexpr ObjectDef kCommObjects[] = {
    identityNumber(0x1000, 0, kObdDeviceType, 0x24),          // device type
    variable(0x1001, kObdUnsigned8, 1, 0x04, 0),              // error register
    variable(0x1005, kObdUnsigned32, 4, 0x0C, 0x80),          // COB-ID SYNC
    variable(0x1006, kObdUnsigned32, 4, 0x0C, 0, kCallback),  // communication cycle period
    identityText(0x1008, kObdDeviceName),
    identityText(0x1009, kObdHardwareVersion),
    identityText(0x100A, kObdSoftwareVersion),
    variable(0x1014, kObdUnsigned32, 4, 0x0C, 0),             // COB-ID EMCY
    variable(0x1017, kObdUnsigned16, 2, 0x0C, 0),             // producer heartbeat time
    constant(0x1018, 0, kObdUnsigned8, 1, 4),                 // identity
    identityNumber(0x1018, 1, kObdVendorId, 0x04),
    identityNumber(0x1018, 2, kObdProductCode, 0x04),
    identityNumber(0x1018, 3, kObdRevisionNumber, 0x04),
    identityNumber(0x1018, 4, kObdSerialNumber, 0x04),
    nodeArray(0x1F26),                                        // expected configuration date
    nodeArray(0x1F27),                                        // expected configuration time
    nodeArray(0x1F81),                                        // slave assignment
    nodeArray(0x1F84),                                        // device type identification
    nodeArray(0x1F85),                                        // vendor identification
    nodeArray(0x1F86),                                        // product code
    nodeArray(0x1F87),                                        // revision number
    nodeArray(0x1F88),                                        // serial number
};

// Manufacturer objects (0x2000-0x5FFF).
constexpr ObjectDef kManufObjects[] = {
    identityNumber(0x5000, 0, kObdDeviceTypeMaker, 0x24),
    nodeArray(0x5F84),
    nodeArray(0x5F87),
    nodeArray(0x5F88),
};

// Further manufacturer objects of the test firmware.
constexpr ObjectDef kPlatformManufObjects[] = {
    testObject(0x2000, kObdInteger8, 1),
    testObject(0x3000, kObdUnsigned32, 4), testObject(0x3001, kObdUnsigned32, 4),
    testObject(0x3002, kObdUnsigned32, 4), testObject(0x3003, kObdInteger32, 4),
    testObject(0x3004, kObdUnsigned32, 4), testObject(0x3005, kObdUnsigned32, 4),
    testObject(0x3006, kObdUnsigned32, 4), testObject(0x3007, kObdUnsigned32, 4),
    testObject(0x3008, kObdInteger32, 4),
    testObject(0x3100, kObdInteger32, 4),
    testObject(0x3101, kObdUnsigned16, 2), testObject(0x3102, kObdUnsigned16, 2),
    testObject(0x3103, kObdUnsigned16, 2), testObject(0x3104, kObdUnsigned16, 2),
    testObject(0x3200, kObdUnsigned16, 2),
    testObject(0x3300, kObdInteger32, 4), testObject(0x3301, kObdUnsigned8, 1),
    testObject(0x3400, kObdUnsigned8, 1),
    testObject(0x3401, kObdUnsigned32, 4), testObject(0x3402, kObdUnsigned32, 4),
    testObject(0x3403, kObdUnsigned8, 1), testObject(0x3404, kObdUnsigned32, 4),
    testObject(0x3900, kObdUnsigned32, 4),
    testObject(0x4000, kObdUnsigned16, 2), testObject(0x4001, kObdUnsigned16, 2),
};

constexpr std::uint8_t kNodeArrayLength = 127;
// With sub-index 0 an object takes 255 rows, subs 0 to 254; sub-index 0xFF stays free for the end
// row.
constexpr std::uint8_t kNetVarLength = kObdNetVarSubIndexes;

// Identity defaults.
constexpr std::uint32_t kIdentityNumberDefaults[kObdIdentityNumberCount] = {
    0, 0x5000, kObdDefaultVendorId, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
// Indexed by OBD_IdentityText, so the order must follow that enum. Text beyond 15 characters would
// be cut by add().
const char* const kIdentityTextDefaults[kObdIdentityTextCount] = {"KM09 MPC5200B", "(unknown)", "(unknown)"};

// Offset 0 is a valid place in an arena, so absence needs a value of its own.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// A row while the tables are built: value places as offsets into the arenas.
struct PendingRow {
    OBD_Row row;
    std::size_t variable;    // offset in the variable arena, kNone
    std::size_t constant;    // offset in the constant arena, kNone
};

// Collects rows and arena bytes for one table set. Call add() for the objects, then finish() once
// per table, then resolve() once; constants needed elsewhere must also be added before resolve().
// The set and the pending vectors must outlive the builder's work, as it holds references and
// pointers to them.
class Builder {
public:
    explicit Builder(OBD_TableSet& set) : set_(set) {}

    // Returns an offset rather than a pointer because the resize may reallocate the arena. Values
    // are packed without alignment, which is fine as they are handled as byte strings.
    std::size_t addConstant(std::uint8_t size, std::uint32_t value)
    {
        std::size_t at = set_.constants.size();
        set_.constants.resize(at + size, 0);
        putNumber(&set_.constants[at], size, value);
        return at;
    }

    std::size_t addVariable(std::uint8_t size)
    {
        std::size_t at = set_.variables.size();
        set_.variables.resize(at + size, 0);
        return at;
    }

    // Writes in the controller's byte order whatever the host: 0x80 with size 4 becomes the bytes
    // 00 00 00 80.
    static void putNumber(std::uint8_t* out, std::uint8_t size, std::uint32_t value)
    {
        switch (size) {
        case 1: out[0] = static_cast<std::uint8_t>(value); break;
        case 2: putBe16(out, static_cast<std::uint16_t>(value)); break;
        case 4: putBe32(out, value); break;
        // Other sizes write nothing, so the place keeps the zeros it got from the resize.
        default: break;
        }
    }

    void add(std::vector<PendingRow>& out, const ObjectDef& def, OBD_AccessCallbackFunction callback)
    {
        // Both value pointers stay null here; resolve() fills them from the offsets stored next to
        // the row.
        OBD_Row row{def.index, def.subIndex, def.access, def.dataType, def.size, 0, nullptr, nullptr,
                    def.callback ? callback : nullptr};
        switch (def.value) {
        case Value::Variable:
            out.push_back({row, addVariable(def.size), addConstant(def.size, def.number)});
            break;
        case Value::VariableNoDefault:
            out.push_back({row, addVariable(def.size), kNone});
            break;
        case Value::Constant:
            out.push_back({row, kNone, addConstant(def.size, def.number)});
            break;
        case Value::IdentityNumber: {
            std::size_t at = addConstant(4, kIdentityNumberDefaults[def.number]);
            // Remembered so that resolve() can publish the address; a setter can then change the
            // bytes the row itself points to.
            identityNumbers_[def.number] = at;
            out.push_back({row, kNone, at});
            break;
        }
        case Value::IdentityText: {
            std::size_t at = set_.constants.size();
            // One byte more than the entry: the name is a 16-character record.
            set_.constants.resize(at + kObdIdentityTextSize + 1, 0);
            const char* text = kIdentityTextDefaults[def.number];
            // Copies without the terminator; the zeros from the resize provide the padding.
            // "(unknown)" fills 9 bytes and leaves 7 zeros, of which the row's size of 15 covers
            // 6.
            std::memcpy(&set_.constants[at], text, std::min<std::size_t>(std::strlen(text), kObdIdentityTextSize));
            identityTexts_[def.number] = at;
            out.push_back({row, kNone, at});
            break;
        }
        case Value::NodeArray: {
            OBD_Row count{def.index, 0, kObdAccessReadable, kObdUnsigned8, 1, 0, nullptr, nullptr, nullptr};
            out.push_back({count, kNone, addConstant(1, kNodeArrayLength)});
            // One four-byte zero serves as default for the whole array, while each sub-index gets
            // its own variable. An array thus costs 5 constant bytes and 508 variable bytes.
            std::size_t zero = addConstant(4, 0);
            for (unsigned sub = 1; sub <= kNodeArrayLength; ++sub) {
                row.subIndex = static_cast<std::uint8_t>(sub);
                out.push_back({row, addVariable(4), zero});
            }
            break;
        }
        }
    }

    // Puts the rows into the (index, subIndex) order that the binary search relies on. The
    // manufacturer table needs it when the platform objects are included, since 0x2000 is added
    // after 0x5F88.
    void finish(std::vector<PendingRow>& pending, std::vector<OBD_Row>& rows)
    {
        const auto before = [](const PendingRow& a, const PendingRow& b) {
            return a.row.index != b.row.index ? a.row.index < b.row.index : a.row.subIndex < b.row.subIndex;
        };
        // a table built in order (the network variables) needs no sorting buffer
        if (!std::is_sorted(pending.begin(), pending.end(), before)) {
            std::stable_sort(pending.begin(), pending.end(), before);
        }
        // Only the addresses are kept, so pending must stay alive and in place until resolve() has
        // run.
        pendingTables_.push_back({&pending, &rows});
    }

    // Resolves the arena offsets once every arena has its final size.
    void resolve()
    {
        for (auto& table : pendingTables_) {
            table.rows->clear();
            table.rows->reserve(table.pending->size() + 1);
            for (const PendingRow& p : *table.pending) {
                OBD_Row row = p.row;
                row.variable = p.variable == kNone ? nullptr : &set_.variables[p.variable];
                row.defaultValue = p.constant == kNone ? nullptr : &set_.constants[p.constant];
                table.rows->push_back(row);
            }
            // The end row has the highest possible key, so it keeps the table sorted and stops a
            // row count.
            table.rows->push_back(endRow());
        }
        // Each number and text needs a row in the tables added before; an offset never entered
        // would stay 0 and point at the first constant. The communication and manufacturer lists
        // together cover them.
        for (unsigned i = 0; i < kObdIdentityNumberCount; ++i)
            set_.identityNumbers[i] = &set_.constants[identityNumbers_[i]];
        for (unsigned i = 0; i < kObdIdentityTextCount; ++i)
            set_.identityTexts[i] = &set_.constants[identityTexts_[i]];
    }

    static OBD_Row endRow() { return OBD_Row{0xFFFF, 0xFF, 0, 0, 0, 0, nullptr, nullptr, nullptr}; }

private:
    struct PendingTable {
        std::vector<PendingRow>* pending;
        std::vector<OBD_Row>* rows;
    };
    OBD_TableSet& set_;
    std::vector<PendingTable> pendingTables_;
    std::size_t identityNumbers_[kObdIdentityNumberCount] = {};
    std::size_t identityTexts_[kObdIdentityTextCount] = {};
};

} // namespace

// Each offset is the previous one plus 1270 times the previous entry size, which is five objects
// of 254 entries: 2540 + 1270 * 2 = 5080. The last block ends at 30480 + 5080 = 35560, exactly
// kObdProcessImageSize. Access 0x05 is mappable and readable, 0x0D also writable. Changing a size
// or a block means recomputing the offsets that follow.
const OBD_NetVarBlock kObdNetVarBlocks[kObdNetVarBlockCount] = {
    {0xA000, kObdInteger8, 1, 0x05, 0},
    {0xA040, kObdUnsigned8, 1, 0x05, 1270},
    {0xA0C0, kObdInteger16, 2, 0x05, 2540},
    {0xA100, kObdUnsigned16, 2, 0x05, 5080},
    {0xA1C0, kObdInteger32, 4, 0x05, 7620},
    {0xA200, kObdUnsigned32, 4, 0x05, 12700},
    {0xA480, kObdInteger8, 1, 0x0D, 17780},
    {0xA4C0, kObdUnsigned8, 1, 0x0D, 19050},
    {0xA540, kObdInteger16, 2, 0x0D, 20320},
    {0xA580, kObdUnsigned16, 2, 0x0D, 22860},
    {0xA640, kObdInteger32, 4, 0x0D, 25400},
    {0xA680, kObdUnsigned32, 4, 0x0D, 30480},
};

// Rebuilds the set from scratch. Pointers taken from an earlier build of the same set become
// invalid, and a process image has to be bound again because the network-variable rows start
// without variables. A null callback is allowed and leaves the rows without one.
void OBD_BuildTables(OBD_TableSet& set, OBD_TableVariant variant, OBD_AccessCallbackFunction callback)
{
    set = OBD_TableSet{};
    Builder builder(set);

    std::vector<PendingRow> comm, manuf;
    for (const ObjectDef& def : kCommObjects)
        builder.add(comm, def, callback);
    for (const ObjectDef& def : kManufObjects)
        builder.add(manuf, def, callback);
    if (variant == kObdPlatformTables) {
        for (const ObjectDef& def : kPlatformManufObjects)
            builder.add(manuf, def, callback);
    }

    // Network variables: per object sub 0 (constant 254) and subs 1-254 at
    // their place in the image; the outputs share one default per data type.
    // They stand in order already and refer to no variable of the arenas,
    // so their rows are written straight into the table once the constants
    // have their final place.
    const std::size_t count = builder.addConstant(1, kNetVarLength);
    std::size_t defaults[kObdNetVarBlockCount];
    for (std::size_t b = 0; b < kObdNetVarBlockCount; ++b) {
        const OBD_NetVarBlock& block = kObdNetVarBlocks[b];
        const bool output = (block.access & kObdAccessWritable) != 0;
        // Blocks that are not writable get no default, so their rows carry a null default pointer.
        defaults[b] = output ? builder.addConstant(block.size, 0) : kNone;
    }

    builder.finish(comm, set.rows[kObdCommTable]);
    builder.finish(manuf, set.rows[kObdManufTable]);
    // From here on no constant or variable may be added: a reallocation would leave the rows and
    // the identity pointers dangling.
    builder.resolve();

    const std::size_t netVarRows = kObdNetVarBlockCount * kObdNetVarObjectsPerBlock * (kNetVarLength + 1u);
    std::vector<OBD_Row>& rows = set.rows[kObdNetVarTable];
    std::vector<std::uint16_t>& offsets = set.netVarOffsets;
    rows.reserve(netVarRows + 1);
    offsets.reserve(netVarRows);
    for (std::size_t b = 0; b < kObdNetVarBlockCount; ++b) {
        const OBD_NetVarBlock& block = kObdNetVarBlocks[b];
        std::uint8_t* defaultValue = defaults[b] == kNone ? nullptr : &set.constants[defaults[b]];
        for (unsigned k = 0; k < kObdNetVarObjectsPerBlock; ++k) {
            std::uint16_t index = static_cast<std::uint16_t>(block.firstIndex + k);
            rows.push_back(OBD_Row{index, 0, kObdAccessReadable, kObdUnsigned8, 1, 0, &set.constants[count],
                                   nullptr, nullptr});
            // Marks sub 0, a constant with no place in the image. Real offsets stay below 35560,
            // so 0xFFFF cannot clash. One offset is pushed per row to keep both vectors in step.
            offsets.push_back(0xFFFF);
            for (unsigned sub = 1; sub <= kNetVarLength; ++sub) {
                rows.push_back(OBD_Row{index, static_cast<std::uint8_t>(sub), block.access, block.dataType,
                                       block.size, 0, defaultValue, nullptr, callback});
                // Entries of a block lie packed, object after object. For 0xA0C1 sub 3: 2540 + (1
                // * 254 + 3 - 1) * 2 = 3052.
                offsets.push_back(static_cast<std::uint16_t>(block.offset +
                                                             (k * kNetVarLength + sub - 1) * block.size));
            }
        }
    }
    rows.push_back(Builder::endRow());
}

// Points the network-variable rows into the image, or detaches them when image is null. It can be
// repeated with another image, since the offsets are kept. The image must hold
// kObdProcessImageSize bytes and outlive the binding; values are neither copied nor cleared here.
void OBD_BindProcessImage(OBD_TableSet& set, std::uint8_t* image)
{
    std::vector<OBD_Row>& rows = set.rows[kObdNetVarTable];
    // The offsets have no entry for the end row, so its null variable is left alone; before a
    // build both vectors are empty and nothing happens.
    for (std::size_t i = 0; i < set.netVarOffsets.size() && i < rows.size(); ++i) {
        if (set.netVarOffsets[i] != 0xFFFF)
            rows[i].variable = image ? image + set.netVarOffsets[i] : nullptr;
    }
}
