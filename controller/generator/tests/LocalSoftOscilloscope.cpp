// The local soft oscilloscope on the real parameter manager (generator
// dictionary), error handler and logging manager, on the framework's test
// clock: arming, sampling, triggers and stops through the log command, the
// dataset file byte for byte against a file built here from the layout,
// the refusals and reports of bad input, and the record builder against
// lost samples, types of every size and planted links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "GeneratorCanLine.h"
#include "adapter/OHardware.h"
#include "base/CDataType.h"
#include "base/ErrorNumbers.h"
#include "framework/Framework.h"
#include "generator/CQR77LoggingCtrl.h"
#include "generator/CQR77SoftOsziLocal.h"
#include "generator/CQR77SoftOsziRemote.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/OQR77Package.h"
#include "generator/QR77SpiDefs.h"
#include "generator/SoftOsziDataset.h"
#include "interfaces/CAccessCodeCalculator.h"
#include "interfaces/CInterfaceManager.h"
#include "interfaces/OInterfacesPackage.h"
#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "model/CParameter.h"
#include "model/CParameterManager.h"
#include "sim/SimBoard.h"
#include "system/logging/CCircularBuffer.h"
#include "system/logging/CCyclicParameterHistory.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CErrorHistory.h"
#include "system/logging/CEventHistory.h"
#include "system/logging/CLoggingManager.h"
#include "system/logging/CParameterHistory.h"
#include "system/logging/CParameterLogItem.h"
#include "system/logging/HistoryDefs.h"
#include "system/services/OSystemServicesPackage.h"
#include "testsupport/services/ManagerTeardown.h"
#include "update/OUpdatePackage.h"
#include "testsupport/TestBoardRoot.h"

namespace fs = std::filesystem;

namespace {

// Channels of the main road: three plain parameters of three sizes.
constexpr std::uint16_t kU16 = 5100;  // UNSIGNED16
constexpr std::uint16_t kU32 = 26;    // UNSIGNED32
constexpr std::uint16_t kU8 = 30;     // UNSIGNED8
// Its host value is a length byte followed by the characters, while a record keeps it as a fixed
// block of 248 bytes with the length in the last one. The golden file test depends on both forms.
constexpr std::uint16_t kText = 6;    // VECTOR
constexpr std::uint16_t kTime = 337;  // TIME96: a record cannot hold it
// An error of the definition table that the trigger tests report.
constexpr std::uint32_t kTriggeringError = kErrorModuleCountMismatch;

// Only the number, value and source of a report are kept; the error class is dropped. For a
// software fault the tests read the source as the place in the code that reported it.
struct Report {
    std::uint32_t number;
    std::uint32_t value;
    std::uint32_t source;
};

// Guards gOsziReports between the report callback and the test body. Let the framework settle
// before taking it, not while holding it: a callback blocked on the lock could keep the framework
// from becoming idle until the wait runs out.
std::mutex gReportsLock;
std::vector<Report> gOsziReports;

// The first argument is the context given at registration and is ignored, because the reports go
// to a global. SetUp must therefore empty that global, or a test would see the reports of the one
// before it.
void collectReport(void*, ErrorClass, std::uint32_t number, std::uint32_t value, std::uint32_t source) {
    std::lock_guard<std::mutex> lock(gReportsLock);
    gOsziReports.push_back(Report{number, value, source});
}

// The expected file, written from the layout on its own.
struct ExpectedFile {
    // Grows only at the end, so the order of the calls is the layout of the file. The tests
    // compare this vector as a whole with the bytes read back.
    std::vector<std::uint8_t> bytes;
    void u8(unsigned v) { bytes.push_back(static_cast<std::uint8_t>(v)); }
    // Most significant byte first, whatever the host's order: 0x1234 becomes 0x12, 0x34. The wider
    // writers are built on this one and so keep the same order.
    void u16(unsigned v) {
        u8(v >> 8 & 0xFF);
        u8(v & 0xFF);
    }
    void u32(std::uint32_t v) {
        u16(v >> 16);
        u16(v & 0xFFFF);
    }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v >> 32));
        u32(static_cast<std::uint32_t>(v));
    }
    // periodNs: the cyclic set's period the writer knew (0 none)
    void header(unsigned channels, unsigned recordLength, std::uint32_t records, std::uint32_t periodNs = 0) {
        // The header takes 27 bytes: three single bytes, four 32-bit words of which only the third
        // is filled (the period), then the channel count at offset 19, the record length at 21 and
        // the record count at 23. Tests that read the file by offset rely on these positions.
        u8(1);
        u8(1);
        u8(1);
        u32(0);
        u32(0);
        u32(periodNs);
        u32(0);
        u16(channels);
        u16(recordLength);
        u32(records);
    }
    // One entry takes 4 bytes, so a file with three channels has its first record at 27 + 3 * 4 =
    // 39.
    void entry(unsigned index, unsigned subindex, unsigned type) {
        u16(index);
        u8(subindex);
        u8(type);
    }
    // A stamp takes 12 bytes and opens a record. The cast keeps the two's complement bits of a
    // time before the epoch, so -2 seconds is written as seven bytes 0xFF and a last byte 0xFE.
    void stamp(std::int64_t seconds, std::uint32_t micro) {
        u64(static_cast<std::uint64_t>(seconds));
        u32(micro);
    }
};

// A history item as the logging manager hands it out.
CParameterLogItem* item(std::uint16_t index, std::uint8_t subindex, int type, const void* value, std::size_t size,
                        std::int64_t seconds, std::uint32_t micro) {
    // The test does not destroy the item itself: writeDirect puts it into the object's list and
    // then has that list deleted. The size must not exceed the item's value array, since it is
    // copied unchecked.
    CParameterLogItem* it = CParameterLogItem_Create(nullptr);
    it->recordType = STRUCT_PARAM_LOG;
    it->index = index;
    it->subindex = subindex;
    it->dataType = static_cast<std::uint32_t>(type);
    it->valueDataType = static_cast<std::uint32_t>(type);
    it->seconds = seconds;
    it->microseconds = micro;
    // Zeroes the whole value first, so that a value shorter than the array leaves no random bytes
    // behind it that could reach the file.
    std::memset(it->value, 0, sizeof it->value);
    std::memcpy(it->value, value, size);
    return it;
}

}  // namespace

