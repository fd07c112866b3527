// Description model from the root down to the widget: device and version
// look-ups in key order, integration-level texts, widget keywords, column
// spans and kind names, defaults, bad input, and who deletes what.
#include "Source_App/CAppStorageVisuDef.h"

#include <QMetaEnum>

#include <gtest/gtest.h>

#include <map>

using namespace AppWidgetType;

// --- devices and software versions --------------------------------------------------

TEST(DescriptionModel, DevicesAreEnteredUnderTheirIdTexts)
{
    // The ids go in one after another for the same device, so one row can mix ids that are entered
    // with ids that are skipped.
    struct Case
    {
        QStringList ids;
        QStringList keys; // entered, in key order
    };
    const Case cases[] = {
        {{"12", "999"}, {"12"}},                  // "not entered" is skipped
        {{"999"}, {}},
        {{"0999", "+999", " 999"}, {}},            // all read as 999
        {{"abc"}, {"abc"}},                       // no number: reads as 0, entered
        {{"", "7"}, {"", "7"}},
        {{"5", "10", "2"}, {"10", "2", "5"}},     // text order, not number order
        {{"9990", "99"}, {"99", "9990"}},
    };
    // Root and device are new for each row, and the device may live on the stack because a root
    // does not delete its devices.
    for (const Case& c : cases) {
        CAppStorageVisuDef root;
        CAppStorageDev device;
        for (const QString& id : c.ids) {
            // The id goes in before the device type is set, so for the row {"999"} the device
            // still has type -1 here. The skip must therefore come from the id text, not from the
            // type stored in the device.
            root.addDev(id, &device);
            device.setDeviceType(id.toInt());
        }
        EXPECT_EQ(root.getDevices().keys(), c.keys) << c.ids.join(',').toStdString();
        // With no entry the expected first device is null. Otherwise it is the one device,
        // whichever of its ids sorts first.
        EXPECT_EQ(root.getFirstDev(), c.keys.isEmpty() ? nullptr : &device) << c.ids.join(',').toStdString();
    }
}

TEST(DescriptionModel, LastIdOfAnElementStaysTheDeviceType)
{
    // Here the type is set before each addDev, the reverse of the test above. "12" is entered,
    // "999" is not, yet the skipped id still leaves its mark because setDeviceType overwrites 12
    // with 999.
    CAppStorageVisuDef root;
    CAppStorageDev device;
    for (const QString& id : {QStringLiteral("12"), QStringLiteral("999")}) {
        device.setDeviceType(id.toInt());
        root.addDev(id, &device);
    }
    EXPECT_EQ(root.getDevices().keys(), QStringList{"12"});
    EXPECT_EQ(device.getDeviceType(), 999);
}

TEST(DescriptionModel, FirstDeviceIsTheSmallestIdText)
{
    CAppStorageVisuDef root;
    EXPECT_EQ(root.getFirstDev(), nullptr);
    CAppStorageDev ten, five;
    // The smaller number goes in first, so neither insertion order nor number order could make ten
    // the first device. As text "10" sorts before "5", since '1' is less than '5'.
    root.addDev("5", &five);
    root.addDev("10", &ten);
    EXPECT_EQ(root.getFirstDev(), &ten);
    root.addDev("10", &five); // replaces the entry
    EXPECT_EQ(root.getFirstDev(), &five);
}

TEST(DescriptionModel, FirstSoftwareVersionIsTheLowestLevel)
{
    CAppStorageDev device;
    EXPECT_EQ(device.getFirstSwVersion(), nullptr);
    // The versions are on the heap because the device deletes them in its destructor. A stack
    // object here would be deleted wrongly.
    auto* high = new CAppStorageSwVersion;
    auto* low = new CAppStorageSwVersion;
    // The higher levels are added first, so the result depends on the sorted keys and not on the
    // order of the calls.
    device.addSwVersion({7, 9}, high);
    device.addSwVersion({3, 1}, low);
    EXPECT_EQ(device.getFirstSwVersion(), low);
    // A version is entered once per level: two versions with two levels each give four keys.
    EXPECT_EQ(device.getSwVersions().keys(), (QList<int>{1, 3, 7, 9}));
}

