// With the byte-order flag set (as on the big-endian board), every value
// is converted field by field between the wire's low-byte-first order and
// host order: on the way in before the interface gets it, on the way out
// before it is appended. One row per type code.
#include "ServiceTestSupport.h"

namespace {

struct Layout {
    int typeCode;
    std::vector<int> fields;  // widths in bytes, from byte 0 on
};

const Layout kLayouts[] = {
    {1, {1}},
    {2, {1}},
    {3, {2}},
    {4, {4}},
    {5, {1}},
    {6, {2}},
    {7, {4}},
    {8, {4}},
    {17, {8}},
    {64, {4}},
    {65, {8, 4}},
    {66, {2, 8, 4}},
    {67, {2, 8, 4}},
    {80, {8, 4, 4, 4, 4}},
    {81, {2}},
    {82, {8, 4, 4, 4, 4}},
    {83, {8, 4, 4, 4, 4, 4, 4}},
    {84, {8, 4, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 4, 2}},
    {85, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
};

Bytes countingBytes(int count) {
    Bytes out;
    for (int i = 0; i < count; ++i) {
        out.push_back(static_cast<std::uint8_t>(0x10 + i));
    }
    return out;
}

// The same value with every field's bytes in reverse order.
Bytes fieldsReversed(const Bytes& value, const std::vector<int>& fields) {
    Bytes out;
    std::size_t at = 0;
    for (int width : fields) {
        for (int i = width - 1; i >= 0; --i) {
            out.push_back(value[at + static_cast<std::size_t>(i)]);
        }
        at += static_cast<std::size_t>(width);
    }
    return out;
}

int sizeOf(const Layout& layout) {
    int size = 0;
    for (int width : layout.fields) {
        size += width;
    }
    return size;
}

class ServiceByteSwap : public ServiceLayerTest, public ::testing::WithParamInterface<Layout> {
protected:
    void SetUp() override {
        ServiceLayerTest::SetUp();
        CServiceApplicationLayer_setByteOrderFlag(layer, 1);
    }
};

TEST_P(ServiceByteSwap, ConvertsEachFieldBothWays) {
    const Layout& layout = GetParam();
    const std::uint8_t code = static_cast<std::uint8_t>(layout.typeCode);
    const Bytes wire = countingBytes(sizeOf(layout));
    const Bytes host = fieldsReversed(wire, layout.fields);

    // write: the interface gets host order
    Bytes written = run(cat({{0x00, 0x02, 0x10, 0x00, 0x01, 0x00, code}, wire}));
    ASSERT_EQ(hex({fake.status, 0x02, 0x10, 0x00, 0x01, 0xFF}), hex(written));
    ASSERT_EQ(1u, fake.callsOf("write").size());
    EXPECT_EQ(hex(host), hex(fake.callsOf("write")[0].value));

    // read: the wire gets low byte first
    fake.setValue(0x10, 1, layout.typeCode, host);
    EXPECT_EQ(hex(cat({{fake.status, 0x01, 0x10, 0x00, 0x01, 0x00, code}, wire})),
              hex(run({0x00, 0x01, 0x10, 0x00, 0x01, 0xFF})));

    // block read and block write of the same value
    fake.blocks = {{0, layout.typeCode, host, 1}};
    EXPECT_EQ(hex(cat({{fake.status, 0x03, 0x03, 0x01, 0x0B, 0x00, code}, wire})),
              hex(run({0x00, 0x03, 0x03, 0x00, 0x0B, 0xFF})));
    run(cat({{0x00, 0x03, 0x03, 0x01, 0x81, 0x00, code}, wire}));
    ASSERT_EQ(1u, fake.callsOf("writeBlock").size());
    EXPECT_EQ(hex(host), hex(fake.callsOf("writeBlock")[0].value));
}

INSTANTIATE_TEST_SUITE_P(TypeCodes, ServiceByteSwap, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             return "Type" + std::to_string(info.param.typeCode);
                         });

TEST_F(ServiceLayerTest, SwapFlagLeavesStringsAndConvertsLimits) {
    CServiceApplicationLayer_setByteOrderFlag(layer, 1);
    // strings pass unchanged
    run({0x00, 0x02, 0x26, 0x02, 0x01, 0x00, 0x5F, 0x03, 'a', 'b', 'c'});
    ASSERT_EQ(1u, fake.callsOf("write").size());
    EXPECT_EQ(Bytes({0x03, 'a', 'b', 'c'}), fake.callsOf("write")[0].value);
    // a limit comes from the interface in host order
    fake.limits[{573, 1, READ_UPPER_LIMIT}] = {0, 7, {0x00, 0x01, 0x86, 0xA0}};
    EXPECT_EQ(hex({fake.status, 0x1B, 0x3D, 0x02, 0x01, 0x00, 0x07, 0xA0, 0x86, 0x01, 0x00}),
              hex(run({0x00, 0x1B, 0x3D, 0x02, 0x01, 0xFF})));
}

TEST(ServiceByteOrderFlag, FollowsTheHost) {
    CServiceApplicationLayer* layer = CServiceApplicationLayer_Create(ServiceIFC);
    ASSERT_NE(nullptr, layer);
    const std::uint16_t probe = 0x0102;
    const bool bigEndianHost = *reinterpret_cast<const std::uint8_t*>(&probe) == 0x01;
    EXPECT_EQ(bigEndianHost ? 1 : 0, layer->byteOrderFlag);
    EXPECT_STREQ("ServiceIFC", layer->name);
    CServiceApplicationLayer_Destroy(layer);
}

}  // namespace