// Tests take one of two roads. With start() the object runs its behaviour and is driven by log
// commands, the parameter manager and the test clock; with writeDirect() its file steps are called
// one by one on a list of made-up items, which allows sequences that real sampling would not
// deliver on demand.
class LocalSoftOscilloscope : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = testMakeTempFolder("km09-oszi");
        ASSERT_FALSE(root_.empty());
        // The board root is moved to the temporary folder before any package starts, so that board
        // paths resolved later, among them the dataset path, end up inside it. TearDown removes
        // the folder as a whole.
        ASSERT_EQ(0, simBoardSetRoot(root_));
        frameworkInit();
        frameworkUseTestClock(1);
        OQR77Package_init();
        OSystemServicesPackage_init();
        OSystemServicesPackage_installModelServices();
        line_ = std::make_unique<GeneratorCanLine>();
        ASSERT_TRUE(line_->hosted()) << line_->error();
        OUpdatePackage_init();
        OInterfacesPackage_init();
        pm = CParameterManager_getInstance();
        ASSERT_NE(nullptr, pm);
        eh = CErrorHandler_getInstance();
        ASSERT_NE(nullptr, eh);
        lm = CLoggingManager_getInstance();
        ASSERT_NE(nullptr, lm);
        {
            std::lock_guard<std::mutex> lock(gReportsLock);
            // The vector is global and outlives a test, so it is emptied before the callback is
            // registered.
            gOsziReports.clear();
        }
        ASSERT_EQ(0, CErrorHandler_addErrorReportCallback(eh, this, collectReport));
        settle();
    }

    void TearDown() override {
        settle();
        // The oscilloscope goes before the managers it works with. A test that destroys it itself
        // must set osc back to null, or it would be destroyed twice here.
        if (osc != nullptr) {
            CQR77SoftOsziLocal_Destroy(osc);
            osc = nullptr;
        }
        settle();
        CErrorHandler_Destroy(eh);
        testDestroyLoggingManager(lm);
        // made on demand by the parameter writes
        CInterfaceManager_Destroy(static_cast<CInterfaceManager*>(packageSingletonGet(eSlotInterfaceManager)));
        // Work started by the destructions above may still be under way; it has to finish before
        // the objects it could use are destroyed below.
        frameworkWaitAllIdle(5000);
        CAccessCodeCalculator_Destroy(
            static_cast<CAccessCodeCalculator*>(packageSingletonGet(eSlotAccessCodeCalculator)));
        testDestroyParameterManager(pm);
        OHardware_destroyAdapter();
        line_.reset();
        OSystemServicesPackage_init();
        OQR77Package_init();
        frameworkUseTestClock(0);
        std::error_code ignored;
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not turn a passed test into a failed one.
        fs::remove_all(root_, ignored);
    }

    // Parameter writes and clock steps are worked off by the framework outside the test body, so a
    // state or a file may be looked at only after this wait. It hands back no result: a wait that
    // runs out shows only in the checks that follow.
    static void settle() { frameworkWaitAllIdle(10000); }
    // The wait comes after the step, so the work that became due through it is done before the
    // caller looks at its effects.
    static void advance(long ms) {
        frameworkTestClockAdvance(ms);
        settle();
    }

    // Leaves the object in Idle with its observers in place. An ASSERT that fails in a helper like
    // this one leaves only the helper; the test body itself goes on.
    void start() {
        osc = CQR77SoftOsziLocal_Create();
        ASSERT_NE(nullptr, osc);
        ASSERT_EQ(1, CQR77SoftOsziLocal_startBehavior(osc));
        settle();
        ASSERT_EQ(1, CQR77SoftOsziLocal_isIn(osc, eSoftOsziIdle));
    }

    // The size passed on is that of T, so T has to match the type of the parameter. That is why
    // callers name it: set(index, 1, 5) would send a four-byte int to a one-byte parameter. It
    // does not settle, which lets a test queue two writes back to back.
    template <typename T>
    int set(std::uint16_t index, std::uint8_t subindex, T value) {
        return CParameterManager_setValue(pm, index, subindex, &value, sizeof value);
    }
    // Reads subindex 1. A failed read marks the test as failed but does not end it, and the value
    // handed back is then normally the zero it was initialised with.
    template <typename T>
    T get(std::uint16_t index) {
        T value{};
        EXPECT_EQ(0, CParameterManager_getValue(pm, index, 1, &value, sizeof value));
        return value;
    }
    void command(std::int32_t c) {
        ASSERT_EQ(0, set(kParamLogCommand, 1, c));
        settle();
    }
    // Slots are numbered from 1 in the order of the list, and that order is also the order of the
    // values in a record. Slots beyond the list keep what they held, so a test that goes from two
    // channels to one must clear the second slot first.
    void channels(const std::vector<std::uint16_t>& indexes) {
        for (std::size_t k = 0; k < indexes.size(); ++k) {
            ASSERT_EQ(0, set<std::uint16_t>(kParamLogSetIds, static_cast<std::uint8_t>(k + 1), indexes[k]));
            ASSERT_EQ(0, set<std::uint8_t>(kParamLogSetSubIds, static_cast<std::uint8_t>(k + 1), 1));
        }
    }
    std::string datasetPath() const { return simBoardPath(kSoftOsziLocalPath); }
    bool datasetExists() const {
        struct stat st{};
        // lstat does not follow links, so a symbolic link at the path counts as an existing
        // dataset even when its target is gone.
        return ::lstat(datasetPath().c_str(), &st) == 0;
    }
    // A missing file and an empty one both give an empty vector. To show that an armed but
    // unwritten file is there, check datasetExists() as well.
    std::vector<std::uint8_t> dataset() const {
        std::ifstream in(datasetPath(), std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Hands out a copy, so that the caller can go through it without holding the lock while the
    // callback adds further reports.
    std::vector<Report> softwareFaults() {
        settle();
        std::lock_guard<std::mutex> lock(gReportsLock);
        std::vector<Report> out;
        for (const Report& r : gOsziReports) {
            if (r.number == kErrorSoftwareFault) {
                out.push_back(r);
            }
        }
        return out;
    }
    bool reported(std::uint32_t place) {
        for (const Report& r : softwareFaults()) {
            if (r.source == place && r.value == 1) {
                return true;
            }
        }
        return false;
    }
    // Settles first, so that late reports of the step before are dropped too and cannot be taken
    // for reports of the next one.
    void clearReports() {
        settle();
        std::lock_guard<std::mutex> lock(gReportsLock);
        gOsziReports.clear();
    }

    // One sampling period: the values, then the clock on by the cycle time.
    void samplePeriod(std::uint32_t n, std::uint32_t cycleMs) {
        // The values are set before the clock moves, so the sample taken in this step finds them.
        // They all carry n, which makes a sample traceable: n = 4 gives 1004, 0x01020304 and 4.
        ASSERT_EQ(0, set<std::uint16_t>(kU16, 1, static_cast<std::uint16_t>(1000 + n)));
        ASSERT_EQ(0, set<std::uint32_t>(kU32, 1, 0x01020300u + n));
        ASSERT_EQ(0, set<std::uint8_t>(kU8, 1, static_cast<std::uint8_t>(n)));
        advance(cycleMs);
    }

    // The set's samples in the cyclic history, oldest first.
    std::vector<CParameterLogItem> history() {
        std::vector<CParameterLogItem> out;
        // The list comes newest first and belongs to the caller. Inserting at the front turns the
        // order round, each item is destroyed once copied, and the emptied list is destroyed at
        // the end. No list at all counts as no samples.
        RiCList* list = CLoggingManager_getLogItems(lm, eCyclicParameterLogger, eCyclicHistorySetMembers);
        if (list == nullptr) {
            return out;
        }
        while (void* head = frameworkListRemoveHead(list)) {
            auto* it = static_cast<CParameterLogItem*>(head);
            out.insert(out.begin(), *it);
            CParameterLogItem_Destroy(it);
        }
        frameworkListDestroy(list);
        return out;
    }

    // The file expected for complete periods of the three main channels.
    static std::vector<std::uint8_t> expectedMainFile(const std::vector<CParameterLogItem>& items,
                                                      std::uint32_t periodNs) {
        ExpectedFile f;
        std::vector<std::vector<std::uint8_t>> records;
        // Looks for complete groups of the three channels. Where the three items do not match, the
        // window moves on by one; where they do, by three. With U32, U8, U16, U32, U8 the first
        // two are passed over and one record starts at the third. Adding 2 to i, not taking 2 from
        // the size, keeps the test right for lists of fewer than three items.
        for (std::size_t i = 0; i + 2 < items.size(); ++i) {
            if (items[i].index != kU16 || items[i + 1].index != kU32 || items[i + 2].index != kU8) {
                continue;
            }
            ExpectedFile r;
            // A record has a single stamp, that of its first channel; the times of the two other
            // samples are not used.
            r.stamp(items[i].seconds, items[i].microseconds);
            std::uint16_t a;
            std::uint32_t b;
            // The value is an array of bytes in host order, so it is copied into a number first;
            // the writer then puts the number out most significant byte first.
            std::memcpy(&a, items[i].value, 2);
            std::memcpy(&b, items[i + 1].value, 4);
            r.u16(a);
            r.u32(b);
            r.u8(items[i + 2].value[0]);
            records.push_back(r.bytes);
            i += 2;
        }
        // The header holds the number of records, so they are gathered before it is written. The
        // length is 12 bytes of stamp and 2 + 4 + 1 of values, 19 in all.
        f.header(3, 12 + 2 + 4 + 1, static_cast<std::uint32_t>(records.size()), periodNs);
        f.entry(kU16, 1, UINT16);
        f.entry(kU32, 1, UINT32);
        f.entry(kU8, 1, UINT8);
        for (const auto& r : records) {
            f.bytes.insert(f.bytes.end(), r.begin(), r.end());
        }
        return f.bytes;
    }

    // Arms the object with channels written to the file and a list of items
    // as the history would hand it out (newest first), without its thread.
    void writeDirect(const std::vector<CParameterLogItem*>& oldestFirst) {
        // The order matters: the channels must be known before the header can describe them, and
        // the header precedes the records. The file is closed before a test reads it. A test that
        // calls this more than once must destroy the object in between, since the pointer is
        // overwritten here.
        osc = CQR77SoftOsziLocal_Create();
        ASSERT_NE(nullptr, osc);
        ASSERT_EQ(1, CQR77SoftOsziLocal_readChannels(osc));
        ASSERT_EQ(1, CQR77SoftOsziLocal_createFile(osc));
        ASSERT_EQ(1, CQR77SoftOsziLocal_writeHeader(osc));
        osc->itemList = frameworkListCreate();
        for (CParameterLogItem* it : oldestFirst) {
            // Adding at the head makes the last item given, the newest one, the first in the list,
            // as the logging manager delivers it.
            frameworkListAddHead(osc->itemList, it);
        }
        ASSERT_EQ(1, CQR77SoftOsziLocal_writeRecords(osc));
        ASSERT_EQ(1, CQR77SoftOsziLocal_deleteList(osc));
        ASSERT_EQ(1, CQR77SoftOsziLocal_closeFile(osc));
    }

    std::string root_;
    std::unique_ptr<GeneratorCanLine> line_;
    CParameterManager* pm = nullptr;
    CErrorHandler* eh = nullptr;
    CLoggingManager* lm = nullptr;
    // Owned by the test. TearDown destroys it unless it is null; objects that a test creates
    // beside it have to be destroyed by that test.
    CQR77SoftOsziLocal* osc = nullptr;
};

TEST_F(LocalSoftOscilloscope, GoldenFileFromAFixedSampleSequence) {
    channels({kU16, kU32, kU8, kText});
    // four periods; the first starts with a stray tail of an older period
    std::vector<CParameterLogItem*> items;
    const std::uint8_t tail = 0x7F;
    // This sample belongs to the third slot but has no first and second before it, so it must not
    // open a record: the file is expected to hold four records, not five.
    items.push_back(item(kU8, 1, UINT8, &tail, 1, 99, 1));
    const char* texts[] = {"", "a", "RF on", "x"};
    for (std::uint32_t n = 0; n < 4; ++n) {
        const std::uint16_t a = static_cast<std::uint16_t>(0xA100 + n);
        const std::uint32_t b = 0xB2C3D400u + n;
        const std::uint8_t c = static_cast<std::uint8_t>(0xE0 + n);
        std::uint8_t text[kVectorSize] = {};
        // The host form of the text: for "RF on" the first byte is 5 and the characters follow.
        // The item is then given 6 bytes, the length byte included.
        text[0] = static_cast<std::uint8_t>(std::strlen(texts[n]));
        std::memcpy(text + 1, texts[n], text[0]);
        // Even periods get -2 and odd ones 1699999998, so times before and after the epoch both
        // pass through the writer.
        const std::int64_t seconds = -2 + 1700000000LL * (n % 2);  // a negative one as well
        // The four samples of a period differ in their microseconds. Only the first one's value,
        // 999999 - n, is expected in the file, which shows that the stamp comes from the first
        // channel.
        items.push_back(item(kU16, 1, UINT16, &a, 2, seconds, 999999 - n));
        items.push_back(item(kU32, 1, UINT32, &b, 4, seconds, 1000 + n));
        items.push_back(item(kU8, 1, UINT8, &c, 1, seconds, 2000 + n));
        items.push_back(item(kText, 1, VECTOR, text, text[0] + 1u, seconds, 3000 + n));
    }
    writeDirect(items);

    ExpectedFile f;
    // 19 bytes for the stamp and the three numbers, and 248 for the text, give records of 267
    // bytes.
    const unsigned length = 12 + 2 + 4 + 1 + 248;
    f.header(4, length, 4);
    f.entry(kU16, 1, UINT16);
    f.entry(kU32, 1, UINT32);
    f.entry(kU8, 1, UINT8);
    f.entry(kText, 1, VECTOR);
    for (std::uint32_t n = 0; n < 4; ++n) {
        f.stamp(-2 + 1700000000LL * (n % 2), 999999 - n);
        f.u16(0xA100 + n);
        f.u32(0xB2C3D400u + n);
        f.u8(0xE0 + n);
        std::vector<std::uint8_t> text(248, 0);
        std::memcpy(text.data(), texts[n], std::strlen(texts[n]));
        // In the file the characters come first, padded with zeros, and the length stands in the
        // last byte of the block. "RF on" therefore gives five characters, 242 zeros and a 5.
        text[247] = static_cast<std::uint8_t>(std::strlen(texts[n]));
        f.bytes.insert(f.bytes.end(), text.begin(), text.end());
    }
    // 27 bytes of header, 16 of entries and 4 * 267 of records: 1111 bytes. The size is checked
    // apart from the content, so that a slip in the expected file itself is noticed.
    EXPECT_EQ(27u + 4 * 4 + length * 4, f.bytes.size());
    EXPECT_EQ(f.bytes, dataset());
}

TEST_F(LocalSoftOscilloscope, EveryNumberTypeIsWrittenAtItsSizeMostSignificantByteFirst) {
    // channels of the number types the dictionary has besides the main ones
    struct Case {
        std::uint16_t index;
        int type;
        // hostValue is the value as it lies in memory on a little-endian host, stored the bytes
        // expected in the file: 0x1234 is {0x34, 0x12} here and {0x12, 0x34} there.
        std::vector<std::uint8_t> hostValue;
        std::vector<std::uint8_t> stored;
    };
    const float real = 1.5f;  // 0x3FC00000
    std::vector<std::uint8_t> realBytes(4);
    std::memcpy(realBytes.data(), &real, 4);
    const std::int32_t negative = -2;
    std::vector<std::uint8_t> negativeBytes(4);
    std::memcpy(negativeBytes.data(), &negative, 4);
    const Case cases[] = {
        {396, SINT32, negativeBytes, {0xFF, 0xFF, 0xFF, 0xFE}},
        {kU16, UINT16, {0x34, 0x12}, {0x12, 0x34}},
    };
    std::vector<std::uint16_t> indexes;
    for (const Case& c : cases) {
        // The types in the table must be those of the dictionary. If a parameter changes its type
        // there, the test stops here and not at a puzzling difference in the bytes.
        ASSERT_EQ(c.type, CParameterManager_getDataType(pm, c.index)) << c.index;
        indexes.push_back(c.index);
    }
    channels(indexes);
    std::vector<CParameterLogItem*> items;
    for (const Case& c : cases) {
        items.push_back(item(c.index, 1, c.type, c.hostValue.data(), c.hostValue.size(), 5, 6));
    }
    writeDirect(items);
    const std::vector<std::uint8_t> file = dataset();
    // One record of two channels: 27 for the header, 8 for the entries, 12 for the stamp and 4 + 2
    // for the values make 53 bytes. The values are what remains after the first 47.
    ASSERT_EQ(27u + 8 + 12 + 4 + 2, file.size());
    const std::vector<std::uint8_t> values(file.begin() + 27 + 8 + 12, file.end());
    EXPECT_EQ((std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFE, 0x12, 0x34}), values);
    // and the store of a REAL32 from its host bytes
    std::uint8_t at[4] = {};
    // The store function is called directly here, without a channel or a file: 1.5 has to come out
    // as 3F C0 00 00 from its four host bytes.
    ASSERT_TRUE(softOsziStoreValue(at, FLOAT32, realBytes.data(), 4));
    EXPECT_EQ((std::vector<std::uint8_t>{0x3F, 0xC0, 0x00, 0x00}), std::vector<std::uint8_t>(at, at + 4));
}