TEST(DescriptionModel, IntegrationLevelTexts)
{
    struct Case
    {
        QList<int> levels;
        const char* text;
    };
    // Neighbouring levels join into one "first-last" run, and a gap starts a new part after a
    // comma. {0, 1, 2, 5} gives the run 0 to 2 and then the single 5, so "0-2, 5". In "-2-0" the
    // first dash is a sign and the second joins the run. A repeated level counts once, as in {2,
    // 2, 3}.
    const Case cases[] = {
        {{}, ""},
        {{4}, "4"},
        {{1, 2}, "1-2"},
        {{0, 1, 2, 5}, "0-2, 5"},
        {{1, 3, 4}, "1, 3-4"},
        {{1, 2, 3, 7, 9, 10}, "1-3, 7, 9-10"},
        {{5, 3, 1}, "1, 3, 5"},
        {{10, 9, 8}, "8-10"},
        {{-2, -1, 0, 4}, "-2-0, 4"},
        {{2, 2, 3}, "2-3"},
    };
    for (const Case& c : cases) {
        CAppStorageDev device;
        auto* version = new CAppStorageSwVersion;
        auto* other = new CAppStorageSwVersion;
        // Level 100 lies outside every row, so addSwVersion never replaces this entry and the
        // device still deletes the second version in each pass.
        device.insertSwVersion(100, other); // other versions do not count
        device.addSwVersion(c.levels, version);
        EXPECT_EQ(device.getIntegrationLevelText(version), QString::fromLatin1(c.text));
        if (c.levels.isEmpty())
            delete version; // under no level: the device does not hold it
    }
    CAppStorageDev device;
    // A null version is a valid argument and gives an empty text, even on a device that holds no
    // versions.
    EXPECT_EQ(device.getIntegrationLevelText(nullptr), QString());
}

TEST(DescriptionModel, SoftwareVersionTextsOnePerVersionSorted)
{
    CAppStorageDev device;
    auto* a = new CAppStorageSwVersion;
    auto* b = new CAppStorageSwVersion;
    auto* c = new CAppStorageSwVersion;
    // The names differ from the level order on purpose: b holds the lowest levels, then c, then a.
    // The versions are also added out of order, so the expected lists can only come from sorting.
    device.addSwVersion({1, 2}, b);
    device.addSwVersion({10}, a);
    device.addSwVersion({3, 5}, c);
    // The list starts with four nulls while the device has three versions. A method that appended
    // to the list or overwrote it in place would leave nulls behind.
    QList<CAppStorageSwVersion*> versions{nullptr, nullptr, nullptr, nullptr};
    const QStringList texts = device.getSwVersionTexts(&versions);
    // The two results do not match index by index. "1-2" sorts before "10" because '-' has a lower
    // code than '0', so texts[1] belongs to a while versions[1] is c. Do not pair them by
    // position.
    EXPECT_EQ(texts, (QStringList{"1-2", "10", "3, 5"})) << "code-unit order";
    EXPECT_EQ(versions, (QList<CAppStorageSwVersion*>{b, c, a})) << "emptied first, in level order";
    // The list argument is optional, and leaving it out does not change the texts.
    EXPECT_EQ(device.getSwVersionTexts(), texts);
}

// --- widgets and tabs ---------------------------------------------------------------

