// The component version catalogue: the add rules (repeats, new and known
// components, indices), the get rules (found, exactly one), and components
// keyed by fixed names whatever the language, translated for display only.
#include "Source_App/CAppUpdateSWCatalog.h"

#include "testsupport/TestTextCatalog.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Each row starts from a catalogue with one empty map at index 0, optionally puts a component into
// it, adds versions and then reads index 0 again. Rows with a wrong index show in this way that a
// refused add leaves the existing map untouched.
TEST(UpdateVersionCatalogue, AddRules)
{
    const struct {
        const char* name;
        QStringList before; // empty: the component is new
        bool known;
        int index;
        QStringList added;
        bool result;
        QStringList after;
    } rows[] = {
        {"new component keeps repeats", {}, false, 0, {"2", "2", "3"}, true, {"2", "2", "3"}},
        {"new component with no versions", {}, false, 0, {}, true, {}},
        {"known component appends", {"1"}, true, 0, {"2", "3"}, true, {"1", "2", "3"}},
        {"known component drops repeats", {"1", "2"}, true, 0, {"2", "3", "3", "1"}, true, {"1", "2", "3"}},
        {"a listed version changes nothing", {"1"}, true, 0, {"1"}, true, {"1"}},
        {"negative index", {"1"}, true, -1, {"2"}, false, {"1"}},
        {"index past the maps", {"1"}, true, 1, {"2"}, false, {"1"}},
    };
    for (const auto& row : rows) {
        CAppUpdateSWCatalog catalog;
        EXPECT_EQ(catalog.addCatalog({}), 0);
        // Without this step the component is missing from the map, which is a different case from
        // a component with an empty list.
        if (row.known)
            catalog.addVersions(0, "C", row.before);
        EXPECT_EQ(catalog.addVersions(row.index, "C", row.added), row.result) << row.name;
        bool found = false;
        EXPECT_EQ(catalog.getVersions(0, "C", &found), row.after) << row.name;
        // The component is there if it was put in beforehand or if the add succeeded. An add with
        // no versions also creates it.
        EXPECT_EQ(found, row.known || row.result) << row.name;
    }
    CAppUpdateSWCatalog catalog;
    // There is no map yet, so even index 0 is refused: adding a version does not create a map.
    EXPECT_FALSE(catalog.addVersion(0, "C", "1"));
    // addCatalog() returns the index of the new map, which later calls use to address it.
    EXPECT_EQ(catalog.addCatalog({{"A", {"x"}}}), 0);
    EXPECT_EQ(catalog.addCatalog({}), 1);
    EXPECT_TRUE(catalog.addVersion(1, "C", "1"));
    // Adding a listed version counts as success, though the list stays at one entry.
    EXPECT_TRUE(catalog.addVersion(1, "C", "1"));
    EXPECT_EQ(catalog.getVersions(1, "C"), QStringList{"1"});
    // The versions added at index 1 must not show up in the map at index 0.
    EXPECT_EQ(catalog.getCatalog(0), (CAppUpdateSWCatalog::ComponentMap{{"A", {"x"}}}));
    // Two maps exist, so 2 is the first index past the end. An index outside the range gives an
    // empty map, not a failure.
    EXPECT_TRUE(catalog.getCatalog(2).isEmpty());
    EXPECT_TRUE(catalog.getCatalog(-1).isEmpty());
    catalog.clear();
    EXPECT_EQ(catalog.count(), 0);
    EXPECT_TRUE(catalog.getCatalog(0).isEmpty());
}

// getVersions() reports whether the component exists, getVersion() whether it has exactly one
// version. An empty list is therefore found but not ok, and with two versions the first is still
// returned while the flag tells the caller that it is not the only one.
TEST(UpdateVersionCatalogue, GetRules)
{
    CAppUpdateSWCatalog catalog;
    catalog.addCatalog({});
    catalog.addVersions(0, "two", {"2", "3"});
    catalog.addVersions(0, "one", {"5"});
    catalog.addVersions(0, "none", {});
    const struct {
        const char* name;
        int index;
        QString component;
        QStringList versions;
        bool found;
        QString version;
        bool ok;
    } rows[] = {
        {"one version", 0, "one", {"5"}, true, "5", true},
        {"two versions: the first, not ok", 0, "two", {"2", "3"}, true, "2", false},
        {"empty list is found", 0, "none", {}, true, "", false},
        {"unknown component", 0, "other", {}, false, "", false},
        {"empty component name", 0, "", {}, false, "", false},
        {"index past the maps", 1, "one", {}, false, "", false},
        {"negative index", -1, "one", {}, false, "", false},
    };
    for (const auto& row : rows) {
        // Both flags start with the opposite of the expected value, so a method that fails to
        // write its flag makes the row fail.
        bool found = !row.found;
        bool ok = !row.ok;
        EXPECT_EQ(catalog.getVersions(row.index, row.component, &found), row.versions) << row.name;
        EXPECT_EQ(found, row.found) << row.name;
        EXPECT_EQ(catalog.getVersion(row.index, row.component, &ok), row.version) << row.name;
        EXPECT_EQ(ok, row.ok) << row.name;
        // The flags may be left out.
        EXPECT_EQ(catalog.getVersion(row.index, row.component), row.version) << row.name;
    }
}

