// The codec against the controller's service protocol core: requests built
// by the PC pass the firmware's request check and reach its item handlers
// with the PC's values; the firmware's answers decode to what the service
// interface gave.
#include "Source_Com/CComAsipMasterProtocol.h"
#include "Source_Com/ComParameterIndices.h"

#include "fakes/RecordingServiceInterface.h"
#include "interfaces/CFrameBuffer.h"
#include "interfaces/CServiceApplicationLayer.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using V = CComVariant;
using P = CComAsipMasterProtocol;

// Joins the PC codec to a firmware layer whose service interface is a recording fake. A test sets
// the fake's replies, sends a built request through exchange(), parses the answer and then looks
// at the recorded calls. Each test gets a fresh fixture, so neither replies nor records carry
// over.
class CodecAgainstFirmware : public ::testing::Test
{
protected:
    void SetUp() override
    {
        layer = CServiceApplicationLayer_Create(EthernetIFC);
        ASSERT_NE(nullptr, layer);
        // The fake is a member, so it outlives the layer, which TearDown destroys before the
        // members go.
        CServiceApplicationLayer_setServiceInterface(layer, fake.table());
        ASSERT_EQ(1, CServiceApplicationLayer_startBehavior(layer));
        // Status byte the firmware puts into its answers; ReadValues expects to get it back from
        // the codec.
        fake.status = 0x48;
    }
    void TearDown() override { CServiceApplicationLayer_Destroy(layer); }

    // The PC's data unit without its length byte through the firmware; the
    // answer as the link hands it to the PC (without length byte).
    QByteArray exchange(const QByteArray& unit)
    {
        EXPECT_FALSE(unit.isEmpty());
        // The length byte does not count itself: a unit of ten bytes starts with 9. The checks
        // here are non-fatal because a fatal one cannot stand in a function that returns a value.
        EXPECT_EQ(quint8(unit.at(0)), unit.size() - 1);
        CFrameBuffer in;
        CFrameBuffer out;
        CFrameBuffer_Init(&in);
        CFrameBuffer_Init(&out);
        const QByteArray payload = unit.mid(1);
        EXPECT_EQ(0, CFrameBuffer_putBytes(&in, reinterpret_cast<const std::uint8_t*>(payload.constData()),
                                           payload.size()));
        // The answer is complete when this call returns, so the buffer can be read at once; the
        // returned array copies its bytes, as the buffer ends with this function.
        CServiceApplicationLayer_handleRequest(layer, &in, &out);
        return QByteArray(reinterpret_cast<const char*>(out.data), out.length);
    }

    RecordingServiceInterface fake;
    CServiceApplicationLayer* layer = nullptr;
    // Requests are built by static functions; the object is needed for parsing and keeps the
    // status byte of the answer it parsed.
    P codec;
};

Bytes bytesOf(const QByteArray& a) { return Bytes(a.begin(), a.end()); }

// Takes the first part by value, so the caller's block stays as it was.
Bytes cat2(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(CodecAgainstFirmware, ReadValues)
{
    // Numbers are little-endian, so 02 00 00 00 reads as 2. Text carries its length in front: 04
    // and then the four characters, and the decoded value has no length byte.
    fake.setValue(kParamDeviceType, 1, 4, {0x02, 0x00, 0x00, 0x00});
    fake.setValue(8, 1, 95, {0x04, 'K', 'M', '0', '9'});
    CComParamDefList definitions;
    definitions.append(CComParamDef(kParamDeviceType, 1, V::sint32));
    definitions.append(CComParamDef(8, 1, V::vector));
    definitions.append(CComParamDef(kParamExtendedInfo, 1, V::uint32)); // unknown to the device
    const QByteArray answer = exchange(P::buildReadRequest(definitions, P::e_ServiceRead));
    const auto reads = fake.callsOf("read");
    // Must hold before the records are indexed. The unknown parameter also reaches the handler, so
    // the refusal comes from there and not from the request check.
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].index, kParamDeviceType);
    EXPECT_EQ(reads[2].index, kParamExtendedInfo);

    CComParamValList values;
    // One failed parameter makes the overall code an error, yet all three entries are delivered:
    // the first two with their values, the third with its own error code.
    EXPECT_EQ(codec.parseParameterResponse(answer, &values), TOOL_ERROR_ETHERNET_PARAMETER_ERROR_OCCURED);
    EXPECT_EQ(codec.getStatusByte(), 0x48);
    ASSERT_EQ(values.size(), 3);
    EXPECT_EQ(values.at(0).getValue().getType(), V::sint32);
    EXPECT_EQ(values.at(0).getValue().toSint32(), 2);
    EXPECT_EQ(values.at(1).getValue().toByteArray(), QByteArray("KM09"));
    EXPECT_EQ(values.at(2).getErrorCode(), TOOL_ERROR_PARAM_VALUE_UNKNOWN_ID);
}

