// The tab base: a new tab's fields, the title through the text handler and
// its retranslation, the kinds, the write-access rule with its two hooks,
// and the access of user roles to a tab's masks (an invalid role none).
#include "Pkg_Ui/Pkg_UiTab/C_UiTab.h"
#include "Pkg_Ui/Pkg_UiTab/C_UiTabStatic.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabDynamic/C_UiTabDynamic.h"
#include "Source_App/CAppAccessLevel.h"
#include "testsupport/TestTextCatalog.h"

#include <gtest/gtest.h>

namespace {

// Counts the hooks the write-access rule runs; disabling clears the
// input-enable flag as the generated tab's does, unless told otherwise.
class TabHookCounter : public C_UiTab
{
public:
    explicit TabHookCounter(bool disableClearsFlag = true)
        : clearsFlag(disableClearsFlag)
    {
    }
    void disableInputWidgets() override
    {
        ++disabled;
        if (clearsFlag)
            setInputEnabled(false);
    }
    void enableInputWidgets() override
    {
        ++enabled;
        setInputEnabled(true);
    }
    bool clearsFlag;
    int disabled = 0;
    int enabled = 0;
};

TEST(TabBaseAccess, NewTabHasItsDefaultsAndKind)
{
    C_UiTab plain;
    EXPECT_EQ(plain.getTabId(), 0);
    EXPECT_EQ(plain.getUserRole(), 0);
    EXPECT_TRUE(plain.getTitle().isEmpty());
    EXPECT_TRUE(plain.getTitleKey().isNull());
    EXPECT_TRUE(plain.getDescription().isEmpty());
    EXPECT_EQ(plain.getReadAccessFlags(), 0);
    EXPECT_EQ(plain.getWriteAccessFlags(), 0);
    EXPECT_TRUE(plain.hasWriteAccess());
    EXPECT_TRUE(plain.isInputEnabled());
    EXPECT_EQ(plain.getAppStorageTab(), nullptr);
    EXPECT_EQ(plain.focusPolicy(), Qt::NoFocus);

    C_UiTabStatic staticTab;
    C_UiTabDynamic dynamicTab;
    EXPECT_EQ(plain.getTabKind(), C_UiTab::e_tk_Other);
    EXPECT_EQ(staticTab.getTabKind(), C_UiTab::e_tk_Static);
    EXPECT_EQ(dynamicTab.getTabKind(), C_UiTab::e_tk_Dynamic);
}

TEST(TabBaseAccess, TitleKeyTranslatesAndRetranslates)
{
    testTextsClear();
    struct Row {
        const char* key;
        const char* catalogue; // null: no catalogue text
        const char* title;
    };
    const Row rows[] = {
        {"TOOL_TAB_SETTINGS", "Settings", "Settings"},
        {"##!!Literal title", nullptr, "Literal title"},
        {"TOOL_TAB_UNKNOWN", nullptr, "#!:TOOL_TAB_UNKNOWN"},
        {"", nullptr, "#!:"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        if (row.catalogue)
            testTextsSet(row.key, row.catalogue);
        C_UiTabStatic tab;
        tab.setTitleKey(row.key);
        EXPECT_EQ(tab.getTitle(), QString::fromUtf8(row.title));
    }

    C_UiTabDynamic tab;
    tab.setTitleKey("TOOL_TAB_SETTINGS");
    testTextsSet("TOOL_TAB_SETTINGS", "Einstellungen");
    EXPECT_EQ(tab.getTitle(), "Settings");
    tab.slotRetranslate();
    EXPECT_EQ(tab.getTitle(), "Einstellungen");
    testTextsClear();
}

TEST(TabBaseAccess, WriteAccessRunsTheHooksOnlyOnChange)
{
    TabHookCounter tab;
    // Held already: nothing.
    tab.setWriteAccess(true);
    EXPECT_EQ(tab.enabled + tab.disabled, 0);

    tab.setWriteAccess(false);
    EXPECT_FALSE(tab.hasWriteAccess());
    EXPECT_EQ(tab.disabled, 1);
    tab.setWriteAccess(false);
    EXPECT_EQ(tab.disabled, 1);

    // Withdrawing cleared the input-enable flag, so granting again leaves
    // the inputs disabled until the main window enables them.
    tab.setWriteAccess(true);
    EXPECT_TRUE(tab.hasWriteAccess());
    EXPECT_EQ(tab.enabled, 0);
    tab.enableInputWidgets();
    EXPECT_EQ(tab.enabled, 1);
    tab.setWriteAccess(false);
    tab.setWriteAccess(true);
    EXPECT_EQ(tab.enabled, 1);
}

TEST(TabBaseAccess, GrantingWithInputEnabledEnablesInputs)
{
    TabHookCounter tab(false);
    tab.setWriteAccess(false);
    EXPECT_TRUE(tab.isInputEnabled());
    tab.setWriteAccess(true);
    EXPECT_EQ(tab.disabled, 1);
    EXPECT_EQ(tab.enabled, 1);
}

TEST(TabBaseAccess, RolesSeeTabsByTheirMasks)
{
    C_UiTab tab;
    // Operator reads, service writes, developer (bit 4) writes.
    tab.setReadAccessFlags(0x0001);
    tab.setWriteAccessFlags(0x0012);
    struct Row {
        int role;
        int level;
    };
    const Row rows[] = {
        {0, AppAccessLevel::kReadOnly}, {1, AppAccessLevel::kWrite}, {2, AppAccessLevel::kHidden},
        {4, AppAccessLevel::kWrite},    {16, AppAccessLevel::kHidden},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.role);
        EXPECT_EQ(roleAccessLevel(row.role, tab.getReadAccessFlags(), tab.getWriteAccessFlags()), row.level);
    }
}

} // namespace