TEST(DescriptionModel, WidgetKeywordsInAnyLetterCase)
{
    // The map is keyed by pointer, so it sorts by address and not by spelling. That is enough for
    // walking through it, but looking up a keyword with another literal would not be reliable.
    const std::map<const char*, E_WidgetType_t> keywords{
        {"empty", e_wt_EmptyWidget},
        {"emptyline", e_wt_EmptyLine},
        {"headline", e_wt_HeaderWidget},
        {"rcptocsvtranslator", e_wt_rcpToCsvTranslator},
        {"csvtorcptranslator", e_wt_csvToRcpTranslator},
        {"savecurrenttabparambutton", e_wt_ReadCurTabParamButton},
        {"saveallparambutton", e_wt_ReadAllParamButton},
        {"loadparambutton", e_wt_WriteParamButton},
        {"statictext", e_wt_StaticText},
        {"doubleparameteroutputfield", e_wt_DoubleParameterOutputField},
        {"bargraph", e_wt_Bargraph},
        {"enumoutput", e_wt_EnumOutput},
        {"readfilebutton", e_wt_ReadFileButton},
        {"textoutput", e_wt_TextOutput},
        {"textoutputshort", e_wt_TextOutputShort},
        {"valueoutput", e_wt_ValueOutput},
        {"valueviewbitfield", e_wt_ValueViewBitfield},
        {"vltimeroutput", e_wt_VlTimerOutput},
        {"5bytetimer", e_wt_5ByteTimer},
        {"binaryswitches", e_wt_BinarySwitches},
        {"checkboxfield", e_wt_CheckBoxField},
        {"doubleparameterinputfield", e_wt_DoubleParameterInputField},
        {"dropdownlist", e_wt_DropDownList},
        {"ethernetinput", e_wt_EthernetInput},
        {"inputfield", e_wt_InputField},
        {"pushbutton", e_wt_PushButton},
        {"bitbutton", e_wt_SingleBitButton},
        {"textinput", e_wt_TextInput},
        {"timesyncbutton", e_wt_TimeSyncButton},
        {"togglebutton", e_wt_ToggleButton},
        {"vlcapacitor", e_wt_VlCapacitor},
        {"vltimer", e_wt_VlTimer},
        {"writefilebutton", e_wt_WriteFileButton},
    };
    // The size is checked on both sides: the loop below proves that these 33 keywords work, and
    // the equal size of the model's own map shows that it has no further ones.
    ASSERT_EQ(keywords.size(), 33u);
    EXPECT_EQ(CAppStorageWidget::keywordMap().size(), 33);
    for (const auto& [keyword, type] : keywords) {
        const QString lower = QString::fromLatin1(keyword);
        QString mixed = lower;
        // Every second character from index 0 is raised, so "empty" becomes "EmPtY". A digit such
        // as the '5' in "5bytetimer" stays as it is.
        for (int i = 0; i < mixed.size(); i += 2)
            mixed[i] = mixed[i].toUpper();
        for (const QString& text : {lower, lower.toUpper(), mixed}) {
            CAppStorageWidget widget;
            widget.setKeyword(text);
            EXPECT_EQ(widget.getType(), type) << text.toStdString();
            EXPECT_EQ(widget.getKeyword(), lower) << text.toStdString();
        }
    }
    // Near misses count as unknown: an inner or trailing space is not removed, and words taken
    // from kind names, such as "error" and "none", are not keywords.
    const char* unknown[] = {"", "-1", "input field", "inputfield ", "error", "none", "widget"};
    for (const char* text : unknown) {
        CAppStorageWidget widget;
        // A valid keyword is set first, so the check of e_wt_None proves that an unknown text
        // resets the type instead of leaving the old one.
        widget.setKeyword(QStringLiteral("inputfield"));
        // The text goes in upper case and is expected back in lower case, so the keyword is stored
        // lowered even when it matches no kind.
        widget.setKeyword(QString::fromLatin1(text).toUpper());
        EXPECT_EQ(widget.getType(), e_wt_None) << text;
        EXPECT_EQ(widget.getKeyword(), QString::fromLatin1(text)) << text;
    }
}

TEST(DescriptionModel, WidgetKindNamesThroughTheMetaObject)
{
    // QMetaEnum::fromType needs the enum to be registered with Qt's meta-object system. Without
    // that this line does not compile.
    const QMetaEnum kinds = QMetaEnum::fromType<E_WidgetType_t>();
    EXPECT_STREQ(kinds.name(), "E_WidgetType_t");
    // Some values carry two names, a range mark and a kind. The lookup by value returns the name
    // declared first, so the order of names inside the enum matters: 34 gives
    // e_wt_WriteFileButton, although e_wt_MaxInputWidget has the same value.
    const std::map<int, const char*> names{
        {0, "e_wt_MinNoWidget"},    {1, "e_wt_Error"},          {2, "e_wt_MinStaticWidget"},
        {7, "e_wt_ReadCurTabParamButton"}, {10, "e_wt_StaticText"}, {11, "e_wt_MinOutputWidget"},
        {19, "e_wt_VlTimerOutput"}, {20, "e_wt_MinInputWidget"}, {26, "e_wt_InputField"},
        {28, "e_wt_SingleBitButton"}, {34, "e_wt_WriteFileButton"},
    };
    for (const auto& [value, name] : names)
        EXPECT_STREQ(kinds.valueToKey(value), name) << value;
    EXPECT_EQ(kinds.valueToKey(35), nullptr);
    EXPECT_EQ(kinds.keyToValue("e_wt_MaxInputWidget"), 34);
    // The count is of names and not of values, so both names of 34 are included. Adding a kind or
    // a range mark changes this number.
    EXPECT_EQ(kinds.keyCount(), 43);

    // The rows test the edges of the input range: e_wt_VlTimerOutput is 19, just below
    // e_wt_MinInputWidget at 20, and e_wt_WriteFileButton is 34, the upper mark. A new kind must
    // be placed on the right side of these marks.
    const struct
    {
        E_WidgetType_t type;
        bool input;
    } ranges[] = {{e_wt_None, false}, {e_wt_StaticText, false}, {e_wt_VlTimerOutput, false},
                  {e_wt_ReadFileButton, false}, {e_wt_5ByteTimer, true}, {e_wt_WriteFileButton, true}};
    for (const auto& r : ranges)
        EXPECT_EQ(isInputWidget(r.type), r.input) << r.type;
}

