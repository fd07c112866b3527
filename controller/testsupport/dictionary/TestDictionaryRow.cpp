// The row's parameter on its own; kept apart from the manager's segments so
// that a program with a stand-in manager can build parameters too.

#include <cstring>

#include "base/CDataType.h"
#include "testsupport/dictionary/TestDictionary.h"

namespace {

// 0, or 1 when a step failed.
int build(CParameter* parameter, StorageSegment* segment, const TestDictionaryRow& row) {
    CParameter_setSegment(parameter, segment);
    // The minimum alone decides whether the row has limits: a row that gives one must give a
    // maximum too, since both literals are parsed below.
    const int limitCount = row.minimum != nullptr ? 2 : 0;
    if (CParameter_setAttributes(parameter, row.name, row.kind, row.readLevel, row.writeLevel, row.mapping,
                                 row.remoteMode, limitCount, row.linked, row.writeLockMask,
                                 row.writableWithoutControl, row.alwaysNotify, row.recipeExcluded) != 0) {
        return 1;
    }
    std::uint8_t value[kVectorSize] = {};
    const std::uint16_t size = CParameter_getElementSize(parameter);
    if (limitCount == 2) {
        // One buffer serves both limits, so each is added before the next literal is parsed over
        // it; the minimum goes first.
        if (CDataType_parseLiteral(row.type, row.minimum, value) != 0 ||
            CParameter_addLimit(parameter, value, size) != 0 ||
            CDataType_parseLiteral(row.type, row.maximum, value) != 0 ||
            CParameter_addLimit(parameter, value, size) != 0) {
            return 1;
        }
    }
    // Cleared again because the buffer still holds the maximum, whose bytes could remain behind a
    // default that fills fewer of them.
    std::memset(value, 0, sizeof value);
    if (CDataType_parseLiteral(row.type, row.defaultValue, value) != 0) {
        return 1;
    }
    return CParameter_setDefault(parameter, value, size);
}

}  // namespace

CParameter* testDictionaryMakeParameterIn(const TestDictionaryRow& row, StorageSegment* segment) {
    CParameter* parameter = CParameter_Create(row.index, row.type, row.count);
    if (parameter == nullptr) {
        return nullptr;
    }
    // Completeness is asked only once every step has succeeded. On either failure the parameter is
    // destroyed here, so the caller gets a finished parameter, which it must destroy, or null.
    if (build(parameter, segment, row) != 0 || CParameter_isIncomplete(parameter) != 0) {
        CParameter_Destroy(parameter);
        return nullptr;
    }
    return parameter;
}
