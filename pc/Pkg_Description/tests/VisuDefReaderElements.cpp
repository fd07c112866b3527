// What the definition reader makes of each element and attribute, over files
// derived from the shipped definition: conversions, masks, root attributes,
// level texts, replacement rules and unknown elements.
#include "DescriptionFixtures.h"

#include "Source_Com/CComParamVal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace descriptiontest;

namespace {
// Reads the shipped definition with `elements` added to its version; the
// version (null when the read failed).
struct VersionRead
{
    // Owns the model through a smart pointer, so the whole result has to stay alive for as long as
    // anything found in the model is used.
    ReadResult read;
    // Points into read.model and is not owned here. Tests must check it before use, because a
    // failed read leaves it null.
    CAppStorageSwVersion* version = nullptr;
};

// The elements go through a real file and the full reader, so a test sees them exactly as the
// reader delivers them among the shipped content. The version is looked up in the finished model,
// not caught during reading.
VersionRead readWithVersionContent(const QString& elements)
{
    VersionRead result;
    result.read = readDefinition(writeFixture(QStringLiteral("derived.xml"), shippedWithVersionContent(elements)));
    result.version = shippedVersion(result.read.model.get());
    return result;
}

// The first parameter of tab 399 whose content is `content`.
struct TabRead
{
    // Kept although most tests look only at the tab: it holds the model that the tab pointer leads
    // into, and its report explains a failed read.
    VersionRead read;
    // Null when the read failed or when the version has no tab 399. Both cases end up in the same
    // ASSERT of the calling test.
    CAppStorageTab* tab = nullptr;
};

// tabAttributes is pasted directly behind the closing quote of the id, so a non-empty value has to
// begin with a space, as in " timeUnit=\"ns\"". With an empty string the tag is plain <Tab
// id="399">, which is how the default values are tested.
TabRead readTab399(const QString& content, const QString& tabAttributes = QString())
{
    TabRead result;
    // The two-argument form of arg fills both places in one pass, so a "%1" inside the attributes
    // would not be replaced by the content.
    result.read = readWithVersionContent(QStringLiteral("<Tab id=\"399\"%1>%2</Tab>").arg(tabAttributes, content));
    if (result.read.version)
        result.tab = result.read.version->getTabs().value(399, nullptr);
    return result;
}

// Folds a missing tab and a too short parameter list into one null result, so callers need a
// single ASSERT_TRUE before they dereference. The pointer is valid only while the TabRead it came
// from exists.
CAppStorageParameter* tabParameter(const TabRead& read, int index = 0)
{
    return read.tab && read.tab->getParameters().size() > index ? read.tab->getParameters().at(index) : nullptr;
}
}

// Number handling of the root attributes. The authentication code is cut to 16 bits: 70000 - 65536
// = 4464. Each version part moves the earlier ones up by 8 bits, so "1.2.3" is 0x010203 = 66051,
// and a fifth part pushes the first out of the 32 bits, leaving 0x02030405. Missing attributes and
// parts that are no numbers read as 0.
TEST(VisuDefReaderElements, RootAttributes)
{
    // The "1..300" row pins two details at once: the empty part is skipped, and parts are joined
    // by OR without being cut to a byte. That gives 0x100 | 0x12C = 0x012C, where adding would
    // give 0x22C and counting the empty part would give 0x1012C.
    struct Case
    {
        QString attributes;
        qint16 authCode;
        qint32 version;
    } const cases[] = {
        {QStringLiteral("authCode=\"70000\" version=\"1.2.3\""), qint16(4464), 66051},
        {QStringLiteral("version=\"2\""), 0, 2},
        {QStringLiteral("authCode=\"12\" version=\"a.b\""), 12, 0},
        {QStringLiteral("authCode=\"x\""), 0, 0},
        {QStringLiteral("version=\"1.2.3.4.5\""), 0, 0x02030405},
        {QStringLiteral("version=\"1..300\""), 0, 0x012C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes.toStdString());
        // The pattern swaps the complete attribute list of the root's start tag, so an attribute
        // that a case does not name is really absent and not left over from the shipped file.
        const QString text = shippedDefinition().replace(
            QRegularExpression(QStringLiteral("<VisualizationDefinition [^>]*>")),
            QStringLiteral("<VisualizationDefinition ") + c.attributes + QLatin1Char('>'));
        const ReadResult read = readDefinition(writeFixture(QStringLiteral("root.xml"), text));
        ASSERT_TRUE(read.model);
        EXPECT_EQ(read.model->getAuthCode(), c.authCode);
        EXPECT_EQ(read.model->getVersion(), c.version);
    }
}

