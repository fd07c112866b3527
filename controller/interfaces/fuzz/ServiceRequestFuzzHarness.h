#ifndef SERVICE_REQUEST_FUZZ_HARNESS_H
#define SERVICE_REQUEST_FUZZ_HARNESS_H

// One arbitrary request through an application layer with a recording
// service interface behind it, and the checks that hold for every input:
// no byte beyond the request's length is touched (under AddressSanitizer
// those bytes are poisoned), the response holds at most 255 bytes, starts
// with the interface's status byte and is either the error reply or an
// answer to the request's service. Shared by the seeded random test and the
// libFuzzer target.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "interfaces/tests/fakes/RecordingServiceInterface.h"
#include "interfaces/CFrameBuffer.h"
#include "interfaces/CServiceApplicationLayer.h"

#include "base/SanitizerBuild.h"
#ifdef KM_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

constexpr std::uint8_t kFuzzStatus = 0x5A;

// Answers for every kind of item: numbers, strings up to the frame's limit
// and one beyond the interface's promise, limits, records to read out.
inline void fuzzPrepareInterface(RecordingServiceInterface& fake) {
    fake.record = false;
    fake.status = kFuzzStatus;
    fake.setValue(1, 1, 7, {1, 2, 3, 4});
    fake.setValue(2, 1, 65, Bytes(12, 7));
    fake.setValue(3, 1, 84, Bytes(35, 9));
    Bytes text(1 + 247, 'a');
    text[0] = 247;
    fake.setValue(4, 1, 95, text);
    Bytes rogue(1 + 255, 'r');  // longer than an interface may hand out
    rogue[0] = 255;
    fake.setValue(5, 1, 95, rogue);
    fake.setValue(6, 0, 5, {3});
    fake.limits[{1, 1, READ_LOWER_LIMIT}] = {0, 7, {0, 0, 0, 0}};
    fake.limits[{1, 1, READ_UPPER_LIMIT}] = {0, 7, {0xFF, 0, 0, 0}};
    fake.limits[{4, 1, READ_UPPER_LIMIT}] = {0, 95, text};
    fake.selectResult = 0;
    fake.selectSize = 1000;
}

inline void fuzzRefillBlocks(RecordingServiceInterface& fake, std::uint8_t seed) {
    fake.calls.clear();
    fake.nextBlockSize = (seed & 0x40) ? 251 : -1;
    if (fake.blocks.size() > 1 && (seed & 0x0F) != 0) {
        return;  // keep what is left; refill now and then
    }
    fake.blocks.clear();
    fake.writeBlockResults.clear();
    for (int i = 0; i < (seed % 13); ++i) {
        fake.blocks.push_back({0, 82, Bytes(24, static_cast<std::uint8_t>(i)), i + 1 == (seed % 13) ? 1 : 2});
    }
    if (seed & 0x10) {
        Bytes chunk(1 + 247, 'c');
        chunk[0] = 247;
        fake.blocks.push_front({0, 95, chunk, 2});
    }
    if (seed & 0x20) {
        fake.blocks.push_back({22, 0, {}, 2});
    }
}

// Runs one request; returns false (and names the broken rule) when a check fails.
inline bool fuzzOneRequest(CServiceApplicationLayer* layer, RecordingServiceInterface& fake,
                           const std::uint8_t* data, std::size_t size, const char** broken) {
    alignas(8) CFrameBuffer request;
    alignas(8) CFrameBuffer response;
    CFrameBuffer_Init(&request);
    CFrameBuffer_Init(&response);
    const int length = size > kFrameBufferCapacity ? kFrameBufferCapacity : static_cast<int>(size);
    CFrameBuffer_putBytes(&request, data, length);
    std::memset(&request.data[length], 0xCC, static_cast<std::size_t>(kFrameBufferCapacity - length));
    fuzzRefillBlocks(fake, length > 0 ? data[length - 1] : 0);
#ifdef KM_ADDRESS_SANITIZER
    ASAN_POISON_MEMORY_REGION(&request.data[length], static_cast<std::size_t>(kFrameBufferCapacity - length));
#endif
    CServiceApplicationLayer_handleRequest(layer, &request, &response);
#ifdef KM_ADDRESS_SANITIZER
    ASAN_UNPOISON_MEMORY_REGION(&request.data[length], static_cast<std::size_t>(kFrameBufferCapacity - length));
#endif
    *broken = nullptr;
    if (request.length != length || request.readPosition > request.length) {
        *broken = "request length or read position changed beyond the frame";
    }
    for (int i = length; i < kFrameBufferCapacity && *broken == nullptr; ++i) {
        if (request.data[i] != 0xCC) {
            *broken = "a byte beyond the request was written";
        }
    }
    const int answered = CFrameBuffer_getLength(&response);
    if (*broken == nullptr && (answered < 2 || answered > kFrameBufferCapacity)) {
        *broken = "response shorter than 2 bytes or longer than 255";
    }
    if (*broken == nullptr && response.data[0] != kFuzzStatus) {
        *broken = "byte 0 is not the status byte";
    }
    if (*broken == nullptr && response.data[1] == kServiceErrorReplyMarker) {
        const std::uint8_t code = response.data[2];
        if (answered != kServiceErrorReplySize || code < 1 || code > 4 || response.data[3] != 0 ||
            response.data[4] != 0 || response.data[5] != 0xFF) {
            *broken = "malformed error reply";
        }
    } else if (*broken == nullptr && (length < 2 || response.data[1] != data[1])) {
        *broken = "answer to another service";
    }
    return *broken == nullptr;
}

#endif