TEST(DescriptionModel, WidgetColumnSpans)
{
    // Zero and negative spans are stored as 127, while spans above 3 are cut to 3. The lowest int
    // is written as a subtraction because 2147483648 does not fit an int literal.
    const struct
    {
        int span;
        int stored;
    } cases[] = {{0, 127}, {-4, 127}, {-2147483647 - 1, 127}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {7, 3}, {2147483647, 3}};
    for (const auto& c : cases) {
        CAppStorageWidget widget;
        widget.setPrefColSpan(c.span);
        EXPECT_EQ(widget.getPrefColSpan(), c.stored) << c.span;
    }
    // A span that was never set differs from one set to 0: the first stays 1, the second becomes
    // 127.
    EXPECT_EQ(CAppStorageWidget().getPrefColSpan(), 1) << "never set";
}

TEST(DescriptionModel, FreshTabWidgetAndRootHaveTheDefaults)
{
    // The objects are const, so this also checks that the getters can be called on a const model.
    // Unset texts are mostly "-1" and not empty, so isEmpty() does not tell whether they were
    // given.
    const CAppStorageTab tab;
    EXPECT_EQ(tab.getId(), -1);
    EXPECT_EQ(tab.getUserRole(), -1);
    EXPECT_EQ(tab.getTitle(), QStringLiteral("-1"));
    EXPECT_EQ(tab.getDescription(), QStringLiteral("-1"));
    EXPECT_EQ(tab.getModuleNumber(), -1);
    EXPECT_EQ(tab.getAccessFlagsRead(), 0);
    EXPECT_EQ(tab.getAccessFlagsWrite(), 0);
    EXPECT_FALSE(tab.getTimeUnit());
    EXPECT_EQ(tab.getWidgetCount(), 0);
    const CAppStorageWidget widget;
    EXPECT_EQ(widget.getType(), e_wt_None);
    EXPECT_EQ(widget.getKeyword(), QStringLiteral("-1"));
    EXPECT_EQ(widget.getDescription(), QStringLiteral("-1"));
    EXPECT_EQ(widget.getTextSlot(), nullptr);
    EXPECT_EQ(widget.getParameter(), nullptr);
    const CAppStorageVisuDef root;
    EXPECT_EQ(root.getAuthCode(), 0);
    EXPECT_EQ(root.getVersion(), 0);
    EXPECT_TRUE(root.svnInfo().m_revision.isEmpty());
    const CAppStorageDev device;
    EXPECT_EQ(device.getDeviceType(), -1);
    EXPECT_EQ(device.getName(), QStringLiteral("0"));
    const CAppStorageSwVersion version;
    EXPECT_TRUE(version.getFingerprint().isEmpty());
    EXPECT_EQ(version.getStatusIndicator(), nullptr);
    EXPECT_EQ(version.getDeviceMessages(), nullptr);
}

TEST(DescriptionModel, WidgetIndexOutsideTheTab)
{
    CAppStorageTab tab;
    // The tab takes over both widgets and deletes them, so the test frees nothing itself.
    auto* first = new CAppStorageWidget;
    auto* second = new CAppStorageWidget;
    tab.addWidget(first);
    tab.addWidget(second);
    EXPECT_EQ(tab.getWidget(0), first);
    EXPECT_EQ(tab.getWidget(1), second);
#ifdef QT_NO_DEBUG
    // With QT_NO_DEBUG set, an index below zero or past the end gives a null pointer.
    for (int index : {-1, 2, 1000})
        EXPECT_EQ(tab.getWidget(index), nullptr) << index;
#else
    // In other builds the same call stops the program. EXPECT_DEATH runs it in a child process and
    // looks for the text in that process's error output.
    EXPECT_DEATH(tab.getWidget(2), "out of range");
#endif
}