TEST_F(LocalSoftOscilloscope, RecordsFollowTheChannelSlotsSoALostSampleDropsOnlyItsPeriod) {
    channels({kU16, kU32, kU8});
    struct Case {
        const char* what;
        // Counted from 0 for both parts: period 1 with its second channel is 1 * 3 + 1 = 4, and
        // the last channel of the newest period is 3 * 3 + 2 = 11.
        std::vector<int> lost;  // (period * 3 + channel) of samples missing
        std::vector<int> periodsWritten;
    };
    const Case cases[] = {
        {"none lost", {}, {0, 1, 2, 3}},
        {"channel 2 of period 1", {1 * 3 + 1}, {0, 2, 3}},
        {"channel 1 of period 2", {2 * 3 + 0}, {0, 1, 3}},
        {"last channel of the newest period", {3 * 3 + 2}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CParameterLogItem*> items;
        for (int p = 0; p < 4; ++p) {
            const std::uint16_t a = static_cast<std::uint16_t>(100 + p);
            const std::uint32_t b = 200u + p;
            const std::uint8_t u = static_cast<std::uint8_t>(30 + p);
            const void* values[] = {&a, &b, &u};
            const std::uint16_t idx[] = {kU16, kU32, kU8};
            const int types[] = {UINT16, UINT32, UINT8};
            const std::size_t sizes[] = {2, 4, 1};
            for (int k = 0; k < 3; ++k) {
                if (std::find(c.lost.begin(), c.lost.end(), p * 3 + k) == c.lost.end()) {
                    // A lost sample is left out and not replaced, so the items after it move up by
                    // one. A writer that merely cut the list into threes would mix two periods;
                    // the expected files demand that the periods after the gap stay whole.
                    items.push_back(item(idx[k], 1, types[k], values[k], sizes[k], 10 + p, 0));
                }
            }
        }
        writeDirect(items);
        ExpectedFile f;
        // The count in the header is that of the records written, so one lost sample gives 3 and
        // not 4.
        f.header(3, 19, static_cast<std::uint32_t>(c.periodsWritten.size()));
        f.entry(kU16, 1, UINT16);
        f.entry(kU32, 1, UINT32);
        f.entry(kU8, 1, UINT8);
        for (int p : c.periodsWritten) {
            f.stamp(10 + p, 0);
            f.u16(100 + p);
            f.u32(200 + p);
            f.u8(30 + p);
        }
        EXPECT_EQ(f.bytes, dataset());
        EXPECT_EQ(c.periodsWritten.size(), osc->recordsWritten);
        // writeDirect creates a new object for the next case; the pointer is cleared so that
        // TearDown does not destroy the last one again.
        CQR77SoftOsziLocal_Destroy(osc);
        osc = nullptr;
    }
}

TEST_F(LocalSoftOscilloscope, LogCommandsRecordTriggerAndStopWithTheRealLoggingManager) {
    start();
    channels({kU16, kU32, kU8});
    ASSERT_EQ(0, set<std::uint32_t>(kParamLogCycleTimeLocal, 1, 200));
    EXPECT_EQ(200u, get<std::uint32_t>(kParamLogSetCycleTime)) << "5132 goes to 562 at once";

    // The second run shows that a stop leaves the object ready to be armed anew. Its values are
    // shifted by 100, so samples left over from the first run could not pass for its own.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "second run");
        command(eLogCommandStart);
        ASSERT_EQ(1, CQR77SoftOsziLocal_isIn(osc, eSoftOsziRecording));
        EXPECT_EQ(1, CQR77SoftOsziLocal_isBusy(osc));
        ASSERT_TRUE(datasetExists()) << "armed: an empty file";
        EXPECT_TRUE(dataset().empty());
        for (std::uint32_t n = 0; n < 5; ++n) {
            samplePeriod(100 * static_cast<std::uint32_t>(run) + n, 200);
        }
        // Taken after the last clock step and before the trigger, so that the expected file is
        // built from the same samples the writer will find. At least 12 items are four periods of
        // three channels.
        const std::vector<CParameterLogItem> items = history();
        ASSERT_GE(items.size(), 12u);
        command(eLogCommandTrigger);
        ASSERT_EQ(1, CQR77SoftOsziLocal_isIn(osc, eSoftOsziDatasetReady));
        EXPECT_EQ(1, CQR77SoftOsziLocal_isBusy(osc));
        EXPECT_EQ(2, get<std::uint8_t>(kParamLogDatasetReadyLocal));
        EXPECT_EQ(0, get<std::uint8_t>(kParamLogTriggeredEventLocal)) << "only the error-state trigger sets it";
        EXPECT_EQ(0u, get<std::uint32_t>(kParamLogSetCycleTime)) << "the trigger stops the sampling";
        const std::vector<std::uint8_t> file = dataset();
        // 200 ms are 200000000 ns, which fits the 32-bit period word of the header.
        EXPECT_EQ(expectedMainFile(items, 200 * 1000000u), file) << "the period of 200 ms in its header";
        ASSERT_GE(file.size(), 27u);
        // The counts are read back from the file at offsets 19, 21 and 23 and must explain its
        // size, independently of the comparison above.
        const std::uint32_t n = file[19] << 8 | file[20];
        const std::uint32_t length = file[21] << 8 | file[22];
        const std::uint32_t records = static_cast<std::uint32_t>(file[23] << 24 | file[24] << 16 | file[25] << 8 | file[26]);
        EXPECT_EQ(27 + 4 * n + length * records, file.size());
        EXPECT_GE(records, 4u);
        // the values of the last record are those of the newest period
        const std::size_t last = file.size() - length;
        // The first value of a record follows its 12 bytes of stamp. In the second run the newest
        // period has n = 104, so 1104 is expected here.
        EXPECT_EQ(1000u + 100 * run + 4, static_cast<unsigned>(file[last + 12] << 8 | file[last + 13]));

        command(eLogCommandTrigger);  // ignored in DatasetReady
        EXPECT_EQ(1, CQR77SoftOsziLocal_isIn(osc, eSoftOsziDatasetReady));
        command(eLogCommandStop);
        EXPECT_EQ(1, CQR77SoftOsziLocal_isIn(osc, eSoftOsziIdle));
        EXPECT_EQ(0, CQR77SoftOsziLocal_isBusy(osc));
        EXPECT_FALSE(datasetExists()) << "stop removes the file";
        // the next run must announce its own dataset
        ASSERT_EQ(0, set<std::uint8_t>(kParamLogDatasetReadyLocal, 1, 0));
    }
    EXPECT_TRUE(softwareFaults().empty());
}

