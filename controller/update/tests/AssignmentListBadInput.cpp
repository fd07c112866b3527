// The slave assignment list reader on unusual and bad input: malformed XML,
// missing files, other versions, out-of-range node ids and object indexes,
// and the reading rules of numbers, booleans and words.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "AssignmentTestSupport.h"
#include "testsupport/SimTestRoot.h"

namespace {

// Every case writes its text over this one file before loading it, so no case depends on what an
// earlier one left there.
constexpr char kPath[] = "/opt/ZQ/prog/config/list.xml";

// Puts the body unescaped between the root's tags, so the body decides whether the document is
// well formed. With the body <slave nodeId="5"> the closing network tag meets a slave that is
// still open, and that is the malformed case. The default version 0.1 is the one whose entries are
// read; 0.2 gives empty tables with result 0.
std::string network(const std::string& body, const std::string& version = "0.1") {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<network line=\"1\" version=\"" + version + "\">\n" + body +
           "</network>\n";
}

// One input with the exact return value it must give. A null check means that the return value
// alone is compared. The check gets the tables as const, so the lambdas that call
// CCANopenNodeTables_isEmpty cast the const away first.
struct Case {
    const char* what;
    std::string text;
    int result;
    std::function<void(const Tables&)> check;
};

// Separates three outcomes: a document that cannot be parsed answers -1, a parsable one with
// unusable entries answers 0 and drops just those entries, and a list of another version answers 0
// with nothing in the tables.
TEST(AssignmentListBadInput, EachCaseReadsAsTheRulesSay) {
    SimTestRoot root;
    const Case cases[] = {
        {"malformed XML", network("<slave nodeId=\"5\">"), -1,
         [](const Tables& t) { EXPECT_EQ(1, CCANopenNodeTables_isEmpty(&const_cast<Tables&>(t).t)); }},
        {"not XML at all", "garbage", -1, nullptr},
        {"empty file", "", -1, nullptr},
        {"version 0.2 is an empty assignment",
         network("<master nodeId=\"1\"/><slave nodeId=\"5\"/>", "0.2"), 0,
         [](const Tables& t) { EXPECT_EQ(1, CCANopenNodeTables_isEmpty(&const_cast<Tables&>(t).t)); }},
        {"no version attribute is read", "<network><slave nodeId=\"5\"/></network>", 0,
         [](const Tables& t) { EXPECT_NE(nullptr, t.slave(5)); }},
        {"node id 0, 128 and none skip the entry and its PDOs",
         network("<slave nodeId=\"0\"><receivePDO objectIndex=\"0x1400\"/></slave>"
                 "<slave nodeId=\"128\"><receivePDO objectIndex=\"0x1400\"/></slave>"
                 "<slave><receivePDO objectIndex=\"0x1400\"/></slave>"
                 "<master nodeId=\"0\"><transmitPDO objectIndex=\"0x1800\"/></master>"
                 "<slave nodeId=\"127\"/>"),
         0,
         [](const Tables& t) {
             // The master with id 0 carries a PDO as well, so it must be dropped as a whole and
             // not kept as a master without an id.
             EXPECT_EQ(nullptr, t.master());
             ASSERT_NE(nullptr, t.slave(127));
             // Slave 127 comes after four skipped entries that each hold a valid PDO. A count of 0
             // shows that none of those PDOs was kept and attached to the next accepted node.
             EXPECT_EQ(0, CCANopenSlaveNode_getReceivePdoCount(t.slave(127)));
             // Slot 0 is included because the entry with id 0 must not land there. Id 128 is not
             // looked up, since slave() indexes the array without a range check.
             for (int id = 0; id < 127; ++id)
                 EXPECT_EQ(nullptr, t.slave(id)) << id;
         }},
        {"a PDO object index out of range skips the PDO and its mappings",
         network("<slave nodeId=\"4\">"
                 "<receivePDO objectIndex=\"0x1800\"><mapping subIndex=\"1\" objectIndex=\"0x6000\"/></receivePDO>"
                 "<transmitPDO objectIndex=\"0x1A00\"/><transmitPDO objectIndex=\"0x17FF\"/>"
                 "<receivePDO objectIndex=\"0x15FF\"/><transmitPDO objectIndex=\"0x19FF\"/>"
                 "</slave>"),
         0,
         [](const Tables& t) {
             ASSERT_NE(nullptr, t.slave(4));
             // Of the two receive entries 0x1800 is out of range and 0x15FF is the last index
             // accepted. The count is asserted first because the next line dereferences entry 0.
             ASSERT_EQ(1, CCANopenSlaveNode_getReceivePdoCount(t.slave(4)));
             // The PDO number is the object index less the start of its range, plus one: 0x15FF -
             // 0x1400 = 511, which gives 512. For the transmit PDO below, 0x19FF - 0x1800 gives
             // 512 in the same way.
             EXPECT_EQ(512, CCANopenSlaveNode_getReceivePdo(t.slave(4), 0)->number);
             // The mapping belonged to the rejected 0x1800 entry. It must not end up in the PDO
             // accepted after it.
             EXPECT_EQ(0, CCANopenPdo_getMappingCount(CCANopenSlaveNode_getReceivePdo(t.slave(4), 0)));
             // 0x17FF and 0x1A00 lie just below and just above the transmit range, so 0x19FF alone
             // remains.
             ASSERT_EQ(1, CCANopenSlaveNode_getTransmitPdoCount(t.slave(4)));
             EXPECT_EQ(512, CCANopenSlaveNode_getTransmitPdo(t.slave(4), 0)->number);
         }},
        {"device type first keeps only the device type",
         network("<slave nodeId=\"5\" deviceType=\"0x191\" deviceTypeZQ=\"0x5\"/>"
                 "<slave nodeId=\"6\" deviceTypeZQ=\"0x5\" deviceType=\"0x191\"/>"),
         0,
         [](const Tables& t) {
             // The order of the attributes decides: the first of the two that appears is stored
             // and the later one is ignored. Slave 5 names deviceType first and slave 6
             // deviceTypeZQ, so each keeps one value and has 0 in the other.
             EXPECT_EQ(0x191u, t.slave(5)->deviceType);
             EXPECT_EQ(0u, t.slave(5)->deviceTypeZQ);
             EXPECT_EQ(0u, t.slave(6)->deviceType);
             EXPECT_EQ(5u, t.slave(6)->deviceTypeZQ);
         }},
        {"a mapping at sub-index 0 or 9 is ignored",
         network("<slave nodeId=\"5\"><receivePDO objectIndex=\"0x1400\">"
                 "<mapping subIndex=\"0\" objectIndex=\"0x6000\" objectSubIndex=\"1\" objectSizeInBits=\"8\"/>"
                 "<mapping subIndex=\"9\" objectIndex=\"0x6000\" objectSubIndex=\"1\" objectSizeInBits=\"8\"/>"
                 "<mapping subIndex=\"0x2\" objectIndex=\"0x6000\" objectSubIndex=\"0x101\" "
                 "objectSizeInBits=\"0x108\"/>"
                 "</receivePDO></slave>"),
         0,
         [](const Tables& t) {
             const CCANopenPdo* p = CCANopenSlaveNode_getReceivePdo(t.slave(5), 0);
             // The count is the highest sub-index in use, not the number of mappings. Sub-index 1
             // is empty and 2 is set, so it is 2; had the mapping at 9 been taken, it would be
             // larger.
             EXPECT_EQ(2, CCANopenPdo_getMappingCount(p));
             // Object index, sub-index and size are packed as 16, 8 and 8 bits. 0x101 is cut to
             // 0x01 and 0x108 to 0x08, so 0x6000, 0x01 and 0x08 give 0x60000108. Without the cut
             // the extra bits would spill into the neighbouring field.
             EXPECT_EQ(0x60000108u, CCANopenPdo_getMapping(p, 2)) << "sub-index and size cut to 8 bits";
         }},
        {"unknown elements are skipped, known ones judged by depth",
         network("<extra><slave nodeId=\"9\"/></extra><slave nodeId=\"4\" unknown=\"1\"><x/></slave>"), 0,
         [](const Tables& t) {
             // Slave 9 is one level too deep, inside an unknown element, and is therefore not an
             // entry of the network. Slave 4 is at the right depth, and its unknown attribute and
             // child do not spoil it.
             EXPECT_EQ(nullptr, t.slave(9));
             EXPECT_NE(nullptr, t.slave(4));
         }},
        {"a second slave of the same id replaces the first",
         network("<slave nodeId=\"4\" vendorID=\"1\"/><slave nodeId=\"4\" vendorID=\"2\"/>"), 0,
         [](const Tables& t) { EXPECT_EQ(2u, t.slave(4)->vendorID); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimTestRoot::writeFile(kPath, c.text);
        // Fresh tables for each case, so a node left by an earlier case cannot satisfy a later
        // check.
        Tables tables;
        EXPECT_EQ(c.result, CCANopenNodeTables_loadAssignment(&tables, kPath));
        if (c.check)
            c.check(tables);
    }
}

// A system error comes back as a negated errno value, which keeps it apart from the -1 of a file
// that was read but could not be parsed.
TEST(AssignmentListBadInput, AMissingFileAnswersTheNegatedErrorNumber) {
    SimTestRoot root;
    Tables tables;
    EXPECT_EQ(-ENOENT, CCANopenNodeTables_loadAssignment(&tables, "/opt/ZQ/prog/config/none.xml"));
    // On Linux a directory can be opened for reading and fails at the first read with EISDIR. The
    // reader must pass that error on; taken as the end of the file, it would look like an empty
    // one and answer -1.
    EXPECT_EQ(-EISDIR, CCANopenNodeTables_loadAssignment(&tables, "/opt/ZQ/prog/config"))
        << "a folder opens but cannot be read";
}

// The same text goes into three fields of different width or initial value. 70000 is 0x11170: 16
// bits keep 0x1170 = 4464 and 8 bits keep 0x70 = 112. A heartbeat of 0 cannot tell a zero that was
// read from a field left alone, but the transmission type (0 or 255) and the highest sub-index (5
// or 2) can.
TEST(AssignmentListBadInput, NumbersAreHexWithLowerCaseXElseDecimalAndCutToTheFieldsWidth) {
    SimTestRoot root;
    const struct {
        const char* text;
        std::uint16_t heartbeat;      // slave heartbeatTime, 16 bits
        std::uint8_t type;            // PDO transmissionType, 8 bits, 255 unchanged
        std::uint16_t timer;          // eventTimer, 16 bits
        std::uint8_t highest;         // 5 when the event timer was read
    } cases[] = {
        {"100", 100, 100, 100, 5},
        {"0x64", 100, 100, 100, 5},
        {"0x6A", 106, 106, 106, 5},
        {"0x6a", 106, 106, 106, 5},
        {"0X64", 0, 0, 0, 5},  // the hexadecimal pattern fails; decimal stops at the X
        {"0x", 0, 0, 0, 5},
        {"70000", 4464, 112, 4464, 5},
        {"0x1FFFF", 0xFFFF, 0xFF, 0xFFFF, 5},
        {"abc", 0, 255, 0, 2},  // neither pattern: the field keeps its value
        {"", 0, 255, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string v = c.text;
        SimTestRoot::writeFile(kPath, network("<slave nodeId=\"5\" heartbeatTime=\"" + v +
                                              "\"><transmitPDO objectIndex=\"0x1800\" transmissionType=\"" + v +
                                              "\" eventTimer=\"" + v + "\"/></slave>"));
        Tables tables;
        ASSERT_EQ(0, CCANopenNodeTables_loadAssignment(&tables, kPath));
        ASSERT_NE(nullptr, tables.slave(5));
        EXPECT_EQ(c.heartbeat, tables.slave(5)->heartbeatTime);
        const CCANopenPdo* p = CCANopenSlaveNode_getTransmitPdo(tables.slave(5), 0);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(c.type, p->transmissionType);
        EXPECT_EQ(c.timer, p->eventTimer);
        EXPECT_EQ(c.highest, p->highestSubIndex);
    }
}

// Each word is given to all six attributes at once, so a row also shows that a word known to one
// kind of attribute means nothing to another: "modified" leaves the booleans at 0, and "yes"
// leaves the PDO mapping at -1.
TEST(AssignmentListBadInput, BooleansAndWordsReadOnlyTheirExactSpellings) {
    SimTestRoot root;
    const struct {
        const char* text;
        std::uint8_t boolean;
        std::int32_t pdoParameters;
        // 1 for modified or changed, 0 for default, and -1 for everything else, including words
        // the reader does not know.
        std::int32_t pdoMapping;
        // The writer has one spelling per value, so the original word can be lost: "changed" comes
        // back as "modified" and "whatever" as "static".
        const char* writtenMapping;
    } cases[] = {
        {"yes", 1, 0, -1, "static"},         {"true", 1, 0, -1, "static"},
        {"YES", 0, 0, -1, "static"},         {"1", 0, 0, -1, "static"},
        {"modified", 0, 1, 1, "modified"},   {"changed", 0, 1, 1, "modified"},
        {"Modified", 0, 0, -1, "static"},    {"default", 0, 0, 0, "default"},
        {"static", 0, 0, -1, "static"},      {"whatever", 0, 0, -1, "static"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string v = c.text;
        SimTestRoot::writeFile(kPath, network("<slave nodeId=\"5\" nmtOptional=\"" + v + "\" nmtKeepAlive=\"" + v +
                                              "\" verifyConfiguration=\"" + v + "\" sdoBlockTransfer=\"" + v +
                                              "\" pdoParameters=\"" + v + "\" pdoMapping=\"" + v + "\"/>"));
        Tables tables;
        ASSERT_EQ(0, CCANopenNodeTables_loadAssignment(&tables, kPath));
        const CCANopenSlaveNode* s = tables.slave(5);
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(c.boolean, s->nmtOptional);
        EXPECT_EQ(c.boolean, s->nmtKeepAlive);
        EXPECT_EQ(c.boolean, s->verifyConfiguration);
        EXPECT_EQ(c.boolean, s->sdoBlockTransfer);
        EXPECT_EQ(c.pdoParameters, s->pdoParameters);
        EXPECT_EQ(c.pdoMapping, s->pdoMapping);
        ASSERT_EQ(0, CCANopenNodeTables_writeAssignment(&tables, "/opt/ZQ/prog/config/out.xml", 0));
        // The search text ends with the quote and the closing bracket, so it also requires
        // pdoMapping to be the last attribute and the slave's tag to stay open even though it has
        // no PDOs.
        EXPECT_NE(std::string::npos, SimTestRoot::readFile("/opt/ZQ/prog/config/out.xml")
                                         .find(std::string("pdoMapping=\"") + c.writtenMapping + "\">"));
    }
}

// Tries lengths one below, at and one above the block size, and two full blocks, where block-wise
// reading could lose the last bytes or mistake the end.
TEST(AssignmentListBadInput, FilesAroundTheBlockSizeParse) {
    SimTestRoot root;
    const std::string head = "<network version=\"0.1\"><slave nodeId=\"5\"/><!--";
    const std::string tail = "--></network>";
    for (std::size_t size : {kCANopenAssignmentBlock - 1, kCANopenAssignmentBlock, kCANopenAssignmentBlock + 1,
                             2 * kCANopenAssignmentBlock}) {
        SCOPED_TRACE(size);
        // The filler sits inside an XML comment and changes nothing but the length. Head and tail
        // take 59 characters, so the block size must be at least 60; below that the unsigned
        // subtraction would wrap to a huge count.
        std::string text = head + std::string(size - head.size() - tail.size(), 'x') + tail;
        ASSERT_EQ(size, text.size());
        SimTestRoot::writeFile(kPath, text);
        Tables tables;
        // The root's end tag is the very end of the file, so a lost last part makes the document
        // malformed and this result -1.
        EXPECT_EQ(0, CCANopenNodeTables_loadAssignment(&tables, kPath));
        EXPECT_NE(nullptr, tables.slave(5));
    }
}

}  // namespace
