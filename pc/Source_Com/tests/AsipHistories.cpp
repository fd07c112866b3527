// Histories and the cyclic-parameter log: download-and-wait, record
// decoding, temporary files.
#include "fakes/ScriptedAsipMaster.h"

#include "Source_Com/CComVariant.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace {

// Builds history and log objects byte by byte, lets a ScriptedAsipMaster serve them by name and
// checks the lists its read methods fill. A read downloads the named object to a local file, waits
// for the transfer to end and decodes the records into the caller's list. The helpers write the
// record layouts, so the byte counts in the tests follow from them. The last test replaces the
// download with transfers that stop, fail or hang.
constexpr E_ComErrorCode kHistoriesOk = TOOL_ERROR_COM_NONE;

void put32(QByteArray* bytes, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes->append(char((value >> (8 * i)) & 0xFF));
}

// Three 32-bit values, lowest byte first, 12 bytes in all. Event records and log headers both
// begin with it.
QByteArray timeStamp(quint32 seconds)
{
    QByteArray t;
    put32(&t, seconds);
    put32(&t, 0);
    put32(&t, 500);
    return t;
}

// 24 bytes: the time stamp and three more 32-bit values. An object must be a multiple of this size
// to decode.
QByteArray eventRecord(quint32 id, quint32 function)
{
    QByteArray r = timeStamp(1000 + id);
    put32(&r, id);
    put32(&r, 1);
    put32(&r, function);
    return r;
}

// 32 bytes, followed in the log by a value whose length depends on type: 4 bytes for 7, 8 for 17,
// a length byte plus text for 95 and none for 9.
QByteArray logHeader(int index, int type)
{
    QByteArray h = timeStamp(2000);
    put32(&h, 3);     // interface id
    put32(&h, 4);     // access level
    put32(&h, index); // parameter
    put32(&h, 1);     // subindex
    put32(&h, type);
    return h;
}

TEST(AsipHistories, EventHistoryRecordsInFileOrder)
{
    ScriptedAsipMaster master;
    master.objects["Histo.Event"] = eventRecord(0x10004, 3) + eventRecord(0x10005, 3);
    CComEventList events;
    EXPECT_EQ(master.readEventHistory(&events), kHistoriesOk);
    ASSERT_EQ(events.count(), 2);
    EXPECT_EQ(events.getEvent(0).getEventId(), 0x10004u);
    EXPECT_EQ(events.getEvent(1).getEventId(), 0x10005u);
    // The list is not cleared.
    EXPECT_EQ(master.readEventHistory(&events), kHistoriesOk);
    EXPECT_EQ(events.count(), 4);
    // The local file was a temporary one and is gone.
    for (const QString& path : master.localPaths) {
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
        // The temporary file must not have been made in the working directory either, not even for
        // a short time.
        EXPECT_NE(QFileInfo(path).absolutePath(), QDir::currentPath());
    }
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("Histo.Event")));

    // 24 + 26 = 50 bytes, which is two records and 2 bytes over, so the size check refuses the
    // object.
    master.objects["Histo.Event"] = eventRecord(1, 1) + QByteArray(26, '\0');
    EXPECT_EQ(master.readEventHistory(&events), TOOL_ERROR_ETHERNET_FILE_SIZE_NOT_FIT_MESSAGE);
    master.objects["Histo.Event"] = QByteArray();
    CComEventList none;
    EXPECT_EQ(master.readEventHistory(&none), kHistoriesOk);
    EXPECT_EQ(none.count(), 0);
    // An object that arrives with no bytes is a success with no events, as above; a device that
    // refuses it as empty passes its code on.
    master.refusedObjects["Histo.Event"] = TOOL_ERROR_PARAM_VALUE_EMPTY_FILE;
    EXPECT_EQ(master.readEventHistory(&none), TOOL_ERROR_PARAM_VALUE_EMPTY_FILE);
    EXPECT_EQ(master.readEventHistory(nullptr), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
}

