/*
 * Checks a compiled event table against rows written by hand in a test. checkCatalogue walks both
 * tables in step, brings each compiled type name into the spelling of the expected rows and
 * recomputes where each field must lie from the sizes listed here. A change of a field's type,
 * order or size therefore fails until the expected row, and for a new type the size list, is
 * changed too.
 */
#ifndef EVENT_CATALOG_CHECK_H
#define EVENT_CATALOG_CHECK_H

#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "base/ModelEventMacros.h"

// An expected catalogue row: id, class name and the payload field types in
// order ("-" for none).
struct ExpectedEvent {
    int id;
    const char* name;
    // Types are separated by blanks, so none may contain one: const char* is written constchar*.
    const char* types;
};

inline std::size_t expectedTypeSize(const std::string& type) {
    static const std::map<std::string, std::size_t> sizes = {
        {"int32_t", 4},  {"uint8_t", 1}, {"uint16_t", 2}, {"void*", sizeof(void*)},
        {"uint8_t*", sizeof(void*)}, {"constchar*", sizeof(void*)},
        {"constuint16_t*", sizeof(void*)}, {"EventHistoryEntry", 20},
        {"ErrorHistoryEntry", 24}, {"ParameterHistoryEntry", 280}};
    auto it = sizes.find(type);
    // An unlisted type yields 0, which then fails against the real field size.
    return it == sizes.end() ? 0 : it->second;
}

inline std::string normalisedType(const char* type) {
    std::string out;
    for (const char* p = type; *p != '\0'; ++p) {
        if (*p != ' ') {
            out += *p;
        }
    }
    if (out.rfind("std::", 0) == 0) {
        out = out.substr(5);
    }
    // Removes one more prefix inside the name: const std::uint16_t* arrives here as
    // conststd::uint16_t* and leaves as constuint16_t*.
    std::size_t pos = out.find("std::");
    if (pos != std::string::npos) {
        out.erase(pos, 5);
    }
    return out;
}

// Compares the compiled catalogue with the expected rows, row by row: id,
// name, field types, and the record layout (payload right behind the header,
// fields in order at their natural alignment).
inline void checkCatalogue(const ModelEventInfo* rows, std::size_t count,
                           const ExpectedEvent* expected, std::size_t expectedCount) {
    // Must stop here on a mismatch, because the loop indexes both tables with the same i.
    ASSERT_EQ(expectedCount, count);
    for (std::size_t i = 0; i < count; ++i) {
        const ModelEventInfo& row = rows[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(expected[i].id, row.id);
        EXPECT_STREQ(expected[i].name, row.name);
        std::istringstream types(expected[i].types);
        std::string type;
        int field = 0;
        std::size_t offset = sizeof(CModelEvent);
        while (types >> type) {
            if (type == "-") {
                break;
            }
            ASSERT_LT(field, row.fieldCount);
            const ModelEventField& f = row.fields[field];
            EXPECT_EQ(type, normalisedType(f.type));
            EXPECT_EQ(expectedTypeSize(type), f.size) << f.name;
            std::size_t align = f.size >= 8 ? 8 : (f.size >= 4 ? 4 : f.size);
            // The entry structs are 20 bytes or more, so the size rule would give them 8; they are
            // expected at 4.
            if (type.find("Entry") != std::string::npos) {
                align = 4;
            }
            // Rounds up to the next multiple of align: offset 17 with align 4 gives 20 / 4 * 4 =
            // 20.
            offset = (offset + align - 1) / align * align;
            EXPECT_EQ(offset, f.offset) << f.name;
            offset += f.size;
            ++field;
        }
        EXPECT_EQ(field, row.fieldCount);
        EXPECT_GE(row.recordSize, offset);
        // Only tail padding of up to 7 bytes may follow the last field.
        EXPECT_LT(row.recordSize, offset + 8);
        EXPECT_NE(nullptr, row.destroy);
    }
}

#endif
