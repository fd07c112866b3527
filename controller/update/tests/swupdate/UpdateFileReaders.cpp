// The Intel-HEX line reader, the record check and the binary block reader
// on files of the board.

#include <unistd.h>

#include <cstring>

#include "UpdateTestSupport.h"
#include "adapter/OHardware.h"
#include "update/CBinaryFileReader.h"
#include "update/CIntelHexFileReader.h"
#include "update/UpdateDefs.h"

namespace {

// A board path; code that calls the host directly, such as truncate, has to pass it through
// simBoardPath first.
constexpr char kFile[] = "./UpdateFiles/image";

class UpdateFileReaders : public ::testing::Test {
protected:
    void SetUp() override { root_.reset(new SimTestRoot("km09-readers")); }
    // The adapter is destroyed while the board root still exists, and the root goes last. Each
    // test starts on a fresh root from SetUp.
    void TearDown() override {
        OHardware_destroyAdapter();
        root_.reset();
    }
    // Every line until the end or a failure (-1 appended then).
    std::vector<std::string> lines(const std::string& content, int room = kIntelHexLineRoom,
                                   std::vector<int>* positions = nullptr) {
        // Writing comes before Create because the reader takes the file size when it is created.
        SimTestRoot::writeFile(kFile, content);
        CIntelHexFileReader* reader = CIntelHexFileReader_Create(kFile);
        std::vector<std::string> out;
        std::vector<char> line(static_cast<std::size_t>(room));
        int length = CIntelHexFileReader_readFirstLine(reader, line.data(), room);
        for (;;) {
            // The text is cut by the returned length, not by a terminator, so a blank line comes
            // out as an empty string and stays distinct from "-1".
            out.push_back(length < 0 ? "-1" : std::string(line.data(), static_cast<std::size_t>(length)));
            if (positions != nullptr) {
                positions->push_back(CIntelHexFileReader_getPosition(reader));
            }
            // The end is tested after the line was stored: the last line is read and the reader is
            // at its end at the same moment, so testing first would lose it.
            if (length < 0 || CIntelHexFileReader_isAtEnd(reader)) {
                break;
            }
            length = CIntelHexFileReader_readNextLine(reader, line.data(), room);
        }
        // Holds on both ways out of the loop: a failed read must leave the reader at its end too,
        // or callers that loop until the end would not stop.
        EXPECT_TRUE(CIntelHexFileReader_isAtEnd(reader));
        CIntelHexFileReader_Destroy(reader);
        return out;
    }
    std::unique_ptr<SimTestRoot> root_;
};

TEST_F(UpdateFileReaders, LinesEndWithLfOrCrLfAndABareCrFails) {
    const std::string longLine(150, 'A');
    // 1023 letters put the CR at offset 1023 and the LF at offset 1024, so the pair is split
    // between two reads of the file.
    const std::string boundary = std::string(1023, 'B') + "\r\nC";  // CR LF across the first block's end
    // A CR counts only together with the LF after it, so ":01\r:02\n" fails on its first line and
    // ":01\n:02\r" on its second. The boundary case needs a room of 2048 because its first line
    // alone is far longer than the default room holds.
    const struct {
        std::string content;
        int room;
        std::vector<std::string> expected;
    } cases[] = {
        {":01\n:02\n", kIntelHexLineRoom, {":01", ":02"}},
        {":01\r\n:02\r\n", kIntelHexLineRoom, {":01", ":02"}},
        {":01\n:02", kIntelHexLineRoom, {":01", ":02"}},          // no line end at the end
        {":01\n\n:02\n", kIntelHexLineRoom, {":01", "", ":02"}},  // a blank line
        {":01\r:02\n", kIntelHexLineRoom, {"-1"}},
        {":01\n:02\r", kIntelHexLineRoom, {":01", "-1"}},         // CR as the last byte
        {longLine + "\n:02\n", kIntelHexLineRoom, {"-1"}},        // longer than 99 characters
        {std::string(99, 'D') + "\n", kIntelHexLineRoom, {std::string(99, 'D')}},
        {boundary, 2048, {std::string(1023, 'B'), "C"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, lines(c.content, c.room)) << c.content.substr(0, 20);
    }
    std::vector<int> positions;
    lines(":01\r\n:0203\n", kIntelHexLineRoom, &positions);
    // ":01" with CR LF takes 5 bytes and ":0203" with LF takes 6, so the second position is 5 + 6
    // = 11.
    EXPECT_EQ((std::vector<int>{5, 11}), positions) << "line ends counted";
}

TEST_F(UpdateFileReaders, UnusableFilesAreAtTheirEnd) {
    CIntelHexFileReader* missing = CIntelHexFileReader_Create("./UpdateFiles/none.hex");
    // Create gives an object even when the file is missing; the failure shows in the size of -1,
    // and the object still has to be destroyed.
    ASSERT_NE(nullptr, missing);
    EXPECT_EQ(-1, CIntelHexFileReader_getSize(missing));
    EXPECT_TRUE(CIntelHexFileReader_isAtEnd(missing));
    char line[kIntelHexLineRoom];
    EXPECT_EQ(-1, CIntelHexFileReader_readFirstLine(missing, line, sizeof line));
    CIntelHexFileReader_Destroy(missing);

    // The file shrinks after its size was taken: the reader fails, it never loops.
    SimTestRoot::writeFile(kFile, ":00000001FF\n:00000001FF\n");
    CIntelHexFileReader* shrinking = CIntelHexFileReader_Create(kFile);
    // Two records of 11 characters with a line feed each: 2 * 12 = 24.
    ASSERT_EQ(24, CIntelHexFileReader_getSize(shrinking));
    // Cuts the file on the host side while the reader lives, so the size it remembers and the
    // bytes it can get no longer agree.
    ASSERT_EQ(0, ::truncate(simBoardPath(kFile).c_str(), 0));
    EXPECT_EQ(-1, CIntelHexFileReader_readFirstLine(shrinking, line, sizeof line));
    EXPECT_TRUE(CIntelHexFileReader_isAtEnd(shrinking));
    CIntelHexFileReader_Destroy(shrinking);
}

// The bytes of a valid record, checksum included, add up to zero modulo 256: 02 + 04 + 08 + F2 is
// 0x100 for ":020000040800F2". The type 6 record also adds up (06 + FA), so only its type can
// refuse it.
TEST_F(UpdateFileReaders, RecordsNeedColonHexCountTypeAndChecksum) {
    const struct {
        const char* text;
        int valid;
    } cases[] = {
        {":10010000214601360121470136007EFE09D2190140", 1},
        {":00000001FF", 1},
        {":020000040800F2", 1},
        {"10010000214601360121470136007EFE09D2190140", 0},   // no colon
        {":10010000214601360121470136007EFE09D2190141", 0},  // checksum
        {":11010000214601360121470136007EFE09D2190140", 0},  // count does not match
        {":0000000", 0},                                      // too short
        {":00000001F", 0},                                    // odd digits
        {":00000006FA", 0},                                   // record type 6
        {":0000000G1F", 0},                                   // not hex
    };
    for (const auto& c : cases) {
        // The length is passed apart from the text and covers no line end, which is the form the
        // line reader hands out.
        EXPECT_EQ(c.valid, intelHexRecordIsValid(c.text, static_cast<int>(std::strlen(c.text)))) << c.text;
    }
}

TEST_F(UpdateFileReaders, BinaryBlocksOfTheBlockSizeAndAShorterLast) {
    std::string content(1000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        // As 7 is odd, the 1000 steps run through all 256 byte values, among them zero, CR and LF,
        // which a binary reader must pass on unchanged.
        content[i] = static_cast<char>(i * 7);
    }
    SimTestRoot::writeFile(kFile, content);
    // 100 divides 1000 evenly: 10 blocks, the last one full. 64 gives 16 blocks with a last one of
    // 40, and 112 gives 9 with a last one of 104.
    for (int blockSize : {100, 64, 112}) {
        CBinaryFileReader* reader = CBinaryFileReader_Create(kFile);
        ASSERT_EQ(1000, CBinaryFileReader_getSize(reader));
        std::vector<int> sizes;
        std::string read;
        std::uint8_t block[kBinaryBlockMax];
        int count = CBinaryFileReader_readFirstBlock(reader, block, blockSize);
        while (count >= 0) {
            sizes.push_back(count);
            read.append(reinterpret_cast<char*>(block), static_cast<std::size_t>(count));
            // Leaves before another read is tried, so an even division adds no empty block to the
            // sizes.
            if (CBinaryFileReader_isAtEnd(reader)) {
                break;
            }
            count = CBinaryFileReader_readNextBlock(reader, block, blockSize);
        }
        EXPECT_EQ(content, read) << blockSize;
        // Division rounded up: (1000 + 64 - 1) / 64 = 16.
        EXPECT_EQ(static_cast<std::size_t>((1000 + blockSize - 1) / blockSize), sizes.size());
        EXPECT_EQ(1000 % blockSize == 0 ? blockSize : 1000 % blockSize, sizes.back());
        CBinaryFileReader_Destroy(reader);
    }
    CBinaryFileReader* shrinking = CBinaryFileReader_Create(kFile);
    // The reader was made while the file had 1000 bytes, so after the first 100 it still expects
    // more and must report the shortfall instead of a normal end.
    ASSERT_EQ(0, ::truncate(simBoardPath(kFile).c_str(), 100));
    std::uint8_t block[kBinaryBlockMax];
    EXPECT_EQ(100, CBinaryFileReader_readFirstBlock(shrinking, block, 100));
    EXPECT_EQ(-1, CBinaryFileReader_readNextBlock(shrinking, block, 100)) << "an early end is a failure";
    EXPECT_TRUE(CBinaryFileReader_isAtEnd(shrinking));
    CBinaryFileReader_Destroy(shrinking);
}

}  // namespace
