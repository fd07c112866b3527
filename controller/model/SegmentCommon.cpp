/*
 * Turns a segment's records into a block for storing; an unreadable clock only costs the time
 * stamp, while lack of memory fails the build.
 */
#include "model/SegmentCommon.h"

#include <new>

#include "base/CDataType.h"
#include "model/ParameterStorageIo.h"

bool segmentBuildBlock(CAdapter* adapter, const SegmentImage* records, std::vector<std::uint8_t>& block) {
    std::uint8_t time96[kTime96Size];
    const bool clock = parameterStorageReadClock(adapter, time96) == 0;
    try {
        block = records->buildBlock(clock ? time96 : nullptr);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