TEST_F(CodecAgainstFirmware, ReadLowerAndUpperLimits)
{
    // The limits are little-endian as well: E8 03 is 0x3E8 = 1000, and A0 86 01 is 0x186A0 =
    // 100000. Different values show whether the service asked for reached the right limit.
    fake.limits[{573, 1, READ_LOWER_LIMIT}] = {0, 7, {0xE8, 0x03, 0x00, 0x00}};
    fake.limits[{573, 1, READ_UPPER_LIMIT}] = {0, 7, {0xA0, 0x86, 0x01, 0x00}};
    CComParamDefList definitions;
    definitions.append(CComParamDef(573, 1, V::uint32));
    for (int service : {P::e_ServiceReadLowerLimits, P::e_ServiceReadUpperLimits}) {
        CComParamValList values;
        const QByteArray answer = exchange(P::buildReadRequest(definitions, service));
        ASSERT_EQ(codec.parseParameterResponse(answer, &values), TOOL_ERROR_COM_NONE) << service;
        ASSERT_EQ(values.size(), 1);
        EXPECT_EQ(values.at(0).getValue().toUint32(), service == P::e_ServiceReadLowerLimits ? 1000u : 100000u);
    }
    EXPECT_EQ(fake.callsOf("limit").size(), 2u);
}

