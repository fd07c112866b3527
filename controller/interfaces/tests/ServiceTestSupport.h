#ifndef SERVICE_TEST_SUPPORT_H
#define SERVICE_TEST_SUPPORT_H

// A started application layer with a recording service interface behind
// it, and requests given as byte lists.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fakes/RecordingServiceInterface.h"
#include "interfaces/CFrameBuffer.h"
#include "interfaces/CServiceApplicationLayer.h"

// The bytes of a text, without an ending zero.
inline Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Concatenation of byte lists.
inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

inline std::string hex(const Bytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        if (!out.empty()) {
            out += ' ';
        }
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

// Runs one request through an application layer; the response bytes.
inline Bytes runRequest(CServiceApplicationLayer* layer, const Bytes& request) {
    CFrameBuffer in;
    CFrameBuffer out;
    CFrameBuffer_Init(&in);
    CFrameBuffer_Init(&out);
    EXPECT_EQ(0, CFrameBuffer_putBytes(&in, request.data(), static_cast<int>(request.size())));
    CServiceApplicationLayer_handleRequest(layer, &in, &out);
    return Bytes(out.data, out.data + out.length);
}

class ServiceLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        layer = CServiceApplicationLayer_Create(EthernetIFC);
        ASSERT_NE(nullptr, layer);
        CServiceApplicationLayer_setServiceInterface(layer, fake.table());
        ASSERT_EQ(1, CServiceApplicationLayer_startBehavior(layer));
    }
    void TearDown() override { CServiceApplicationLayer_Destroy(layer); }

    Bytes run(const Bytes& request) { return runRequest(layer, request); }

    RecordingServiceInterface fake;
    CServiceApplicationLayer* layer = nullptr;
};

#endif