TEST_F(LocalSoftOscilloscope, ReArmingFromDatasetReadyStartsTheSamplingAgain) {
    start();
    channels({kU16, kU32, kU8});
    ASSERT_EQ(0, set<std::uint32_t>(kParamLogCycleTimeLocal, 1, 200));
    command(eLogCommandStart);
    for (std::uint32_t n = 0; n < 3; ++n) {
        samplePeriod(n, 200);
    }
    command(eLogCommandTrigger);
    ASSERT_EQ(1, CQR77SoftOsziLocal_isIn(osc, eSoftOsziDatasetReady));
    // No stop in between: a start in DatasetReady must by itself empty the file and set the
    // sampling period again, which the trigger had put to 0.
    command(eLogCommandStart);
    ASSERT_EQ(1, CQR77SoftOsziLocal_isIn(osc, eSoftOsziRecording));
    EXPECT_EQ(200u, get<std::uint32_t>(kParamLogSetCycleTime));
    EXPECT_TRUE(dataset().empty()) << "the old dataset is discarded";
    for (std::uint32_t n = 50; n < 53; ++n) {
        samplePeriod(n, 200);
    }
    command(eLogCommandTrigger);
    const std::vector<std::uint8_t> file = dataset();
    // More than header, three entries and one record, 58 bytes, so at least two records were
    // written after the second arming.
    ASSERT_GT(file.size(), 27u + 12 + 19);
    const std::size_t last = file.size() - 19;
    // The last period has n = 52, hence 1052; a record of the first arming could hold no more than
    // 1002.
    EXPECT_EQ(1052u, static_cast<unsigned>(file[last + 12] << 8 | file[last + 13])) << "fresh samples, not stale ones";
}

