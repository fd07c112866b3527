#ifndef PROFIBUS_APPLICATION_FIXTURE_H
#define PROFIBUS_APPLICATION_FIXTURE_H

// The Profibus DP application on the fake services, with its table and
// data handlers, driven as the DP link drives it: the three class-local
// events through the dispatch operations, with records built by a small
// encoder of its own (request: 6 header bytes, kind, L, data; response:
// header, status at 3, L at 7, 80 data bytes; little-endian data).

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "fakes/ProcessDataServicesFake.h"
#include "fakes/ProfibusApplicationServicesFake.h"
#include "generator/profibus/CQR77ProcessDataTable.h"
#include "generator/profibus/CQR77ProfibusApplication.h"
#include "generator/profibus/CQR77ProfibusInputHandler.h"
#include "generator/profibus/CQR77ProfibusOutputHandler.h"

namespace pbapp {

// The part of a 100-byte package from byte 7 on.
using Record = std::array<std::uint8_t, 93>;

constexpr int kKind = 6;
constexpr int kLength = 7;
constexpr int kData = 8;

struct Item {
    std::uint8_t code;
    std::uint32_t value;
};

inline void le16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// A request of the kind with the data bytes; L is their count unless given.
inline Record request(std::uint8_t kind, const std::vector<std::uint8_t>& data, int length = -1) {
    Record r{};
    r[kKind] = kind;
    r[kLength] = static_cast<std::uint8_t>(length < 0 ? static_cast<int>(data.size()) : length);
    for (std::size_t i = 0; i < data.size() && kData + i < r.size(); ++i) {
        r[kData + i] = data[i];
    }
    return r;
}

// Data of an item request: the fixed bytes, then one 5-byte item each.
inline std::vector<std::uint8_t> withItems(std::vector<std::uint8_t> head, std::initializer_list<Item> items) {
    for (const Item& item : items) {
        head.push_back(item.code);
        le32(head, item.value);
    }
    return head;
}

inline std::uint16_t readLe16(const Record& r, int d) {
    return static_cast<std::uint16_t>(r[kData + d] | (r[kData + d + 1] << 8));
}

inline std::uint32_t readLe32(const Record& r, int d) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | r[kData + d + i];
    }
    return v;
}

inline std::vector<std::uint8_t> responseData(const Record& r) {
    return std::vector<std::uint8_t>(r.begin() + kData, r.begin() + kData + r[kLength]);
}

inline void setU32(std::uint16_t index, std::uint32_t value) {
    FakeParameter p{0, std::vector<std::uint8_t>(sizeof value)};
    std::memcpy(p.bytes.data(), &value, sizeof value);
    fakeParameters()[index] = p;
}

inline void setTime(std::int64_t seconds) {
    FakeParameter p{0, std::vector<std::uint8_t>(16)};
    std::memcpy(p.bytes.data(), &seconds, sizeof seconds);
    fakeParameters()[337] = p;
}

inline std::uint16_t u16Of(std::uint16_t index) {
    const FakeParameter p = fakeParameterSnapshot(index);
    std::uint16_t v = 0;
    if (p.bytes.size() == sizeof v) {
        std::memcpy(&v, p.bytes.data(), sizeof v);
    }
    return v;
}

inline std::uint8_t u8Of(std::uint16_t index) {
    const FakeParameter p = fakeParameterSnapshot(index);
    return p.bytes.empty() ? 0 : p.bytes[0];
}

inline int writesOf(std::uint16_t index) {
    int n = 0;
    for (const FakeWrite& w : fakeWritesSnapshot()) {
        n += w.index == index && !w.internal ? 1 : 0;
    }
    return n;
}

inline int reportsOf(std::uint32_t number, std::uint32_t source) {
    int n = 0;
    for (const FakeReport& r : fakeReportsSnapshot()) {
        n += r.errorClass >= 0 && r.number == number && r.source == source ? 1 : 0;
    }
    return n;
}

}  // namespace pbapp

class ProfibusApplicationFixture : public ::testing::Test {
protected:
    CQR77ProfibusApplication* app = nullptr;
    int statusSeen = -1;

    static int storeStatus(void* instance, std::uint8_t status) {
        static_cast<ProfibusApplicationFixture*>(instance)->statusSeen = status;
        return 0;
    }

    // The parameters the creation reads, then the application, started.
    void start(int modules = 1) {
        fakeServicesReset(modules);
        fakeApplicationServicesReset();
        fakeSetU8(5110, 2);
        fakeSetU16(5105, 0);
        fakeSetU16(5102, 0);
        pbapp::setU32(396, 0x0B080300);
        fakeSetU8(5130, 0);
        pbapp::setTime(1700000000);
        app = CQR77ProfibusApplication_Create(nullptr);
        ASSERT_NE(app, nullptr);
        CQR77ProfibusApplication_registerCallback(app, this, storeStatus);
        ASSERT_EQ(CQR77ProfibusApplication_startBehavior(app), 1);
        fakeClearRecords();
    }

    void TearDown() override {
        if (app == nullptr) {
            return;
        }
        CQR77ProcessDataTable* table = app->itsCQR77ProcessDataTable;
        CQR77ProfibusOutputHandler* output = app->itsCQR77ProfibusOutputHandler;
        CQR77ProfibusInputHandler* input = app->itsCQR77ProfibusInputHandler;
        CQR77ProfibusApplication_Destroy(app);
        CQR77ProfibusOutputHandler_Destroy(output);
        CQR77ProfibusInputHandler_Destroy(input);
        CQR77ProcessDataTable_Destroy(table);
    }

    // One transaction as the link runs it: response zeroed, decoding, answer.
    pbapp::Record transact(pbapp::Record req) {
        pbapp::Record response{};
        CQR77ProfibusApplication_dispatchOutputDataReceived(app, req.data(), response.data());
        CQR77ProfibusApplication_dispatchInputDataRequest(app, req.data(), response.data());
        return response;
    }

    std::uint8_t stateInfo(std::uint8_t state, std::uint16_t setPoint = 0x8000) {
        std::uint8_t info[4] = {state, 0, static_cast<std::uint8_t>(setPoint), static_cast<std::uint8_t>(setPoint >> 8)};
        std::uint8_t answer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        CQR77ProfibusApplication_dispatchStateInfo(app, info, answer);
        return answer[0];
    }
};

#endif