TEST_F(CodecAgainstFirmware, WriteValuesOfEveryEncodedType)
{
    V u16;
    u16.setUint16(0x1234);
    V s32;
    s32.setSint32(-7);
    V f32;
    f32.setFloat32(2.5f);
    V text;
    text.setVectorText("abc");
    CComParamValList values;
    values.append(CComParamVal(5, 2, u16, 0));
    values.append(CComParamVal(kParamSaveParameters, 1, s32, 0));
    values.append(CComParamVal(600, 1, f32, 0));
    values.append(CComParamVal(8, 1, text, 0));
    const QByteArray answer = exchange(P::buildWriteRequest(values));
    const auto writes = fake.callsOf("write");
    ASSERT_EQ(writes.size(), 4u);
    // The handler sees the value as sent, low byte first: 0x1234 is 34 12, -7 is F9 FF FF FF, and
    // 2.5 (0x40200000 as a float) is 00 00 20 40. Text gets its length 3 in front.
    EXPECT_EQ(writes[0].typeCode, 6);
    EXPECT_EQ(writes[0].value, (Bytes{0x34, 0x12}));
    EXPECT_EQ(writes[1].typeCode, 4);
    EXPECT_EQ(writes[1].value, (Bytes{0xF9, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(writes[2].typeCode, 8);
    EXPECT_EQ(writes[2].value, (Bytes{0x00, 0x00, 0x20, 0x40}));
    EXPECT_EQ(writes[3].typeCode, 95);
    EXPECT_EQ(writes[3].value, (Bytes{0x03, 'a', 'b', 'c'}));
    CComParamValList results;
    EXPECT_EQ(codec.parseParameterResponse(answer, &results), TOOL_ERROR_COM_NONE);
    // A write that succeeds throughout returns no entries, so an empty list here means success and
    // not a lost answer.
    EXPECT_TRUE(results.isEmpty());

    // The same kind of write again, now refused by the handler; its result 22 must come out as the
    // refusal code.
    fake.writeResult = 22;
    CComParamValList one;
    one.append(CComParamVal(5, 2, u16, 0));
    EXPECT_EQ(codec.parseParameterResponse(exchange(P::buildWriteRequest(one)), &results),
              TOOL_ERROR_PARAM_VALUE_REFUSED_INSTRUCTION);
}

TEST_F(CodecAgainstFirmware, ControlAccess)
{
    EXPECT_EQ(codec.parseControlAccessResponse(exchange(P::buildControlAccessRequest(true))), TOOL_ERROR_COM_NONE);
    // Only the release is made to fail, which shows that the flag of the request picks the handler
    // and that each result finds its way back.
    fake.releaseControlResult = 22;
    EXPECT_EQ(codec.parseControlAccessResponse(exchange(P::buildControlAccessRequest(false))),
              TOOL_ERROR_PARAM_VALUE_REFUSED_INSTRUCTION);
    EXPECT_EQ(fake.callsOf("requestControl").size(), 1u);
    EXPECT_EQ(fake.callsOf("releaseControl").size(), 1u);
}

TEST_F(CodecAgainstFirmware, HistoryDownload)
{
    fake.selectResult = 0;
    fake.selectHandle = 11;
    // Two records of 24 bytes each, matching the two blocks below.
    fake.selectSize = 48;
    quint8 handle = 0;
    int size = 0;
    ASSERT_EQ(codec.parseSelectReadResponse(exchange(P::buildSelectReadRequest("Histo.Event")), &handle, &size),
              TOOL_ERROR_COM_NONE);
    EXPECT_EQ(handle, 11);
    EXPECT_EQ(size, 48);
    ASSERT_FALSE(fake.callsOf("dataTransfer").empty());
    EXPECT_EQ(fake.callsOf("dataTransfer").front().name, "Histo.Event");

    // The blocks hold 1 to 24 and 101 to 124, so a swapped, missing or repeated block would show
    // in the joined data.
    Bytes first(24), second(24);
    for (int i = 0; i < 24; ++i) {
        first[i] = std::uint8_t(i + 1);
        second[i] = std::uint8_t(i + 101);
    }
    // Two blocks with flags 2 and 1. A single read request collects both, and the flag handed to
    // the PC is that of the last one.
    fake.blocks = {{0, 82, first, 2}, {0, 82, second, 1}};
    int flag = 0;
    V data;
    ASSERT_EQ(codec.parseBlockReadResponse(exchange(P::buildBlockReadRequest(P::e_FirstBlock, handle)), &handle,
                                           &flag, &data),
              TOOL_ERROR_COM_NONE);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(bytesOf(data.toByteArray()), cat2(first, second));
    CComEvent event;
    EXPECT_EQ(codec.parseEventRecord(data.toByteArray().left(24), &event), TOOL_ERROR_COM_NONE);
    // The event id lies at offset 12 of the record in little-endian order: the bytes there are 0D
    // 0E 0F 10.
    EXPECT_EQ(event.getEventId(), 0x100F0E0Du);

    EXPECT_EQ(codec.parseCloseResponse(exchange(P::buildCloseRequest(handle)), handle), TOOL_ERROR_COM_NONE);
}

TEST_F(CodecAgainstFirmware, SoftwareUpload)
{
    // Result 255 is taken as success for this selection, where the history download has 0. Handle
    // 129 lies above 127, so it would come back negative if treated as a signed byte.
    fake.selectResult = 255;
    fake.selectHandle = 129;
    quint8 handle = 0;
    ASSERT_EQ(codec.parseSelectWriteResponse(exchange(P::buildSelectWriteRequest("Bin.Application", 3)), &handle),
              TOOL_ERROR_COM_NONE);
    EXPECT_EQ(handle, 129);
    const auto selects = fake.callsOf("dataTransfer");
    ASSERT_FALSE(selects.empty());
    EXPECT_EQ(selects.back().name, "Bin.Application");
    EXPECT_EQ(selects.back().size, 3u);

    // The data fit in one block, which is therefore marked as first and last at once; the handler
    // sees flag 1 and the data with their length 3 in front.
    ASSERT_EQ(codec.parseBlockWriteResponse(exchange(P::buildBlockWriteRequest("abc", P::e_FirstBlock,
                                                                               P::e_LastBlock, handle)),
                                            &handle),
              TOOL_ERROR_COM_NONE);
    const auto blocks = fake.callsOf("writeBlock");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].value, (Bytes{0x03, 'a', 'b', 'c'}));
    EXPECT_EQ(blocks[0].blockFlag, 1);
}

TEST_F(CodecAgainstFirmware, PendingMessageList)
{
    Bytes record(24, 0);
    const quint32 code = 12100512; // alarm 512
    // Writes the code low byte first to offsets 12 to 15: 12100512 is 0xB8A3A0, stored as A0 A3 B8
    // 00. The parser splits it into message type 2 and number 512, and byte 16 gives the module.
    for (int i = 0; i < 4; ++i)
        record[12 + i] = std::uint8_t((code >> (8 * i)) & 0xFF);
    record[16] = 3;
    fake.blocks = {{0, 80, record, 1}};
    CComMessageList messages;
    int continuation = 0;
    ASSERT_EQ(codec.parseMessageListResponse(exchange(P::buildMessageListRequest(4, 3)), &messages, &continuation),
              TOOL_ERROR_COM_NONE);
    // The continuation value is the flag of the block the fake supplied.
    EXPECT_EQ(continuation, 1);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.getMessage(0).getMessageType(), 2);
    EXPECT_EQ(messages.getMessage(0).getMessageId(), 512);
    EXPECT_EQ(messages.getMessage(0).getModuleId(), 3);
}

} // namespace
