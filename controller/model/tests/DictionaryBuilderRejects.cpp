// The dictionary builder: each malformed entry is dropped with a line that
// names its index and the failing attribute, every other entry is
// registered and counted; mapped entries fail at once when their CAN line
// has no started front.

#include <chrono>
#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "model/CParameterDictionary.h"
#include "testsupport/TimeScale.h"

namespace {

// A complete local UNSIGNED16 entry 0..1000, default 5.
ParameterDefinition goodRow(std::uint16_t index) {
    // The columns are filled by position, so a change to the member order of ParameterDefinition
    // has to be followed here. The row passes every check, so a test that changes one column knows
    // which attribute must be named.
    return ParameterDefinition{index, UINT16, 1, ParameterSegment::None, "GOOD_ROW", eResult, 1, 2, nullptr, 0, 2, 0,
                               0, 0, 1, 1, "0", "1000", "5"};
}

ParameterDefinition textRow(std::uint16_t index, const char* defaultValue) {
    // A text has no limits: the count is 0 and both limit texts are null. The row holds the
    // pointer it is given, so the default's string must live until the build is over.
    return ParameterDefinition{index, VECTOR, 1, ParameterSegment::None, "TEXT_ROW", eResult, 1, 2, nullptr, 0, 0, 0,
                               0, 0, 1, 1, nullptr, nullptr, defaultValue};
}

struct Case {
    // Printed when a check fails, and also the key by which indexOf finds the case, so it must be
    // unique in the list.
    const char* what;
    ParameterDefinition row;
    const char* attribute;  // null: registered
};

// Runs the builder on a manager that starts without rows of its own, and judges each row twice: by
// whether the manager finds the parameter, and by the line printed to standard output. The fixture
// also destroys the parameters that the builds created.
class DictionaryBuilder : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        fakeDictionary().clear();  // the builder's rows only
        // Makes the fake front judge the object's index, on which the A500 and A584 cases depend.
        fakeFront(1).checkProcessImage = true;
        createManager(false);
    }

    void TearDown() override {
        // The parameters can only be looked up while the manager exists, but they are destroyed
        // after the base class has torn it down, so that it cannot meet a freed one. Index 0 is
        // skipped because the builder never registers it.
        for (std::uint32_t index = 1; index < kParameterIndexCount; ++index) {
            CParameter* p = manager != nullptr ? CParameterManager_findParameter(manager, static_cast<std::uint16_t>(index))
                                               : nullptr;
            if (p != nullptr) {
                built_.push_back(p);
            }
        }
        ManagerTest::TearDown();
        for (CParameter* p : built_) {
            CParameter_Destroy(p);
        }
    }

    // Builds the rows and returns the count; the builder's lines in output.
    std::uint16_t build(const std::vector<ParameterDefinition>& rows) {
        // GoogleTest allows one capture of standard output at a time, so it is ended before
        // returning. Each build replaces output, so expectOutcome has to be called before the next
        // one.
        testing::internal::CaptureStdout();
        const auto count = CParameterDictionary_build(manager, rows.data(), rows.size());
        output = testing::internal::GetCapturedStdout();
        return count;
    }

    void expectOutcome(const Case& c) {
        // The text behind the number keeps a short index from matching the beginning of a longer
        // one.
        const std::string line = "CParameterDictionary: Error: parameter " + std::to_string(c.row.index) + " dropped: ";
        if (c.attribute == nullptr) {
            EXPECT_NE(nullptr, CParameterManager_findParameter(manager, c.row.index)) << c.what;
            // only a later entry of the same index may be named
            for (auto at = output.find(line); at != std::string::npos; at = output.find(line, at + 1)) {
                // 24 is the length of the expected text and has to change with it.
                EXPECT_EQ(0, output.compare(at + line.size(), 24, "index already registered")) << c.what;
            }
        } else {
            EXPECT_EQ(nullptr, CParameterManager_findParameter(manager, c.row.index)) << c.what;
            // The line end belongs to the match; without it "index" would also be found in "index
            // already registered".
            EXPECT_NE(std::string::npos, output.find(line + c.attribute + "\n")) << c.what << "\n" << output;
        }
    }

    std::string output;