// Only comments outside the root element count. The revision and author placed inside a version
// must not displace the shipped ones, while the comment appended after the root still supplies the
// date.
TEST(VisuDefReaderElements, DocumentCommentsFeedTheVersionKeywords)
{
    const QString text = shippedWithVersionContent(QStringLiteral("<!-- $Revision: 99 $ $Author: inside $ -->"));
    const ReadResult read = readDefinition(writeFixture(QStringLiteral("svn.xml"),
                                                        text + QStringLiteral("<!-- $Date: 2027-01-02 12:00 $ -->\n")));
    ASSERT_TRUE(read.model);
    EXPECT_EQ(read.model->svnInfo().m_revision, QStringLiteral("1"));
    EXPECT_EQ(read.model->svnInfo().m_author, QStringLiteral("km09"));
    // The keyword held "2027-01-02 12:00"; only the part before the space is kept.
    EXPECT_EQ(read.model->svnInfo().m_date, QStringLiteral("2027-01-02"));
}

// One Generator element can yield several devices, one for each distinct id in its comma-separated
// list. Spaces around an id are removed, a repeated id counts once, and 999 is left out wherever
// it stands.
TEST(VisuDefReaderElements, GeneratorIdsAndLevels)
{
    const QString generator = QStringLiteral("<Generator id=\"2\" description=\"RF generator (ctrl_generator)\">");
    // The devices of one element share a type number: for " 12, 13 ,12" both get 13, although 12
    // comes last in the list. Ids that are no numbers still create devices, with type 0. The
    // deviceType of rows without ids is not compared, as the inner loop has nothing to visit.
    struct Case
    {
        const char* what;
        QString replacement;
        QStringList ids;
        int deviceType;
    } const cases[] = {
        {"repeated ids with spaces", QStringLiteral("<Generator id=\" 12, 13 ,12\" description=\"d\">"), {"12", "13"}, 13},
        {"999 alone", QStringLiteral("<Generator id=\"999\" description=\"d\">"), {}, 0},
        {"999 and 5", QStringLiteral("<Generator id=\"999,5\" description=\"d\">"), {"5"}, 5},
        {"empty id", QStringLiteral("<Generator description=\"d\">"), {}, 0},
        {"ids that are no numbers", QStringLiteral("<Generator id=\"x,2a\" description=\"d\">"), {"2a", "x"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadResult read =
            readDefinition(writeFixture(QStringLiteral("ids.xml"), shippedWith(generator, c.replacement)));
        ASSERT_TRUE(read.model);
        // keys() of the device map comes in string order and not in the order of the attribute,
        // which is why "x,2a" is expected as "2a", "x".
        EXPECT_EQ(read.model->getDevices().keys(), c.ids);
        for (const CAppStorageDev* device : read.model->getDevices()) {
            EXPECT_EQ(device->getDeviceType(), c.deviceType);
            EXPECT_EQ(device->getName(), QStringLiteral("d"));
        }
    }
}

// A version is stored once under each level it names, so the map keys show how the list was
// expanded: "1,3-5" becomes 1, 3, 4, 5.
TEST(VisuDefReaderElements, SoftwareVersionLevels)
{
    const QString levels = QStringLiteral("integrationLevel=\"0-3\"");
    // One bad part voids the whole list: "1,x" gives no level at all, not level 1. A missing
    // attribute has the same effect, and the version is then not reachable through the device,
    // although the device itself remains.
    struct Case
    {
        QString text;
        QList<int> levels;
    } const cases[] = {
        {QStringLiteral("integrationLevel=\"1,3-5\""), {1, 3, 4, 5}},
        {QStringLiteral("integrationLevel=\" 1 , 2 \""), {1, 2}},
        {QStringLiteral("integrationLevel=\"1,x\""), {}},
        {QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const ReadResult read = readDefinition(writeFixture(QStringLiteral("levels.xml"), shippedWith(levels, c.text)));
        ASSERT_TRUE(read.model);
        const CAppStorageDev* device = read.model->getDevices().value(QStringLiteral("2"));
        ASSERT_TRUE(device);
        EXPECT_EQ(device->getSwVersions().keys(), c.levels);
    }
}

// When two versions claim a level, the one read later gets it, level by level. The shipped version
// starts with 0-3, b takes 2 and adds 7, c takes 0-3 and 7, and d takes 0 back from c. The shipped
// version and b end up with no level, so the reader has to release them without touching those
// still in the map.
TEST(VisuDefReaderElements, LaterVersionTakesItsLevels)
{
    const ReadResult read = readDefinition(writeFixture(
        QStringLiteral("versions.xml"),
        shippedWith(QStringLiteral("  </Generator>"),
                    QStringLiteral("    <SoftwareVersion version=\"b\" integrationLevel=\"2,7\"/>\n"
                                   "    <SoftwareVersion version=\"c\" integrationLevel=\"0-3,7\"/>\n"
                                   "    <SoftwareVersion version=\"d\" integrationLevel=\"0\"/>\n  </Generator>"))));
    ASSERT_TRUE(read.model);
    const CAppStorageDev* device = read.model->getDevices().value(QStringLiteral("2"));
    ASSERT_TRUE(device);
    QStringList versions;
    for (const CAppStorageSwVersion* version : device->getSwVersions())
        versions.append(version->getVersion());
    // One entry for each of the levels 0, 1, 2, 3 and 7 in ascending order, so c appears four
    // times.
    EXPECT_EQ(versions, (QStringList{"d", "c", "c", "c", "c"}));
}

// Separates an absent or empty access flag, which gives the default (3 for read, 0 for write),
// from one that is present but unreadable, which gives 0: "abc" for the read flags is 0 and not 3.
TEST(VisuDefReaderElements, TabAttributes)
{
    // The flags are parsed as signed 16-bit numbers with the base taken from the prefix: "0x10" is
    // 16 and "010" is octal 8. So -1 is accepted and stored as 0xFFFF, while "0xFFFF" and "65535"
    // exceed 32767 and read as 0. The time unit is compared with case, so "NS" does not mean
    // nanoseconds.
    struct Case
    {
        QString attributes;
        quint16 read;
        quint16 write;
        bool nanoseconds;
    } const cases[] = {
        {QString(), 3, 0, false},
        {QStringLiteral(" AccessFlagsRead=\"\" AccessFlagsWrite=\"\""), 3, 0, false},
        {QStringLiteral(" AccessFlagsRead=\"0x10\" AccessFlagsWrite=\"010\""), 16, 8, false},
        {QStringLiteral(" AccessFlagsRead=\"-1\" AccessFlagsWrite=\"0x7FFF\""), 0xFFFF, 0x7FFF, false},
        {QStringLiteral(" AccessFlagsRead=\"0xFFFF\" AccessFlagsWrite=\"65535\""), 0, 0, false},
        {QStringLiteral(" AccessFlagsRead=\"abc\" timeUnit=\"ns\""), 0, 0, true},
        {QStringLiteral(" timeUnit=\"NS\""), 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes.toStdString());
        const TabRead read = readTab399(QString(), c.attributes);
        ASSERT_TRUE(read.tab);
        EXPECT_EQ(read.tab->getAccessFlagsRead(), c.read);
        EXPECT_EQ(read.tab->getAccessFlagsWrite(), c.write);
        EXPECT_EQ(read.tab->getTimeUnit(), c.nanoseconds);
        // The fixture sets none of the attributes behind this and the next three checks, so they
        // pin the defaults in each row.
        EXPECT_EQ(read.tab->getTitle(), QString());
        EXPECT_EQ(read.tab->getDescription(), QString());
        EXPECT_EQ(read.tab->getUserRole(), 0);
        EXPECT_EQ(read.tab->getModuleNumber(), 0);
    }
}

// Tab and SecureTab share one map keyed by id, so a later element replaces an earlier one even
// when the element name differs. The replaced tab already holds a widget, which has to be released
// along with it.
TEST(VisuDefReaderElements, LaterTabWithTheSameIdReplaces)
{
    const VersionRead read = readWithVersionContent(
        QStringLiteral("<Tab id=\"399\" title=\"first\"><Widget type=\"headline\"/></Tab>"
                       "<SecureTab id=\"399\" title=\"second\"/><Tab title=\"no id\"/>"));
    ASSERT_TRUE(read.version);
    EXPECT_EQ(read.version->getTabs().value(399)->getTitle(), QStringLiteral("second"));
    // A missing id reads as 0, so this tab is filed under key 0 instead of being dropped.
    EXPECT_EQ(read.version->getTabs().value(0)->getTitle(), QStringLiteral("no id"));
}

// Each row gives only the attributes under test and checks only the values they affect; the first
// row, with no attributes, fixes the defaults.
TEST(VisuDefReaderElements, ParameterAttributes)
{
    using Check = std::function<void(const CAppStorageParameter&)>;
    // Number rules worth knowing before changing the reader: limits accept hex only with a lower
    // case "0x", so "0x1F" is 31 but "0X1F" is 0, and 0xFFFFFFFF stays 4294967295 instead of
    // turning into -1. Names of data types and the word "true" are matched without regard to case,
    // whereas "yes" and "1" do not count as true.
    struct Case
    {
        QString attributes;
        Check check;
    } const cases[] = {
        {QString(), [](const CAppStorageParameter& p) {
             // An unknown data type falls back to the same sint32 as a missing one, as the
             // "nonsense" row shows.
             EXPECT_EQ(p.getDataType(), CComVariant::sint32);
             EXPECT_EQ(p.getId(), 0);
             EXPECT_EQ(p.getSubId(), 0);
             // The default of 1.0 applies only when the attribute is missing. The row with
             // scale="" expects 0.0, because an empty text is converted like any other.
             EXPECT_EQ(p.getScale(), 1.0);
             EXPECT_EQ(p.getStep(), 0.0f);
             // Base 10 is the default for number types. A vector gets 0 instead, unless the
             // attribute gives a base itself.
             EXPECT_EQ(p.getNumberSystemBase(), 10);
             EXPECT_FALSE(p.isWritable());
             EXPECT_FALSE(p.isWritableGiven());
             EXPECT_FALSE(p.isSaveToConfiguration());
         }},
        {QStringLiteral("id=\"5100\" sub-id=\"2\" datatype=\"UINT16\" description=\"d\" decimalPlaces=\"3\""),
         [](const CAppStorageParameter& p) {
             EXPECT_EQ(p.getId(), 5100);
             EXPECT_EQ(p.getSubId(), 2);
             EXPECT_EQ(p.getDataType(), CComVariant::uint16);
             EXPECT_EQ(p.getDescription(), QStringLiteral("d"));
             EXPECT_EQ(p.getDecimalPlaces(), 3);
         }},
        {QStringLiteral("datatype=\"vector\""), [](const CAppStorageParameter& p) { EXPECT_EQ(p.getNumberSystemBase(), 0); }},
        {QStringLiteral("datatype=\"vector\" numberSystemBase=\"16\""),
         [](const CAppStorageParameter& p) { EXPECT_EQ(p.getNumberSystemBase(), 16); }},
        {QStringLiteral("datatype=\"nonsense\""), [](const CAppStorageParameter& p) { EXPECT_EQ(p.getDataType(), CComVariant::sint32); }},
        {QStringLiteral("min=\"0x1F\" max=\"2.5\""), [](const CAppStorageParameter& p) {
             EXPECT_EQ(p.getMinValue(), 31.0);
             EXPECT_EQ(p.getMaxValue(), 2.5);
         }},
        {QStringLiteral("min=\"0X1F\" max=\"0xFFFFFFFF\""), [](const CAppStorageParameter& p) {
             EXPECT_EQ(p.getMinValue(), 0.0);
             EXPECT_EQ(p.getMaxValue(), 4294967295.0);
         }},
        {QStringLiteral("min=\"-1.5e3\" max=\"0xZZ\""), [](const CAppStorageParameter& p) {
             EXPECT_EQ(p.getMinValue(), -1500.0);
             EXPECT_EQ(p.getMaxValue(), 0.0);
         }},
        {QStringLiteral("scale=\"\" step=\"0.25\""), [](const CAppStorageParameter& p) {
             EXPECT_EQ(p.getScale(), 0.0);
             EXPECT_EQ(p.getStep(), 0.25f);
         }},
        {QStringLiteral("scale=\"0.1\""), [](const CAppStorageParameter& p) { EXPECT_EQ(p.getScale(), 0.1); }},
        {QStringLiteral("writable=\"TrUe\" saveToConfiguration=\"TRUE\""), [](const CAppStorageParameter& p) {
             EXPECT_TRUE(p.isWritable());
             EXPECT_TRUE(p.isWritableGiven());
             EXPECT_TRUE(p.isSaveToConfiguration());
         }},
        {QStringLiteral("writable=\"yes\" saveToConfiguration=\"1\""), [](const CAppStorageParameter& p) {
             EXPECT_FALSE(p.isWritable());
             // Whether writable was given is tracked apart from its value: "yes" is given but not
             // true, while an empty attribute counts as not given.
             EXPECT_TRUE(p.isWritableGiven());
             EXPECT_FALSE(p.isSaveToConfiguration());
         }},
        {QStringLiteral("writable=\"\""), [](const CAppStorageParameter& p) { EXPECT_FALSE(p.isWritableGiven()); }},
        {QStringLiteral("dynamicLimitChange=\"cyclicupper\""),
         [](const CAppStorageParameter& p) { EXPECT_EQ(p.getDynamicLimitChange(), 3); }},
        {QStringLiteral("dynamicLimitChange=\"sideways\""),
         [](const CAppStorageParameter& p) { EXPECT_EQ(p.getDynamicLimitChange(), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes.toStdString());
        const TabRead read = readTab399(QStringLiteral("<Parameter %1/>").arg(c.attributes));
        const CAppStorageParameter* parameter = tabParameter(read);
        ASSERT_TRUE(parameter);
        // Runs inside the scope of SCOPED_TRACE, so a failing check in one of the lambdas is
        // reported together with the attributes of its row.
        c.check(*parameter);
    }
}

// Covers repeated, incomplete and unknown children in one parameter. Text slots and values are
// keyed by position and the later entry wins, while slots of a bit field are kept by their order
// in the file.
TEST(VisuDefReaderElements, ParameterChildren)
{
    const TabRead read = readTab399(QStringLiteral(
        "<Parameter id=\"5\">"
        "<Enum value=\"1\" text_id=\"A\"/><Enum value=\"2\" text_id=\"B\"/><Enum value=\"1\" text_id=\"C\"><x/></Enum>"
        "<TextSlot position=\"0\" text_id=\"T0\"/><TextSlot position=\"1\" text_id=\"T1\"/>"
        "<TextSlot position=\"0\" text_id=\"T0b\"><Unknown><Deeper/></Unknown></TextSlot>"
        "<Value position=\"2\" value=\"1.5\" rangeMinValue=\"-1\" rangeMaxValue=\"x\"/>"
        "<Value position=\"2\" value=\"2.5\"/>"
        "<Bit position=\"4\" color=\"purple\" value=\"TRUE\" description=\"b\"/>"
        "<Bitfield><Slot><Bit position=\"1\" color=\"red\"/><TextSlot position=\"0\" text_id=\"S1\"/></Slot>"
        "<Slot/><Slot><TextSlot position=\"0\" text_id=\"S3\"/></Slot></Bitfield>"
        "<Unknown><Parameter id=\"77\"/></Unknown>"
        "</Parameter>"));
    const CAppStorageParameter* parameter = tabParameter(read);
    ASSERT_TRUE(parameter);
    // Parameter 77 sits inside an unknown element and must not surface as a second parameter of
    // the tab.
    EXPECT_EQ(read.tab->getParameters().size(), 1);
    EXPECT_EQ(parameter->enumTexts().value(1), QStringLiteral("C"));
    EXPECT_EQ(parameter->enumTexts().value(2), QStringLiteral("B"));
    // The order list records each Enum element, repeats included, while the text map keeps only
    // the last text for a value. Hence 1 appears twice here, yet its text is "C" alone.
    EXPECT_EQ(parameter->enumOrder(), (QList<int>{1, 2, 1}));
    ASSERT_EQ(parameter->getTextSlotCount(), 2);
    EXPECT_EQ(parameter->findTextSlot(0)->getTextId(), QStringLiteral("T0b"));
    EXPECT_EQ(parameter->findTextSlot(1)->getTextId(), QStringLiteral("T1"));
    ASSERT_EQ(parameter->getValueCount(), 1);
    EXPECT_EQ(parameter->findValue(2)->getValue(), 2.5);
    ASSERT_TRUE(parameter->getBit());
    EXPECT_EQ(parameter->getBit()->getPosition(), 4);
    // An unknown color name such as "purple" falls back to white and does not discard the bit.
    EXPECT_EQ(parameter->getBit()->getColor(), int(CAppStorageBit::e_bc_White));
    EXPECT_TRUE(parameter->getBit()->getValue());
    EXPECT_EQ(parameter->getBit()->getDescription(), QStringLiteral("b"));
    const QList<CAppStorageSlotPtr> slotList = parameter->getSlots();
    ASSERT_EQ(slotList.size(), 3);
    ASSERT_TRUE(slotList.at(0));
    EXPECT_EQ(slotList.at(0)->getBit()->getColor(), int(CAppStorageBit::e_bc_Red));
    EXPECT_EQ(slotList.at(0)->getTextSlot()->getTextId(), QStringLiteral("S1"));
    // A Slot element has no position in this file, and -1 marks that; its place in the list is
    // what identifies it.
    EXPECT_EQ(slotList.at(0)->getPosition(), -1);
    // An empty Slot leaves a null entry, so the slot after it keeps index 2. Code that walks the
    // list has to expect null.
    EXPECT_FALSE(slotList.at(1));
    ASSERT_TRUE(slotList.at(2));
    EXPECT_FALSE(slotList.at(2)->getBit());
    EXPECT_EQ(slotList.at(2)->getTextSlot()->getTextId(), QStringLiteral("S3"));
}

// An empty value attribute converts to 0.0 and the entry is kept with its range limits.
TEST(VisuDefReaderElements, ValueEntryAttributes)
{
    const TabRead read = readTab399(
        QStringLiteral("<Parameter><Value position=\"3\" value=\"\" rangeMinValue=\"-1.25\" rangeMaxValue=\"7\"/></Parameter>"));
    const CAppStorageParameter* parameter = tabParameter(read);
    ASSERT_TRUE(parameter);
    const CAppStorageValue* value = parameter->findValue(3);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->getValue(), 0.0);
    EXPECT_EQ(value->getRangeMinValue(), -1.25);
    EXPECT_EQ(value->getRangeMaxValue(), 7.0);
}

// Type names match without regard to case, and an unknown type still produces a widget, of kind
// None, so its description is not lost. The preferred column span is limited to 3, so 5 becomes 3;
// zero, negative or missing values all become 127.
TEST(VisuDefReaderElements, WidgetAttributesAndChildren)
{
    struct Case
    {
        QString attributes;
        int kind;
        int span;
    } const cases[] = {
        {QStringLiteral("type=\"InputField\" prefColSpan=\"2\""), int(AppWidgetType::e_wt_InputField), 2},
        {QStringLiteral("type=\"valueoutput\" prefColSpan=\"5\""), int(AppWidgetType::e_wt_ValueOutput), 3},
        {QStringLiteral("type=\"valueoutput\" prefColSpan=\"0\""), int(AppWidgetType::e_wt_ValueOutput), 127},
        {QStringLiteral("type=\"valueoutput\" prefColSpan=\"-2\""), int(AppWidgetType::e_wt_ValueOutput), 127},
        {QStringLiteral("type=\"nowidget\""), int(AppWidgetType::e_wt_None), 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes.toStdString());
        const TabRead read = readTab399(QStringLiteral("<Widget %1 description=\"w\"/>").arg(c.attributes));
        ASSERT_TRUE(read.tab);
        ASSERT_EQ(read.tab->getWidgetCount(), 1);
        EXPECT_EQ(int(read.tab->getWidget(0)->getType()), c.kind);
        EXPECT_EQ(read.tab->getWidget(0)->getPrefColSpan(), c.span);
        EXPECT_EQ(read.tab->getWidget(0)->getDescription(), QStringLiteral("w"));
    }
    // A widget holds a single parameter and a single text slot, so the later element replaces the
    // earlier one. The first parameter carries a text slot of its own, which makes the replacement
    // release a nested object too. Conditions and variables are collected in lists instead.
    const TabRead read = readTab399(QStringLiteral(
        "<Widget type=\"inputfield\"><Parameter id=\"1\"><TextSlot position=\"0\" text_id=\"old\"/></Parameter>"
        "<TextSlot position=\"0\" text_id=\"H1\"/><TextSlot position=\"0\" text_id=\"H2\"/>"
        "<Parameter id=\"2\"/><Condition expression=\"a\"/><Variable name=\"v\" value=\"1\" type=\"constant\"/></Widget>"));
    ASSERT_TRUE(read.tab);
    const CAppStorageWidget* widget = read.tab->getWidget(0);
    EXPECT_EQ(widget->getParameter()->getId(), 2);
    EXPECT_EQ(widget->getTextSlot()->getTextId(), QStringLiteral("H2"));
    EXPECT_EQ(widget->getConditions().size(), 1);
    EXPECT_EQ(widget->getVariables().size(), 1);
}

// Incomplete entries are dropped: a UniversalInfo without a name, a condition without an
// expression, and a variable lacking its name or value. Repeated parameters of a tab are appended
// in file order, unlike those of a widget.
TEST(VisuDefReaderElements, TabEntriesKeptOrDropped)
{
    const TabRead read = readTab399(QStringLiteral(
        "<UniversalInfo name=\"n\" description=\"d\" value=\"v\"><x/></UniversalInfo><UniversalInfo value=\"no name\"/>"
        "<Condition effect=\"writeAccess\" type=\"dynamic\" expression=\"e1\"/>"
        "<Condition effect=\"WriteAccess\" type=\"static\" expression=\"e2\"/><Condition effect=\"visibility\"/>"
        "<Variable name=\"a\" type=\"expression\" value=\"x+1\"/><Variable name=\"b\" type=\"other\" value=\"2\"/>"
        "<Variable name=\"c\"/><Variable value=\"3\"/>"
        "<Parameter id=\"7\"/><Parameter id=\"8\"/>"));
    ASSERT_TRUE(read.tab);
    ASSERT_EQ(read.tab->getUniversalInfos().size(), 1);
    EXPECT_EQ(read.tab->getUniversalInfos().at(0)->getValue(), QStringLiteral("v"));
    ASSERT_EQ(read.tab->getConditions().size(), 2);
    EXPECT_EQ(read.tab->getConditions().at(0)->getEffect(), 1);
    EXPECT_EQ(read.tab->getConditions().at(0)->getType(), 1);
    // Effect names are compared with case, so "WriteAccess" is not recognized and gives 0, where
    // "writeAccess" gave 1. The condition stays in the list all the same.
    EXPECT_EQ(read.tab->getConditions().at(1)->getEffect(), 0);
    EXPECT_EQ(read.tab->getConditions().at(1)->getType(), 0);
    ASSERT_EQ(read.tab->getVariables().size(), 2);
    EXPECT_EQ(read.tab->getVariables().at(0)->getType(), 1);
    // The unknown type "other" reads as 0, and the variable is kept because it has a name and a
    // value.
    EXPECT_EQ(read.tab->getVariables().at(1)->getType(), 0);
    ASSERT_EQ(read.tab->getParameters().size(), 2);
    EXPECT_EQ(read.tab->getParameters().at(1)->getId(), 8);
}

// The indicator has room for one parameter, so the second replaces the first together with the
// text slot that the first one owned.
TEST(VisuDefReaderElements, StatusIndicatorLaterParameterReplaces)
{
    const VersionRead read = readWithVersionContent(QStringLiteral(
        "<StatusIndicator description=\"second\"><Parameter id=\"1\"><TextSlot position=\"0\" text_id=\"t\"/></Parameter>"
        "<Parameter id=\"5115\" datatype=\"uint8\"/></StatusIndicator>"));
    ASSERT_TRUE(read.version);
    ASSERT_TRUE(read.version->getStatusIndicator());
    EXPECT_EQ(read.version->getStatusIndicator()->getDescription(), QStringLiteral("second"));
    EXPECT_EQ(read.version->getStatusIndicator()->getParameter()->getId(), 5115);
}

// A later non-empty list replaces an earlier one of the same kind, so of the two service lists
// only parameter 105 remains. The empty UserParameters at the end does not clear the four entries
// read before it.
TEST(VisuDefReaderElements, FingerprintLists)
{
    const VersionRead read = readWithVersionContent(QStringLiteral(
        "<Fingerprint>"
        "<ServiceParameters><Parameter datatype=\"uint16\" id=\"5100\" sub-id=\"1\" Value=\"42\"/></ServiceParameters>"
        "<UserParameters>"
        "<Parameter datatype=\"vector\" id=\"6\" sub-id=\"1\" description=\"text\" Value=\"abc\"/>"
        "<Unknown><Parameter datatype=\"uint8\" id=\"99\" sub-id=\"1\" Value=\"1\"/></Unknown>"
        "<Parameter id=\"7\" sub-id=\"2\" value=\"lower case\"/>"
        "<Parameter datatype=\"uint8\" id=\"8\" sub-id=\"1\" Value=\"5\"><Child/><Child><Deeper/></Child></Parameter>"
        "<Parameter datatype=\"uint8\" id=\"9\" sub-id=\"1\" Value=\"6\"/>"
        "</UserParameters>"
        "<ServiceParameters><Parameter datatype=\"sint32\" id=\"105\" sub-id=\"1\" Value=\"2\"/></ServiceParameters>"
        "<UserParameters/>"
        "</Fingerprint>"));
    ASSERT_TRUE(read.version);
    // Kept in a local because the list pointers below are obtained through it and used over
    // several statements.
    const CAppSmartStorageFingerprint fingerprint = read.version->getFingerprint();
    EXPECT_FALSE(fingerprint.isEmpty());
    ASSERT_TRUE(fingerprint.getServiceParameters());
    ASSERT_EQ(fingerprint.getServiceParameters()->size(), 1);
    EXPECT_EQ(fingerprint.getServiceParameters()->at(0).getId(), 105);
    const CComParamValList* user = fingerprint.getUserParameters();
    ASSERT_TRUE(user);
    // Entries 6, 7, 8 and 9 remain. Parameter 99 is skipped with its unknown parent, and the
    // children inside parameter 8 must not make the reader lose its place before 9.
    ASSERT_EQ(user->size(), 4);
    EXPECT_EQ(user->at(0).getDataType(), CComVariant::vector);
    EXPECT_EQ(user->at(0).getValue().toText(), QStringLiteral("abc"));
    EXPECT_EQ(user->at(0).getDescription(), QStringLiteral("text"));
    EXPECT_EQ(user->at(1).getId(), 7);
    EXPECT_EQ(user->at(1).getSubId(), 2);
    // This entry has no datatype, and its value is spelled in lower case, where the others use
    // "Value". It stays in the list with type none, whereas a tab's parameter without a datatype
    // becomes sint32.
    EXPECT_EQ(user->at(1).getDataType(), CComVariant::none);
    EXPECT_EQ(user->at(2).getId(), 8);
    // Compares against a variant built as uint8, so the text "5" must have been converted by the
    // entry's datatype and not kept as text.
    EXPECT_TRUE(user->at(2).getValue() == CComVariant(quint32(5), CComVariant::uint8));
    EXPECT_EQ(user->at(3).getId(), 9);
    // The tabs after the fingerprint are still read.
    EXPECT_TRUE(read.version->getTabs().contains(908));
}

// A list that is absent from the file is a null pointer, not an empty list, so users of the
// fingerprint have to check each list before reading it.
TEST(VisuDefReaderElements, FingerprintWithOneListOrNone)
{
    const VersionRead onlyUser = readWithVersionContent(QStringLiteral(
        "<Fingerprint><UserParameters><Parameter datatype=\"uint16\" id=\"5100\" sub-id=\"1\" Value=\"42\"/>"
        "</UserParameters></Fingerprint>"));
    ASSERT_TRUE(onlyUser.version);
    EXPECT_FALSE(onlyUser.version->getFingerprint().isEmpty());
    EXPECT_FALSE(onlyUser.version->getFingerprint().getServiceParameters());
    ASSERT_TRUE(onlyUser.version->getFingerprint().getUserParameters());
    const CComParamVal value = onlyUser.version->getFingerprint().getUserParameters()->at(0);
    EXPECT_EQ(value.getDataType(), CComVariant::uint16);
    EXPECT_TRUE(value.getValue() == CComVariant(quint32(42), CComVariant::uint16));

    const VersionRead emptyList = readWithVersionContent(QStringLiteral("<Fingerprint><UserParameters/></Fingerprint>"));
    ASSERT_TRUE(emptyList.version);
    // An element with nothing in its lists counts the same as no fingerprint.
    EXPECT_TRUE(emptyList.version->getFingerprint().isEmpty());
}

// Unknown content is skipped by counting its nesting, so no depth of it
// exhausts the reader's stack.
TEST(VisuDefReaderElements, DeeplyNestedUnknownContentIsSkipped)
{
    const int depth = 100000;
    QString nested;
    // One level takes 3 characters to open and 4 to close, so 8 for each level covers the whole
    // text without growing the string.
    nested.reserve(depth * 8);
    for (int i = 0; i < depth; ++i)
        nested += QStringLiteral("<x>");
    for (int i = 0; i < depth; ++i)
        nested += QStringLiteral("</x>");
    // The parameter behind the nesting is the real check: it is found only if the count returns to
    // zero exactly at the last end tag.
    const TabRead read = readTab399(nested + QStringLiteral("<Parameter id=\"12\"/>"));
    ASSERT_TRUE(read.tab) << read.read.read.report.toStdString();
    ASSERT_EQ(read.tab->getParameters().size(), 1);
    EXPECT_EQ(read.tab->getParameters().at(0)->getId(), 12);
}

// Places an unknown element at the levels of generator, tab, widget, widget content and bit field.
// The results must equal those of the shipped file.
TEST(VisuDefReaderElements, UnknownElementsAnywhereAreSkipped)
{
    // Holds known element names on purpose, with ids the shipped checks do not expect: a reader
    // that looked inside would report tab 5 or device 3. The ids also differ from the search texts
    // below, so no replacement matches inside an inserted block.
    const QString unknown = QStringLiteral("<Extra a=\"1\"><Tab id=\"5\"/><Generator id=\"3\"/></Extra>");
    QString text = shippedDefinition();
    text.replace(QStringLiteral("<Generator id=\"2\""), unknown + QStringLiteral("<Generator id=\"2\""));
    text.replace(QStringLiteral("<Tab id=\"0\""), unknown + QStringLiteral("<Tab id=\"0\""));
    text.replace(QStringLiteral("<Widget type=\"headline\">"), unknown + QStringLiteral("<Widget type=\"headline\">") + unknown);
    text.replace(QStringLiteral("<Bitfield>"), QStringLiteral("<Bitfield>") + unknown);
    const ReadResult read = readDefinition(writeFixture(QStringLiteral("unknown.xml"), text));
    ASSERT_TRUE(read.model);
    EXPECT_EQ(read.model->getDevices().keys(), QStringList{QStringLiteral("2")});
    const CAppStorageSwVersion* version = shippedVersion(read.model.get());
    ASSERT_TRUE(version);
    EXPECT_FALSE(version->getTabs().contains(5));
    EXPECT_EQ(version->getTabs().value(0)->getWidgetCount(), 9);
    // The unknown child of the bit field must not count as a slot, not even as a null one, since
    // that would shift the slots after it.
    EXPECT_EQ(version->getStatusIndicator()->getParameter()->getSlots().size(), 4);
}