TEST(AsipHistories, MessageHistoryKindsNameTheirObject)
{
    const struct {
        int kind;
        const char* name;
    } rows[] = {{1, "Histo.Warn"}, {2, "Histo.Alarm"}, {3, "Histo.Info"}, {4, "Histo.Ind"}, {0, "Histo.Ind"}};
    for (const auto& row : rows) {
        ScriptedAsipMaster master;
        // The object exists only under the expected name, so a wrong choice would find nothing to
        // read. Kind 0 shares its name with kind 4.
        master.objects[row.name] = eventRecord(12100042, 0);
        CComMessageList messages;
        EXPECT_EQ(master.readMessageHistory(row.kind, &messages), kHistoriesOk) << row.kind;
        EXPECT_EQ(master.downloads, QStringList({row.name}));
        EXPECT_EQ(messages.count(), 1);
    }
}

TEST(AsipHistories, CyclicLogValuesFollowTheirHeader)
{
    QByteArray log;
    log += logHeader(573, 7);
    put32(&log, 4711);
    log += logHeader(600, 17);
    log += QByteArray::fromHex("000000000000f03f"); // 1.0
    log += logHeader(601, 95);
    log += QByteArray::fromHex("034b4d39"); // "KM9" with its length byte
    log += logHeader(602, 9);               // no value bytes
    // Repeats the first parameter at the end as a check on alignment: had a value before it been
    // given the wrong length, this header would be read from the wrong place.
    log += logHeader(573, 7);
    put32(&log, 5);
    ScriptedAsipMaster master;
    master.objects["Log.CyclicParam"] = log;
    CComLoggedParameterList entries;
    ASSERT_EQ(master.readCyclicParamLog(&entries), kHistoriesOk);
    ASSERT_EQ(entries.count(), 5);
    EXPECT_EQ(entries.getLoggedParameter(0).getParamVal().getValue().toUint32(), 4711u);
    EXPECT_EQ(entries.getLoggedParameter(0).getParamVal().getId(), 573);
    EXPECT_DOUBLE_EQ(entries.getLoggedParameter(1).getParamVal().getValue().toFloat64(), 1.0);
    bool ok = false;
    const CComVector text = entries.getLoggedParameter(2).getParamVal().getValue().toVector(&ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(text.bytes), text.length), QByteArray("KM9"));
    EXPECT_FALSE(comIsSuccess(entries.getLoggedParameter(3).getParamVal().getErrorCode())) << "no value: marked";
    EXPECT_EQ(entries.getLoggedParameter(4).getParamVal().getValue().toUint32(), 5u)
        << "read in step after a string and a value without size";

    // A last record cut short: the complete ones stay, then 4368.
    master.objects["Log.CyclicParam"] = logHeader(573, 7) + QByteArray::fromHex("01000000") + logHeader(1, 7).left(20);
    // The object holds one whole record of 32 + 4 bytes and then 20 of the 32 bytes of a second
    // header.
    CComLoggedParameterList cut;
    EXPECT_EQ(master.readCyclicParamLog(&cut), TOOL_ERROR_PROTOCOL_INVALID_LENGTH_MESSAGE_OBJECT);
    EXPECT_EQ(cut.count(), 1);
}

TEST(AsipHistories, TheWaitEndsWithItsThreadAndHasALimit)
{
    ScriptedAsipMaster stopped;
    stopped.transferStops = true;
    CComEventList events;
    EXPECT_EQ(stopped.readEventHistory(&events), TOOL_ERROR_FILE_TRANSFER_NOT_ACTIVE);

    ScriptedAsipMaster failed;
    // Same stop as before, but now the transfer has a code of its own, and that wins over the
    // general not-active code.
    failed.transferStops = true;
    failed.transferStatus = TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT;
    EXPECT_EQ(failed.readEventHistory(&events), TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);

    ScriptedAsipMaster ended;
    ended.transferStatus = TOOL_ERROR_PARAM_VALUE_TRANSFER_FINALIZE_ERROR;
    EXPECT_EQ(ended.readEventHistory(&events), TOOL_ERROR_PARAM_VALUE_TRANSFER_FINALIZE_ERROR);

    ScriptedAsipMaster hanging;
    hanging.transferHangs = true;
    hanging.setTransferWait(1, 50);
    EXPECT_EQ(hanging.readEventHistory(&events), TOOL_ERROR_ETHERNET_CONNECTION_TIMEOUT);
    // Giving up on the wait also aborts the transfer, so it is not left running behind the
    // caller's back.
    EXPECT_EQ(hanging.aborts, 1);
    EXPECT_EQ(events.count(), 0);
}

} // namespace