private:
    // Filled and emptied only in TearDown; a test gets its parameters from the manager.
    std::vector<CParameter*> built_;
};

TEST_F(DictionaryBuilder, EachMalformedEntryIsDroppedAndNamedTheOthersRegistered) {
    // 33 characters that are all allowed in a name, so only the length is at issue. Like the two
    // texts below it must outlive the build, because the rows keep pointers into it.
    const std::string name33 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ_-01234";
    const std::string text247(247, 't');
    const std::string text248(248, 't');
    std::vector<Case> cases;
    auto add = [&cases](const char* what, ParameterDefinition row, const char* attribute) {
        // The index follows from the position in the list, 100 for the first case, 101 for the
        // second, and replaces the 0 passed to goodRow. Each report line can thus be traced to one
        // case. The good row has to stay first, because the duplicate further down uses index 100.
        row.index = static_cast<std::uint16_t>(100 + cases.size());
        cases.push_back(Case{what, row, attribute});
    };
    ParameterDefinition r = goodRow(0);
    add("good row", r, nullptr);
    // Each case starts again from a complete row, so nothing changed for the case before carries
    // over.
    r = goodRow(0), r.name = "WITH BLANK";
    add("blank in the name", r, "name");
    r = goodRow(0), r.name = "DOT.NAME";
    add("dot in the name", r, "name");
    r = goodRow(0), r.name = "";
    add("empty name", r, "name");
    r = goodRow(0), r.name = name33.c_str();
    add("33 valid characters: cut to 32", r, nullptr);
    r = goodRow(0), r.kind = 0;
    add("kind 0", r, "kind");
    r = goodRow(0), r.kind = 7;
    add("kind 7", r, "kind");
    r = goodRow(0), r.readLevel = 0;
    add("read level 0", r, "read level");
    r = goodRow(0), r.writeLevel = 10;
    add("write level 10", r, "write level");
    // Numbers need their two limits, while strings and time stamps must have none; the next two
    // cases show the other side.
    r = goodRow(0), r.limitCount = 0, r.minimum = nullptr, r.maximum = nullptr;
    add("no limits on a number", r, "limit count");
    r = textRow(0, "abc"), r.limitCount = 2, r.minimum = "a", r.maximum = "b";
    add("limits on a string", r, "limit count");
    r = goodRow(0), r.dataType = TIME96, r.limitCount = 2;
    add("limits on a time stamp", r, "limit count");
    // Limits and default are parsed in the row's own data type. 256 does not fit into one byte, so
    // the row is dropped although the text is a proper number.
    r = goodRow(0), r.dataType = UINT8, r.maximum = "256";
    add("UNSIGNED8 maximum 256", r, "maximum");
    r = goodRow(0), r.dataType = SINT8, r.minimum = "-128", r.maximum = "128";
    add("INTEGER8 maximum 128", r, "maximum");
    r = goodRow(0), r.dataType = SINT32, r.minimum = "-2147483648", r.maximum = "2147483648";
    add("INTEGER32 maximum 2147483648", r, "maximum");
    r = goodRow(0), r.minimum = "-1";
    add("UNSIGNED16 minimum -1", r, "minimum");
    r = goodRow(0), r.defaultValue = "-1";
    add("UNSIGNED16 default -1", r, "default");
    r = goodRow(0), r.defaultValue = "12abc";
    add("default with trailing letters", r, "default");
    r = goodRow(0), r.maximum = "1000 ";
    add("maximum with a trailing blank", r, "maximum");
    r = textRow(0, "");
    add("empty string default", r, "default");
    r = textRow(0, text248.c_str());
    add("248-character string default", r, "default");
    r = textRow(0, text247.c_str());
    add("247-character string default", r, nullptr);
    r = goodRow(0), r.mapping = "cop://3/2/5000/0/Unsigned16";
    add("mapping on network 3", r, "CANopen mapping");
    r = goodRow(0), r.mapping = "cop://1/2/5000/0";
    add("mapping with four fields", r, "CANopen mapping");
    // Only the form of the mapping is decisive here: an unknown type name does not drop the entry,
    // a missing field does.
    r = goodRow(0), r.mapping = "cop://1/2/5000/0/NoSuchType";
    add("mapping with an unknown type name", r, nullptr);
    r = goodRow(0), r.remoteMode = eRemoteNetworkVariable;
    add("remote mode 1 without a mapping", r, "remote mode");
    // Both this row and the next have a well-formed mapping; what differs is the front's answer,
    // which refuses A500 and binds A584.
    r = goodRow(0), r.mapping = "cop://1/1/A500/01/Unsigned16", r.remoteMode = eRemoteNetworkVariable;
    add("remote mode 1 outside the process image", r, "remote mode");
    r = goodRow(0), r.mapping = "cop://1/1/A584/01/Unsigned16", r.remoteMode = eRemoteNetworkVariable;
    add("remote mode 1 in the process image", r, nullptr);
    // These two flags must be 0 or 1, whereas alwaysNotify takes another value and stores it as 1.
    r = goodRow(0), r.writableWithoutControl = 2;
    add("writable without control 2", r, "writable without control");
    r = goodRow(0), r.recipeExcluded = 2;
    add("recipe excluded 2", r, "recipe excluded");
    r = goodRow(0), r.alwaysNotify = 5;
    add("always notify 5 counts as 1", r, nullptr);
    // Without a size no storage can be worked out for the value, and the same holds for zero
    // elements, hence one shared attribute name.
    r = goodRow(0), r.dataType = kCANopenVisibleString;
    add("data type without a size", r, "data type or element count");
    r = goodRow(0), r.elementCount = 0;
    add("element count 0", r, "data type or element count");
    // The default must be readable in the data type but is not held against the limits: 0 stays
    // although 1 to 3 is allowed.
    r = goodRow(0), r.minimum = "1", r.maximum = "3", r.defaultValue = "0";
    add("default outside the limits", r, nullptr);
    r = goodRow(0), r.dataType = UINT8, r.minimum = "0x02", r.maximum = "0x7F", r.defaultValue = "0x7F";
    add("hexadecimal literals", r, nullptr);
    r = goodRow(0), r.dataType = SINT8, r.minimum = "-128", r.maximum = "+127", r.defaultValue = "+127";
    add("signed literals", r, nullptr);
    r = goodRow(0), r.dataType = TIME96, r.limitCount = 0, r.minimum = nullptr, r.maximum = nullptr,
    r.defaultValue = "0";
    add("time stamp", r, nullptr);

    std::vector<ParameterDefinition> rows;
    std::uint16_t good = 0;
    for (const Case& c : cases) {
        rows.push_back(c.row);
        // Counted from the table, so a new case needs no change to the expected result.
        good = static_cast<std::uint16_t>(good + (c.attribute == nullptr ? 1 : 0));
    }
    // Index 0 and the repeated index are added outside the table, because add would give them an
    // index of their own. Neither counts as registered.
    ParameterDefinition zero = goodRow(0);
    rows.push_back(zero);
    ParameterDefinition again = goodRow(100);  // the good row's index once more
    // Differs from the first row's 5, so the value read later tells which of the two entries was
    // kept.
    again.defaultValue = "7";
    rows.push_back(again);

    EXPECT_EQ(good, build(rows));
    for (const Case& c : cases) {
        expectOutcome(c);
    }
    EXPECT_NE(std::string::npos, output.find("parameter 0 dropped: index\n")) << output;
    EXPECT_NE(std::string::npos, output.find("parameter 100 dropped: index already registered\n")) << output;
    EXPECT_EQ(5, get<std::uint16_t>(100)) << "the first entry of an index stays";

    // what the accepted edge entries hold
    auto indexOf = [&cases](const std::string& what) {
        for (const Case& c : cases) {
            if (what == c.what) {
                return c.row.index;
            }
        }
        // An ASSERT cannot be used in a function that returns a value, so a misspelt name is
        // reported this way. The 0 returned is never a registered index.
        ADD_FAILURE() << what;
        return std::uint16_t{0};
    };
    CParameter* cut = CParameterManager_findParameter(manager, indexOf("33 valid characters: cut to 32"));
    ASSERT_NE(nullptr, cut);
    // The name fills its array to the last byte without a terminator, so the length is passed
    // explicitly.
    EXPECT_EQ(name33.substr(0, 32), std::string(cut->name, sizeof cut->name));
    std::uint8_t text[kVectorSize] = {};
    ASSERT_EQ(0, CParameterManager_getValue(manager, indexOf("247-character string default"), 1, text, kVectorSize));
    EXPECT_EQ(247, text[kVectorLengthByte]);
    EXPECT_EQ(text247, std::string(reinterpret_cast<const char*>(text), 247));
    EXPECT_EQ(1, CParameterManager_findParameter(manager, indexOf("always notify 5 counts as 1"))->alwaysNotify);
    EXPECT_EQ(0, get<std::uint16_t>(indexOf("default outside the limits"))) << "a default outside the limits is kept";
    EXPECT_EQ(127, get<std::uint8_t>(indexOf("hexadecimal literals")));
    EXPECT_EQ(127, get<std::int8_t>(indexOf("signed literals")));
    std::uint8_t time[kTime96ElementSize];
    // The pattern shows that the whole 16-byte element is written, including the four bytes behind
    // the 12 of the value.
    std::memset(time, 0xEE, sizeof time);
    ASSERT_EQ(0, CParameterManager_getValue(manager, indexOf("time stamp"), 1, time, sizeof time));
    EXPECT_EQ(std::vector<std::uint8_t>(kTime96ElementSize, 0), std::vector<std::uint8_t>(time, time + sizeof time));
    // the process-image entry is bound to its variable
    ASSERT_EQ(2u, fakeFront(1).networkVariables.size()) << "A500 asked and refused, A584 bound";
    // The front records refused requests too, and the rows are handled in order, so A584 comes
    // last. The row without a mapping never reached the front.
    EXPECT_EQ(0xA584, fakeFront(1).networkVariables.back().index);
    EXPECT_EQ(indexOf("remote mode 1 in the process image"), fakeFront(1).networkVariables.back().parameterIndex);
}

