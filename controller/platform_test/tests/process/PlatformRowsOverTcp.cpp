// ctrl_platform's rows through its service port, as a service tool reaches
// them (the table of PlatformServiceRows.h): values read, limits by the two
// limit services, and writes refused by range, by level or on the
// write-protect flags (the value then stays), or without control access.

#include <cstring>
#include <string>

#include "PlatformProcessFixture.h"
#include "PlatformServiceRows.h"
#include "base/CDataType.h"
#include "interfaces/ServiceProtocol.h"

namespace {

using namespace platformprocess;


// Interface parameters of the log-on and of control access.
constexpr std::uint16_t kParamControlHolder = 400;
constexpr std::uint16_t kParamChallenge = 404;
constexpr std::uint16_t kParamAccessCode = 405;
constexpr std::uint16_t kParamRequestedLevel = 407;
constexpr std::uint16_t kParamOwnInterfaceId = 411;
constexpr std::uint8_t kSessionLevel = 5;

Bytes le(std::uint32_t value, std::size_t size) {
    Bytes bytes;
    for (std::size_t i = 0; i < size; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return bytes;
}

Bytes request(ServiceNumber service, std::uint16_t index, std::uint8_t subindex) {
    return {0x00, service, static_cast<std::uint8_t>(index & 0xFF), static_cast<std::uint8_t>(index >> 8), subindex,
            kServiceFlagNoValue};
}

// The answer item of one read-like service: result, and the value's bytes.
struct Item {
    int result = -1;
    Bytes value;
};

Item itemOf(const Bytes& answer) {
    Item item;
    // service, index (2), subindex, result[, type, value]
    if (answer.size() >= 5) {
        item.result = answer[4];
    }
    if (answer.size() > 6) {
        item.value.assign(answer.begin() + 6, answer.end());
    }
    return item;
}

Item readLike(int fd, ServiceNumber service, std::uint16_t index, std::uint8_t subindex) {
    return itemOf(serviceExchange(fd, request(service, index, subindex)));
}

int writeItem(int fd, std::uint16_t index, std::uint8_t subindex, std::uint8_t type, const Bytes& value) {
    Bytes payload = {0x00, SERVICE_WRITE_PARAMETERS, static_cast<std::uint8_t>(index & 0xFF),
                     static_cast<std::uint8_t>(index >> 8), subindex, kServiceFlagValue, type};
    payload.insert(payload.end(), value.begin(), value.end());
    return itemOf(serviceExchange(fd, payload)).result;
}

using namespace platformrows;

// The row's value on the wire: its type's size, low byte first.
Bytes wireValue(const PlatformServiceRow& row) {
    return le(row.value, static_cast<std::size_t>(CDataType_getSize(row.type)));
}

std::string describe(const PlatformServiceRow& row) {
    static const char* const kNames[] = {"read ", "write ", "lower limit of ", "upper limit of "};
    return kNames[row.operation] + std::to_string(row.index) + " = " + std::to_string(row.value);
}

class PlatformRowsOverTcp : public PlatformProcessTest {
protected:
    void SetUp() override {
        PlatformProcessTest::SetUp();
        startProgram();
        waitForPorts();
        fd = connectTo(servicePort);
        ASSERT_GE(fd, 0);
        const Item own = readLike(fd, SERVICE_READ_PARAMETERS, kParamOwnInterfaceId, 1);
        ASSERT_EQ(kItemRead, own.result) << program->text();
        ASSERT_EQ(1u, own.value.size());
        id = own.value[0];
    }
    void TearDown() override {
        if (fd >= 0) {
            close(fd);
        }
        PlatformProcessTest::TearDown();
    }

    // Logs on to the level with the access code of the challenge.
    void logOn(std::uint8_t level) {
        ASSERT_EQ(kItemDone, writeItem(fd, kParamRequestedLevel, id, UINT8, {level}));
        const Item challenge = readLike(fd, SERVICE_READ_PARAMETERS, kParamChallenge, id);
        ASSERT_EQ(kItemRead, challenge.result);
        ASSERT_EQ(2u, challenge.value.size());
        const auto r = static_cast<std::uint16_t>(challenge.value[0] | (challenge.value[1] << 8));
        ASSERT_EQ(kItemDone, writeItem(fd, kParamAccessCode, id, UINT16, le(accessCodeForLevel(level, r, kT1), 2)));
    }

    int fd = -1;
    std::uint8_t id = 0;
};

TEST_F(PlatformRowsOverTcp, RowsReadLimitedAndRefusedAsTheDictionarySays) {
    // the panel's first step of the set point; its next comes ten seconds
    // later, so that meanwhile the set point changes by the rows alone
    ASSERT_TRUE(program->waitForOutput("CPanel: setpoint@1001(  77)", static_cast<int>(scaledMs(30000))))
        << program->text();
    // without control access every write is refused, and nothing changes
    const Bytes held = readLike(fd, SERVICE_READ_PARAMETERS, 1001, 1).value;
    EXPECT_EQ(kItemRefused, writeItem(fd, 1001, 1, UINT16, le(500, 2)));
    EXPECT_EQ(held, readLike(fd, SERVICE_READ_PARAMETERS, 1001, 1).value);

    logOn(kSessionLevel);
    ASSERT_EQ(kItemDone, writeItem(fd, kParamControlHolder, 1, UINT8, {id})) << "control access";
    for (const PlatformServiceRow& row : kPlatformServiceRows) {
        SCOPED_TRACE(describe(row));
        if (row.operation == kRowWrite) {
            const Bytes before = readLike(fd, SERVICE_READ_PARAMETERS, row.index, 1).value;
            EXPECT_EQ(row.result, writeItem(fd, row.index, 1, static_cast<std::uint8_t>(row.type), wireValue(row)));
            const Bytes after = readLike(fd, SERVICE_READ_PARAMETERS, row.index, 1).value;
            EXPECT_EQ(row.result == kItemDone ? wireValue(row) : before, after);
            continue;
        }
        const ServiceNumber service = row.operation == kRowRead         ? SERVICE_READ_PARAMETERS
                                      : row.operation == kRowLowerLimit ? SERVICE_READ_LOWER_LIMITS
                                                                        : SERVICE_READ_UPPER_LIMITS;
        const Item item = readLike(fd, service, row.index, 1);
        EXPECT_EQ(row.result, item.result);
        if (row.result == kItemRead) {
            EXPECT_EQ(wireValue(row), item.value);
        }
    }
}

}  // namespace