// --- ownership ------------------------------------------------------------------------------

namespace {
// Deletions per kind of object, counted by subclasses.
std::map<std::string, int> g_deleted;

// Works for a base with a default constructor and a virtual destructor; the override below does
// not compile otherwise. The virtual destructor also makes a delete through a base pointer count.
template <typename Base>
struct Counted : Base
{
    explicit Counted(const char* kind) : m_kind(kind) {}
    // The first deletion of a kind creates its entry, so the map lists just the kinds that were
    // deleted. The kind is kept as a pointer and must outlive the object, which string literals
    // do.
    ~Counted() override { ++g_deleted[m_kind]; }
    const char* m_kind;
};

class DescriptionOwnership : public ::testing::Test
{
protected:
    // The counters are shared by the whole program, so each test has to start from an empty map.
    void SetUp() override { g_deleted.clear(); }
    // Looks the kind up without operator[], which would add a zero entry and spoil a later
    // comparison of the whole map.
    static int deleted(const char* kind) { return g_deleted.count(kind) ? g_deleted.at(kind) : 0; }
};
}

TEST_F(DescriptionOwnership, DeviceDeletesEachVersionOnce)
{
    auto* device = new CAppStorageDev;
    // The first version sits under three levels. Deleting once per map entry would free it three
    // times, so the expected count is 2 and not 4.
    device->addSwVersion({3, 1, 2}, new Counted<CAppStorageSwVersion>("version"));
    device->addSwVersion({7}, new Counted<CAppStorageSwVersion>("version"));
    delete device;
    EXPECT_EQ(deleted("version"), 2);
}

TEST_F(DescriptionOwnership, HoldersDeleteOnlyWhatTheyOwn)
{
    // These objects stay on the stack and outlive the holders below. Their own destructors run
    // after the final checks, so any count seen there would come from a holder that deleted
    // something it does not own.
    Counted<CAppStorageDev> device("device");
    Counted<CAppStorageTab> tab("tab");
    Counted<CAppStorageStatusInd> indicator("indicator");
    Counted<CAppStorageUniversalInfo> info("info");
    Counted<CAppStorageParameter> tabParameter("tabParameter");
    Counted<CAppStorageParameter> indicatorParameter("indicatorParameter");
    Counted<CAppStorageTextSlot> textSlot("textSlot");
    {
        auto* root = new CAppStorageVisuDef;
        root->addDev("1", &device);
        root->addDev("2", &device);
        delete root;

        // A version refers to its tabs and its status indicator but leaves both alive.
        auto* version = new CAppStorageSwVersion;
        version->insertTab(&tab);
        version->setStatusIndicator(&indicator);
        delete version;

        // A tab mixes both kinds of holding: it deletes its widgets, but not its universal infos
        // or parameters.
        auto* ownTab = new CAppStorageTab;
        ownTab->addUniversalInfo(&info);
        ownTab->addParameter(&tabParameter);
        auto* widget = new Counted<CAppStorageWidget>("widget");
        widget->setTextSlot(&textSlot);
        // A widget owns its parameter but not its text slot, so the parameters are on the heap and
        // the slot is not.
        widget->setParameter(new Counted<CAppStorageParameter>("widgetParameter"));
        widget->setParameter(new Counted<CAppStorageParameter>("widgetParameter"));
        EXPECT_EQ(deleted("widgetParameter"), 1) << "a replaced own parameter goes";
        ownTab->addWidget(widget);
        ownTab->addWidget(new Counted<CAppStorageWidget>("widget"));
        delete ownTab;

        auto* ownIndicator = new CAppStorageStatusInd;
        ownIndicator->setParameter(&indicatorParameter);
        delete ownIndicator;

        // Replacing map entries deletes nothing.
        CAppStorageSwVersion tabs;
        Counted<CAppStorageTab> replaced("replacedTab");
        Counted<CAppStorageTab> replacement("replacedTab");
        // The id must be set before insertTab, which uses it as the key. Both tabs get 4, so the
        // second takes the place of the first.
        replaced.setId(4);
        replacement.setId(4);
        tabs.insertTab(&replaced);
        tabs.insertTab(&replacement);
        EXPECT_EQ(tabs.getTabs().value(4), &replacement);
        EXPECT_EQ(deleted("replacedTab"), 0);
    }
    EXPECT_EQ(deleted("widget"), 2);
    // One parameter went when it was replaced, the other with its widget when the tab was deleted.
    EXPECT_EQ(deleted("widgetParameter"), 2);
    for (const char* kept : {"device", "tab", "indicator", "info", "tabParameter", "indicatorParameter", "textSlot"})
        EXPECT_EQ(deleted(kept), 0) << kept;
}

