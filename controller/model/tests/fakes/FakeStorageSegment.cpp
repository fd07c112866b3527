/*
 * Keeps a segment's records in a map and serves them through the StorageSegment function table.
 * Parameters hold only the pointer from segment(); each table function follows it to the owning
 * fake, takes the mutex and counts the call. Tests prepare records with put() and inspect them
 * with recordOf() under the same mutex.
 */
#include "FakeStorageSegment.h"

#include <cstring>

#include "base/CDataType.h"
#include "model/ParameterTypes.h"

namespace {

// The cast relies on base being the first member of Link, so both share one address; owner then
// leads to the fake. Moving base would break every call.
FakeStorageSegment* asFake(StorageSegment* me) { return reinterpret_cast<FakeStorageSegment::Link*>(me)->owner; }

int readRecord(StorageSegment* me, std::uint32_t index, int dataType, void* destination, std::uint32_t capacity) {
    FakeStorageSegment* fake = asFake(me);
    std::lock_guard<std::mutex> guard(fake->mutex);
    ++fake->reads;
    if (index == 0 || destination == nullptr) {
        return 1;
    }
    auto found = fake->records.find(index);
    if (found == fake->records.end()) {
        return eParamUnknownIndex;
    }
    if (found->second.dataType != dataType) {
        return eParamSegmentTypeClash;
    }
    // A record that does not fit is refused whole: 4 stored bytes with a capacity of 2 give 1 and
    // leave the destination untouched.
    if (found->second.data.size() > capacity) {
        return 1;
    }
    std::memcpy(destination, found->second.data.data(), found->second.data.size());
    return 0;
}

int writeRecord(StorageSegment* me, std::uint32_t index, int dataType, std::uint8_t elementCount,
                const void* source) {
    FakeStorageSegment* fake = asFake(me);
    std::lock_guard<std::mutex> guard(fake->mutex);
    ++fake->writes;
    if (index == 0 || source == nullptr) {
        return 1;
    }
    auto found = fake->records.find(index);
    // The first write fixes a record's type; only put() replaces it with another.
    if (found != fake->records.end() && found->second.dataType != dataType) {
        return eParamSegmentTypeClash;
    }
    // Four elements of a 2-byte type copy 8 bytes, so the source must hold at least that many.
    const std::size_t size = static_cast<std::size_t>(CDataType_getSize(dataType)) * elementCount;
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    fake->records[index] = FakeStorageSegment::Record{dataType, std::vector<std::uint8_t>(bytes, bytes + size)};
    return fake->writeResult;
}

int keepRecord(StorageSegment* me, std::uint32_t index, int dataType, std::uint8_t elementCount,
               const void* source) {
    FakeStorageSegment* fake = asFake(me);
    {
        // The inner block releases the mutex before writeRecord locks it again; std::mutex is not
        // recursive, so holding it would deadlock. The index is noted even if the write is then
        // refused.
        std::lock_guard<std::mutex> guard(fake->mutex);
        fake->unflushed.push_back(index);
    }
    return writeRecord(me, index, dataType, elementCount, source);
}

int flushNothing(StorageSegment*) { return 0; }
int loadNothing(StorageSegment*) { return 0; }
void ignore(StorageSegment*) {}

const StorageSegmentVtbl kVtbl = {readRecord, writeRecord, flushNothing, loadNothing, ignore, ignore, keepRecord};

}  // namespace

FakeStorageSegment::FakeStorageSegment() {
    link.base.vtbl = &kVtbl;
    link.owner = this;
}

std::vector<std::uint8_t> FakeStorageSegment::recordOf(std::uint32_t index) {
    std::lock_guard<std::mutex> guard(mutex);
    auto found = records.find(index);
    return found == records.end() ? std::vector<std::uint8_t>() : found->second.data;
}

void FakeStorageSegment::put(std::uint32_t index, int dataType, const std::vector<std::uint8_t>& data) {
    std::lock_guard<std::mutex> guard(mutex);
    records[index] = Record{dataType, data};
}