TEST_F(DictionaryBuilder, ValuesNeverAppearInTheReport) {
    ParameterDefinition secret = goodRow(406);
    secret.defaultValue = "4711x";
    build({secret});
    EXPECT_NE(std::string::npos, output.find("parameter 406 dropped: default\n"));
    // Searched without the trailing x, so that a partly printed value is found as well.
    EXPECT_EQ(std::string::npos, output.find("4711")) << output;
}

TEST_F(DictionaryBuilder, MappedEntriesFailAtOnceWhenTheLineDoesNotStart) {
    struct Line {
        const char* what;
        bool frontAvailable;   // OHardware_getCanLine hands out a front
        int networkVariable;   // the front's answer to a binding (2: not started)
        bool sdoRegistered;
        const char* variableAttribute;
    };
    // Without a front both mapped rows are dropped while their mapping is handled, and only the
    // local one counts. With a front that is not started just the binding of the variable fails,
    // so two rows are registered.
    const Line lines[] = {
        {"no front", false, 0, false, "CANopen mapping"},
        {"front not started", true, 2, true, "remote mode"},
    };
    // Runs on over both rounds (200 to 202, then 203 to 205), because the manager is kept and
    // would refuse an index used before.
    std::uint16_t index = 200;
    for (const Line& line : lines) {
        fakeCANopenReset();
        fakeFront(1).available = line.frontAvailable;
        fakeFront(1).networkVariableResult = line.networkVariable;
        ParameterDefinition variable = goodRow(index++);
        variable.mapping = "cop://1/1/A580/01/Unsigned16";
        variable.remoteMode = eRemoteNetworkVariable;
        ParameterDefinition sdo = goodRow(index++);
        sdo.mapping = "cop://1/2/5102/00/Unsigned32";
        ParameterDefinition local = goodRow(index++);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(line.sdoRegistered ? 2 : 1, build({variable, sdo, local})) << line.what;
        // The builder must not wait for a line that does not come up; the allowance grows with the
        // time scale of the test run.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500) * testTimeScale()) << line.what;
        expectOutcome(Case{line.what, variable, line.variableAttribute});
        expectOutcome(Case{line.what, sdo, line.sdoRegistered ? nullptr : "CANopen mapping"});
        expectOutcome(Case{line.what, local, nullptr});
    }
}

}  // namespace