TEST_F(LocalSoftOscilloscope, ErrorStateAndRemoteTriggers) {
    start();
    channels({kU16, kU32, kU8});
    ASSERT_EQ(0, set<std::uint32_t>(kParamLogCycleTimeLocal, 1, 200));
    struct Case {
        const char* what;
        std::uint16_t selection;  // 5134; 0: the remote trigger through 5137
        ErrorClass errorClass;
        bool triggers;
    };
    const Case cases[] = {
        {"alarm selected, alarm", eTriggerOnAlarm, kErrorClassAlarm, true},
        {"warning selected, warning", eTriggerOnWarning, kErrorClassWarning, true},
        {"alarm selected, warning", eTriggerOnAlarm, kErrorClassWarning, false},
        {"remote oscilloscope", 0, kErrorClassWarning, true},
    };
    // Goes up from case to case, so that no report equals an earlier one in its value.
    std::uint32_t value = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both flags are cleared before the arming, so that a 2 read afterwards was written by
        // this case and not left over from the one before.
        ASSERT_EQ(0, set<std::uint8_t>(kParamLogTriggeredEventLocal, 1, 0));
        ASSERT_EQ(0, set<std::uint8_t>(kParamLogDatasetReadyLocal, 1, 0));
        command(eLogCommandStart);
        ASSERT_EQ(1, CQR77SoftOsziLocal_isIn(osc, eSoftOsziRecording));
        samplePeriod(1, 200);
        samplePeriod(2, 200);
        if (c.selection != 0) {
            CErrorHandler_resetErrors(eh);
            settle();
            ASSERT_EQ(NoActiveReport, CErrorHandler_getErrorState(eh)) << "the change must come from this report";
            // The selection is made while recording and before the report, because it is the
            // change of the error state that has to meet it.
            ASSERT_EQ(0, set<std::uint16_t>(kParamLogTriggerEventLocal, 1, c.selection));
            CErrorHandler_reportError(eh, c.errorClass, kTriggeringError, value, 0);
            settle();
        } else {
            ASSERT_EQ(0, set<std::uint8_t>(kParamLogTriggeredEventRemote, 1, kSoftOsziRemoteTriggered));
            settle();
        }
        ++value;
        if (c.triggers) {
            EXPECT_EQ(1, CQR77SoftOsziLocal_isIn(osc, eSoftOsziDatasetReady));
            EXPECT_EQ(2, get<std::uint8_t>(kParamLogDatasetReadyLocal));
            // An error-state trigger marks the event as well as the dataset; a trigger that came
            // from the remote side announces the dataset only, so the event flag stays 0.
            EXPECT_EQ(c.selection != 0 ? 2 : 0, get<std::uint8_t>(kParamLogTriggeredEventLocal));
        } else {
            EXPECT_EQ(1, CQR77SoftOsziLocal_isIn(osc, eSoftOsziRecording));
        }
        // Brings both kinds of case back to Idle, from DatasetReady as well as from Recording, so
        // that the next start arms from the same state.
        command(eLogCommandStop);
        ASSERT_EQ(1, CQR77SoftOsziLocal_isIn(osc, eSoftOsziIdle));
        CErrorHandler_resetErrors(eh);
        settle();
    }
}