// The catalogue stores fixed keys and not translated names. If translated names were the keys,
// versions entered under the English texts could not be found once the German ones are set.
TEST(UpdateVersionCatalogue, ComponentsKeepTheirNamesInEveryLanguage)
{
    // The device side built under one language...
    testTextsSet("TOOL_SW_UPDATE_INTEGRATION_LEVEL", "Integration level");
    testTextsSet("TOOL_SW_UPDATE_GENERATOR_SYSTEM_ID", "Generator system id");
    CAppUpdateSWCatalog device;
    device.addCatalog({});
    device.addVersion(0, CAppUpdateSWCatalog::kGeneratorSystemId, "2");
    device.addVersion(0, CAppUpdateSWCatalog::kIntegrationLevel, "1");
    // The text is looked up at the time of the call, so the same key gives another text after the
    // change below.
    EXPECT_EQ(CAppUpdateSWCatalog::getComponentText(CAppUpdateSWCatalog::kIntegrationLevel), "Integration level");
    // ...is read under another.
    testTextsSet("TOOL_SW_UPDATE_INTEGRATION_LEVEL", "Integrationsstufe");
    testTextsSet("TOOL_SW_UPDATE_GENERATOR_SYSTEM_ID", "Generator-System-ID");
    bool ok = false;
    EXPECT_EQ(device.getVersion(0, CAppUpdateSWCatalog::kGeneratorSystemId, &ok), "2");
    EXPECT_TRUE(ok);
    EXPECT_EQ(device.getVersion(0, CAppUpdateSWCatalog::kIntegrationLevel, &ok), "1");
    EXPECT_TRUE(ok);
    EXPECT_EQ(CAppUpdateSWCatalog::getComponentText(CAppUpdateSWCatalog::kIntegrationLevel), "Integrationsstufe");
    EXPECT_EQ(CAppUpdateSWCatalog::getComponentText(CAppUpdateSWCatalog::kGeneratorSystemId), "Generator-System-ID");
    // A key without a translation is returned unchanged.
    EXPECT_EQ(CAppUpdateSWCatalog::getComponentText("Other"), "Other");
    // The texts are shared by all tests in the program, and without a fixture each test has to
    // clear what it set.
    testTextsClear();
}

// The key of a component carries both numbers, and getComponentText() takes them out again to fill
// %1 and %2. Each is shown with eight hexadecimal digits, so 0x2000A becomes 0x0002000A.
TEST(UpdateVersionCatalogue, ComponentTextsAndVersionTexts)
{
    testTextsSet("TOOL_SW_UPDATE_SOFTWARE_VERSION", "Software version");
    testTextsSet("TOOL_SW_UPDATE_COMPONENT", "Component %1 (product code %2)");
    const struct {
        QString key;
        QString text;
    } rows[] = {
        {CAppUpdateSWCatalog::kSoftwareVersion, "Software version"},
        {CAppUpdateSWCatalog::componentKey(0x04000001, 0x2000A), "Component 0x04000001 (product code 0x0002000A)"},
        {"Component:7", "Component:7"}, // not a key the catalogue makes: shown as it is
    };
    for (const auto& row : rows)
        EXPECT_EQ(CAppUpdateSWCatalog::getComponentText(row.key), row.text) << row.key.toStdString();
    // One group of two hexadecimal digits per byte, highest byte first, with leading zeros kept:
    // 0x0B080300 gives 0B, 08, 03 and 00.
    EXPECT_EQ(CAppUpdateSWCatalog::versionText(0x0B080300u), "0B.08.03.00");
    // All bits set shows that the value is handled as unsigned.
    EXPECT_EQ(CAppUpdateSWCatalog::versionText(0xFFFFFFFFu), "FF.FF.FF.FF");
    testTextsClear();
}

} // namespace
