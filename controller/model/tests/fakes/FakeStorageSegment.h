#ifndef FAKE_STORAGE_SEGMENT_H
#define FAKE_STORAGE_SEGMENT_H

// Stand-in for a storage segment: records in memory, a configurable write
// result and a count of calls.

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "model/StorageSegment.h"

struct FakeStorageSegment {
    struct Link {
        StorageSegment base;  // what parameters see
        FakeStorageSegment* owner;
    };
    Link link;
    struct Record {
        int dataType;
        std::vector<std::uint8_t> data;
    };
    std::map<std::uint32_t, Record> records;
    int writeResult = 0;  // returned by every write (0: stored)
    int writes = 0;
    // Indices of the writes left for the next flush (also counted in writes).
    std::vector<std::uint32_t> unflushed;
    int reads = 0;
    std::mutex mutex;

    FakeStorageSegment();
    StorageSegment* segment() { return &link.base; }
    // The record's bytes, empty when there is none.
    std::vector<std::uint8_t> recordOf(std::uint32_t index);
    void put(std::uint32_t index, int dataType, const std::vector<std::uint8_t>& data);
};

#endif