TEST_F(DescriptionOwnership, ReleasingAWholeModelDeletesEachObjectOnce)
{
    // The destructors alone leave devices, tabs, indicators and more alive, as the test above
    // shows. This model is built with sharing at several depths, so the release has to reach each
    // object and still delete it once.
    auto* root = new CAppStorageVisuDef;
    auto* device = new Counted<CAppStorageDev>("device");
    root->addDev("2", device);
    root->addDev("3", device); // one device under two ids
    root->addDev("4", new Counted<CAppStorageDev>("device"));

    auto* version = new Counted<CAppStorageSwVersion>("version");
    device->addSwVersion({0, 1, 2}, version);
    auto* indicator = new Counted<CAppStorageStatusInd>("indicator");
    auto* indicatorParameter = new Counted<CAppStorageParameter>("parameter");
    indicator->setParameter(indicatorParameter);
    version->setStatusIndicator(indicator);

    // One text slot is reached by four ways: from a widget and from a parameter in each of the two
    // tabs.
    auto* sharedTextSlot = new Counted<CAppStorageTextSlot>("textSlot");
    for (int id : {10, 11}) {
        auto* tab = new Counted<CAppStorageTab>("tab");
        tab->setId(id);
        version->insertTab(tab);
        tab->addUniversalInfo(new Counted<CAppStorageUniversalInfo>("info"));
        tab->addParameter(new Counted<CAppStorageParameter>("parameter"));
        tab->addCondition(CAppStorageConditionPtr(new Counted<CAppStorageCondition>("condition")));
        tab->addVariable(CAppStorageVariablePtr(new Counted<CAppStorageVariable>("variable")));

        auto* widget = new Counted<CAppStorageWidget>("widget");
        widget->setTextSlot(sharedTextSlot); // also a text slot of a parameter below
        auto* parameter = new Counted<CAppStorageParameter>("parameter");
        parameter->insertTextSlot(0, sharedTextSlot);
        parameter->insertTextSlot(1, new Counted<CAppStorageTextSlot>("textSlot"));
        parameter->insertValue(0, new Counted<CAppStorageValue>("value"));
        auto* slotBit = new Counted<CAppStorageBit>("bit");
        auto* slotText = new Counted<CAppStorageTextSlot>("textSlot");
        // The local pointer is one more holder of the slot. It ends with each pass of the loop,
        // after which the parameter's list keeps the slot alive.
        const CAppStorageSlotPtr slot(new Counted<CAppStorageSlot>("slot"));
        slot->setBit(slotBit);
        slot->setTextSlot(slotText);
        // The list names the same slot twice and ends with an empty pointer, so the release must
        // skip the null and must not free the slot's bit and text slot a second time.
        parameter->setSlots({slot, slot, CAppStorageSlotPtr()});
        parameter->setBit(CAppStorageBitPtr(new Counted<CAppStorageBit>("bit")));
        widget->setParameter(parameter);
        widget->addCondition(CAppStorageConditionPtr(new Counted<CAppStorageCondition>("condition")));
        tab->addWidget(widget);
        tab->addWidget(new Counted<CAppStorageWidget>("widget")); // a widget without parameter
    }

    releaseDescriptionModel(root);
    // Parameters: one of the indicator, two of the tabs and two of the widgets make 5. Text slots:
    // the shared one plus two more per tab make 5. Bits: one in the slot and one in the parameter,
    // for two tabs, make 4.
    const std::map<std::string, int> expected{
        {"device", 2}, {"version", 1}, {"indicator", 1}, {"tab", 2},      {"info", 2},      {"parameter", 5},
        {"widget", 4}, {"textSlot", 5}, {"value", 2},   {"bit", 4},       {"slot", 2},      {"condition", 4},
        {"variable", 2},
    };
    // Comparing whole maps also catches a deleted kind that is not in the expected list.
    EXPECT_EQ(g_deleted, expected);
    // A null root is accepted and does nothing.
    releaseDescriptionModel(nullptr);
}