TEST_F(LocalSoftOscilloscope, BadInputIsRefusedWithItsReport) {
    start();
    struct Case {
        const char* what;
        std::vector<std::uint16_t> channels;
        std::uint32_t cycleTime;
        bool samples;
        std::int32_t first;  // command in Idle before the arming (0: none)
        bool clearChannels;  // channels cleared after the samples, before the trigger
        SoftOsziLocalState afterArming;
        // The sources of the software faults the case must report. An empty list is a demand too:
        // the input is then turned down or accepted without any software fault.
        std::vector<std::uint32_t> places;
    };
    const Case cases[] = {
        {"cycle time 0", {kU16}, 0, false, 0, false, eSoftOsziIdle, {}},
        {"cycle time above its limit", {kU16}, 100001, false, 0, false, eSoftOsziIdle, {6}},
        {"a channel a record cannot hold", {kU16, kTime}, 200, false, 0, false, eSoftOsziIdle,
         {eSoftOsziPlaceChannelType}},
        {"no channel left at the trigger", {kU16}, 200, true, 0, true, eSoftOsziRecording, {}},
        {"no channel: not armed", {}, 200, true, 0, false, eSoftOsziIdle, {}},
        {"an empty history", {kU16}, 200, false, 0, false, eSoftOsziRecording, {}},
        {"trigger and stop in Idle", {kU16}, 200, true, eLogCommandTrigger, false, eSoftOsziRecording, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CErrorHandler_resetErrors(eh);
        // The cyclic history outlasts a case. Without this the case with an empty history would
        // find the samples of an earlier one.
        ASSERT_EQ(0, CLoggingManager_clearLogger(lm, eCyclicParameterLogger, eHistoryDrop));
        clearReports();
        // No case uses more than two channels, so clearing the first two slots removes what the
        // case before has left.
        for (std::uint8_t k = 1; k <= 2; ++k) {
            ASSERT_EQ(0, set<std::uint16_t>(kParamLogSetIds, k, 0));
            ASSERT_EQ(0, set<std::uint8_t>(kParamLogSetSubIds, k, 0));
        }
        channels(c.channels);
        const int written = set<std::uint32_t>(kParamLogCycleTimeLocal, 1, c.cycleTime);
        // The write itself succeeds even for a cycle time beyond the limit; the refusal shows as a
        // report and in the arming that does not take place.
        ASSERT_EQ(0, written);
        settle();
        if (c.first != 0) {
            command(c.first);
            command(eLogCommandStop);
            EXPECT_EQ(1, CQR77SoftOsziLocal_isIn(osc, eSoftOsziIdle));
        }
        command(eLogCommandStart);
        EXPECT_EQ(1, CQR77SoftOsziLocal_isIn(osc, c.afterArming));
        EXPECT_EQ(c.afterArming == eSoftOsziIdle ? 0 : 1, CQR77SoftOsziLocal_isBusy(osc));
        if (c.afterArming == eSoftOsziRecording) {
            if (c.samples) {
                advance(200);
                // Two periods of 200 ms give the armed object samples to write.
                advance(200);
            }
            if (c.clearChannels) {
                ASSERT_EQ(0, set<std::uint16_t>(kParamLogSetIds, 1, 0));
                // Lets the cleared channel take effect before the trigger; the object was armed
                // with one channel and now finds none.
                settle();
            }
            command(eLogCommandTrigger);
            if (!c.places.empty()) {
                EXPECT_EQ(1, CQR77SoftOsziLocal_isIn(osc, eSoftOsziIdle));
                EXPECT_FALSE(datasetExists()) << "a failed trigger removes the file";
            }
            command(eLogCommandStop);
        }
        for (std::uint32_t place : c.places) {
            EXPECT_TRUE(reported(place)) << "place " << place;
        }
        if (c.places.empty()) {
            EXPECT_TRUE(softwareFaults().empty());
        }
        ASSERT_EQ(1, CQR77SoftOsziLocal_isIn(osc, eSoftOsziIdle));
    }
    // an observer called for a parameter it does not observe
    clearReports();
    std::uint32_t any = 0;
    // Called directly, since the parameter manager would not call the observer for a parameter it
    // was not registered for. It must return 0 and report, not take the value for one of its own
    // parameters.
    EXPECT_EQ(0, CQR77SoftOsziLocal_callback_ParameterCatalog(osc, 5135, 1, &any, 7, 0));
    EXPECT_TRUE(reported(eSoftOsziPlaceUnknownObserver));
}

TEST_F(LocalSoftOscilloscope, AStopWhileWritingClosesAndRemovesTheFile) {
    start();
    channels({kU16, kU32, kU8});
    ASSERT_EQ(0, set<std::uint32_t>(kParamLogCycleTimeLocal, 1, 200));
    command(eLogCommandStart);
    samplePeriod(1, 200);
    samplePeriod(2, 200);
    // trigger and stop queued back to back: the stop finds Writing
    ASSERT_EQ(0, set<std::int32_t>(kParamLogCommand, 1, eLogCommandTrigger));
    // No settle between the two writes: command() would wait until the dataset is ready, and the
    // stop would then meet another state.
    ASSERT_EQ(0, set<std::int32_t>(kParamLogCommand, 1, eLogCommandStop));
    settle();
    EXPECT_EQ(1, CQR77SoftOsziLocal_isIn(osc, eSoftOsziIdle));
    EXPECT_EQ(0, CQR77SoftOsziLocal_isBusy(osc));
    EXPECT_FALSE(datasetExists());
    EXPECT_EQ(-1, osc->fd) << "no descriptor stays open";
    EXPECT_EQ(0, get<std::uint8_t>(kParamLogDatasetReadyLocal)) << "not announced";
    EXPECT_EQ(0u, get<std::uint32_t>(kParamLogSetCycleTime));
}

TEST_F(LocalSoftOscilloscope, APlantedLinkIsNeitherFollowedNorWrittenThrough) {
    start();
    channels({kU16, kU32, kU8});
    ASSERT_EQ(0, set<std::uint32_t>(kParamLogCycleTimeLocal, 1, 200));
    const std::string victim = simBoardPath("/tmp/victim");
    {
        std::ofstream out(victim);
        out << "keep";
    }
    // The link takes the place of the dataset before the arming, so creating the file is the step
    // that must refuse it.
    ASSERT_EQ(0, ::symlink(victim.c_str(), datasetPath().c_str()));
    command(eLogCommandStart);
    EXPECT_TRUE(reported(eSoftOsziPlaceCreateFile));
    samplePeriod(1, 200);
    samplePeriod(2, 200);
    command(eLogCommandTrigger);
    EXPECT_EQ(1, CQR77SoftOsziLocal_isIn(osc, eSoftOsziIdle)) << "no dataset is announced";
    EXPECT_EQ(0, get<std::uint8_t>(kParamLogDatasetReadyLocal));
    std::ifstream in(victim);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("keep", text);
    struct stat st{};
    // stat would follow the link and describe the victim; only lstat can tell that the link itself
    // is still there.
    ASSERT_EQ(0, ::lstat(datasetPath().c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link itself stays as planted";
    // once the link is gone, the next arming works
    ::unlink(datasetPath().c_str());
    command(eLogCommandStart);
    samplePeriod(3, 200);
    samplePeriod(4, 200);
    command(eLogCommandTrigger);
    EXPECT_EQ(1, CQR77SoftOsziLocal_isIn(osc, eSoftOsziDatasetReady));
}

TEST_F(LocalSoftOscilloscope, NoStartAfterAnIncompleteInitialisation) {
    osc = CQR77SoftOsziLocal_Create();
    ASSERT_NE(nullptr, osc);
    ASSERT_EQ(1, osc->initialised);
    // as when the adapter could not be had: the relations stay unset
    CQR77SoftOsziLocal_Destroy(osc);
    // Built by hand from the framework's memory, because the flag has to be cleared between the
    // initialisation and the start. TearDown destroys the object like a created one.
    osc = static_cast<CQR77SoftOsziLocal*>(frameworkAlloc(sizeof(CQR77SoftOsziLocal)));
    CQR77SoftOsziLocal_Init(osc);
    osc->initialised = 0;
    clearReports();
    EXPECT_EQ(0, CQR77SoftOsziLocal_startBehavior(osc));
    EXPECT_TRUE(reported(eSoftOsziPlaceNotInitialised));
    EXPECT_EQ(1, CQR77SoftOsziLocal_isIn(osc, eSoftOsziNone));
    std::int32_t start = eLogCommandStart;
    // A start command would take a running object out of its state. That it stays in None shows
    // that the refused start left no observer behind.
    ASSERT_EQ(0, CParameterManager_setValue(pm, kParamLogCommand, 1, &start, sizeof start));
    settle();
    EXPECT_EQ(1, CQR77SoftOsziLocal_isIn(osc, eSoftOsziNone)) << "no observer was registered";
    EXPECT_FALSE(datasetExists());
}

// The remote oscilloscope and the log control on the same platform: an
// incomplete initialisation refuses the start, as the local one does.
TEST_F(LocalSoftOscilloscope, TheRemoteOscilloscopeAndTheLogControlDoNotStartAfterAnIncompleteInitialisation) {
    // Allocated and initialised step by step, so that the flag can be cleared before the start.
    // The fixture does not know these two objects; the test destroys them at its end.
    auto* remote = static_cast<CQR77SoftOsziRemote*>(frameworkAlloc(sizeof(CQR77SoftOsziRemote)));
    CQR77SoftOsziRemote_Init(remote);
    ASSERT_EQ(1, remote->initialised);
    remote->initialised = 0;
    auto* control = static_cast<CQR77LoggingCtrl*>(frameworkAlloc(sizeof(CQR77LoggingCtrl)));
    CQR77LoggingCtrl_Init(control);
    ASSERT_EQ(1, control->initialised);
    control->initialised = 0;
    clearReports();
    EXPECT_EQ(0, CQR77SoftOsziRemote_startBehavior(remote));
    EXPECT_EQ(0, CQR77LoggingCtrl_startBehavior(control));
    settle();
    EXPECT_TRUE(reported(eRemotePlaceNotInitialised));
    EXPECT_TRUE(reported(eLogCtrlPlaceNotInitialised));
    EXPECT_EQ(1, CQR77SoftOsziRemote_isIn(remote, eRemoteNone));
    EXPECT_EQ(1, CQR77LoggingCtrl_isIn(control, eLogCtrlNone));
    EXPECT_EQ(nullptr, control->itsCQR77SoftOsziLocal) << "no oscilloscope was created";
    std::int32_t trigger = eLogCommandTrigger;
    // Both objects would see this command if their refused starts had registered observers;
    // neither may leave None.
    ASSERT_EQ(0, CParameterManager_setValue(pm, kParamLogCommand, 1, &trigger, sizeof trigger));
    settle();
    EXPECT_EQ(1, CQR77SoftOsziRemote_isIn(remote, eRemoteNone)) << "no observer was registered";
    EXPECT_EQ(1, CQR77LoggingCtrl_isIn(control, eLogCtrlNone));
    CQR77SoftOsziRemote_Destroy(remote);
    CQR77LoggingCtrl_Destroy(control);
}

// A module count the generator cannot have: every walk over the modules
// reports 61500 with the count and touches no module.
TEST_F(LocalSoftOscilloscope, TheRemoteOscilloscopeRefusesModuleCountsOutsideOneToEight) {
    // The two values next to the permitted range of 1 to 8, one below and one above it.
    for (std::uint8_t count : {std::uint8_t{0}, std::uint8_t{9}}) {
        SCOPED_TRACE(static_cast<int>(count));
        // Set before the creation, because the object takes the count over when it is made; the
        // check on nrOf12kWModules below confirms it.
        ASSERT_EQ(0, set<std::uint8_t>(kParamNrOf12kWModules, 1, count));
        CQR77SoftOsziRemote* remote = CQR77SoftOsziRemote_Create(nullptr);
        ASSERT_NE(nullptr, remote);
        ASSERT_EQ(count, remote->nrOf12kWModules);
        remote->logParamCycleTimeRemote.store(1);
        using Walk = int (*)(CQR77SoftOsziRemote*);
        // The walks share one signature, so a single loop can demand a return of 0 from each of
        // them. A new walk over the modules belongs in this table.
        const Walk walks[] = {CQR77SoftOsziRemote_writeCycleTime,      CQR77SoftOsziRemote_writeTriggerEvent,
                              CQR77SoftOsziRemote_buildChannels,        CQR77SoftOsziRemote_findTriggeredModule,
                              CQR77SoftOsziRemote_readAndWriteRecords, CQR77SoftOsziRemote_writeRecords};
        clearReports();
        for (Walk walk : walks) {
            EXPECT_EQ(0, walk(remote));
        }
        settle();
        // the error handler keeps one entry for the standing alarm
        bool refused = false;
        {
            std::lock_guard<std::mutex> lock(gReportsLock);
            for (const Report& r : gOsziReports) {
                refused = refused || (r.number == kErrorModuleCount && r.source == count && r.value == 1);
            }
        }
        EXPECT_TRUE(refused);
        // Takes the standing alarm back with the same value and source, so that the next count
        // starts without it.
        CErrorHandler_unreportError(eh, kErrorClassAlarm, kErrorModuleCount, 1, count);
        EXPECT_EQ(0, remote->channelCount);
        {
            // no module was asked, and a count it cannot serve is no software fault
            std::lock_guard<std::mutex> lock(gReportsLock);
            for (const Report& r : gOsziReports) {
                EXPECT_NE(kErrorSoftwareFault, r.number) << "place " << r.source;
            }
        }
        CQR77SoftOsziRemote_Destroy(remote);
    }
}

namespace {

// A pre-write observer that refuses every write of its parameter.
int refuseEveryWrite(void*, std::uint16_t, std::uint8_t, void*, AccessLevel, std::uint8_t) { return eParamFailure; }

}  // namespace

// The trigger the remote oscilloscope cannot pass on to the DSP board (its
// write of 5143 refused): no dataset comes, and the log control, which
// waits for the remote one, must still finish, with nothing selected and
// the line that the remote dataset failed.
TEST_F(LocalSoftOscilloscope, ARemoteTriggerTheDspBoardNeverGetsStillFinishesTheLogControlWithNothingSelected) {
    CQR77LoggingCtrl* control = CQR77LoggingCtrl_Create(nullptr);
    ASSERT_NE(nullptr, control);
    ASSERT_EQ(1, CQR77LoggingCtrl_startBehavior(control));
    settle();
    // One step of the longer of the two delays is enough for both start timers to run out.
    advance(std::max(kLoggingCtrlStartDelayMs, kSoftOsziRemoteStartDelayMs));
    // The log control creates the remote oscilloscope itself, so the pointer is fetched only after
    // the start delay. This one is Recording without any log command.
    CQR77SoftOsziRemote* remote = control->itsCQR77SoftOsziRemote;
    ASSERT_NE(nullptr, remote);
    ASSERT_EQ(1, CQR77LoggingCtrl_isIn(control, eLogCtrlRunning));
    ASSERT_EQ(1, CQR77SoftOsziRemote_isIn(remote, eRemoteRecording));
    ASSERT_EQ(1, CQR77SoftOsziRemote_isBusy(remote));

    // Installed only once both objects run, so the refusal meets the trigger and not the writes of
    // the start.
    ASSERT_EQ(0, CParameterManager_addPreWriteObserver(pm, kParamSpiLoggingCmd, this, refuseEveryWrite));
    command(eLogCommandTrigger);
    // The remote one gives up and is no longer busy. The log control waits for that, so an object
    // that stayed busy here would hold it up for good.
    EXPECT_EQ(1, CQR77SoftOsziRemote_isIn(remote, eRemoteIdle));
    EXPECT_EQ(0, CQR77SoftOsziRemote_isBusy(remote));
    EXPECT_EQ(1, CQR77LoggingCtrl_isIn(control, eLogCtrlDatasetsReady)) << "the log control waits no more";
    EXPECT_EQ(eLogStateDatasetsReady, get<std::int32_t>(kParamLogState));
    // DatasetsReady says only that the waiting is over; this 0 says that there is no file to
    // fetch.
    EXPECT_EQ(0, get<std::uint8_t>(kParamLogFileSelectionReady));
    struct stat st{};
    EXPECT_NE(0, ::lstat(simBoardPath(kSoftOsziRemotePath).c_str(), &st)) << "no dataset file stays";

    // Both oscilloscopes are destroyed before the log control, since the pointer to the local one
    // is read from it.
    CQR77SoftOsziRemote_Destroy(remote);
    CQR77SoftOsziLocal_Destroy(control->itsCQR77SoftOsziLocal);
    CQR77LoggingCtrl_Destroy(control);
}
