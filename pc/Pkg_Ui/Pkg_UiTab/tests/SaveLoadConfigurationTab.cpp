// The save and load configuration tab: its page, its two signals, and the
// load button under the input permission (the main window's enable and
// disable), the user role's write access and the power-on lock, in every
// order the main window and the tab base call them.
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticSaveLoadConfiguration.h"
#include "testsupport/TestTextCatalog.h"

#include <QFrame>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SaveLoadTexts {
    SaveLoadTexts()
    {
        testTextsClear();
        testTextsSet("TOOL_SAVE_LOAD_PARAM_CONFIG_TAB_TITLE", "Configuration file");
        testTextsSet("TOOL_SAVE_LOAD_PARAM_CONFIG_TAB_SAVE_LABEL", "Save the device's parameters");
        testTextsSet("TOOL_SAVE_LOAD_PARAM_CONFIG_TAB_LOAD_LABEL", "Load parameters into the device");
        testTextsSet("TOOL_SAVE_LOAD_PARAM_CONFIG_TAB_SAVE_BUTTON", "Save");
        testTextsSet("TOOL_SAVE_LOAD_PARAM_CONFIG_TAB_LOAD_BUTTON", "Load");
    }
    ~SaveLoadTexts() { testTextsClear(); }
};

QToolButton* button(C_UiTabStaticSaveLoadConfiguration& tab, const char* name)
{
    return tab.findChild<QToolButton*>(QLatin1String(name));
}

TEST(SaveLoadConfigurationTab, PageButtonsSignalsAndLanguage)
{
    SaveLoadTexts texts;
    C_UiTabStaticSaveLoadConfiguration tab;
    EXPECT_EQ(tab.getTabKind(), C_UiTab::e_tk_Static);
    EXPECT_EQ(tab.getTitle(), "Configuration file");
    EXPECT_EQ(tab.getDescription(), "Save / load parameter configuration view");
    QToolButton* save = button(tab, "m_pSaveParameterButton");
    QToolButton* load = button(tab, "m_pLoadParameterButton");
    ASSERT_TRUE(save && load);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(load->isEnabled());
    EXPECT_EQ(save->size(), QSize(140, 30));
    EXPECT_EQ(save->accessibleName(), "Save");
    EXPECT_EQ(tab.findChild<QLabel*>("m_pSaveParameterLabel")->text(), "Save the device's parameters");
    EXPECT_TRUE(tab.findChild<QLabel*>("m_pLoadParameterLabel")->property("QLabelTextWhite").toBool());
    EXPECT_EQ(tab.findChild<QFrame*>("m_pFrameBackground")->parent(), &tab);

    QSignalSpy saved(&tab, SIGNAL(signalSaveParameterConfiguration()));
    QSignalSpy loaded(&tab, SIGNAL(signalLoadParameterConfiguration()));
    tab.show();
    QTest::mouseClick(save, Qt::LeftButton);
    QTest::mouseClick(load, Qt::LeftButton); // disabled: nothing
    tab.enableInputWidgets();
    QTest::mouseClick(load, Qt::LeftButton);
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(loaded.count(), 1);

    testTextsSet("TOOL_SAVE_LOAD_PARAM_CONFIG_TAB_LOAD_BUTTON", "Laden");
    testTextsSet("TOOL_SAVE_LOAD_PARAM_CONFIG_TAB_TITLE", "Konfiguration");
    tab.slotRetranslate();
    EXPECT_EQ(load->text(), "Laden");
    EXPECT_EQ(tab.getTitle(), "Configuration file");
}

// Steps: E enable (the PC got control), D disable (control lost), L lock
// (power on), U unlock (power off), W write access granted, R withdrawn.
struct LoadCase {
    const char* steps;
    bool loadEnabled;
};

TEST(SaveLoadConfigurationTab, LoadOnlyWithPermissionWriteAccessAndNoLock)
{
    const std::vector<LoadCase> cases = {
        {"", false},
        {"E", true},
        {"ED", false},
        {"EL", false},
        {"ELE", false}, // enabling under the lock changes nothing
        {"ELU", true},
        {"LU", false},   // releasing the lock needs the input permission
        {"ER", false},
        {"ERLU", false}, // ... and write access
        {"ERW", true},
        {"RE", false},   // the permission without write access
        {"REW", true},
        {"ERDW", false}, // control lost while without write access
        {"ERDWE", true},
        {"EDU", false},
        {"ELRUW", true},
        {"EWWRR", false},
    };
    for (const LoadCase& c : cases) {
        SaveLoadTexts texts;
        C_UiTabStaticSaveLoadConfiguration tab;
        for (const char* step = c.steps; *step; ++step) {
            switch (*step) {
            case 'E': tab.enableInputWidgets(); break;
            case 'D': tab.disableInputWidgets(); break;
            case 'L': tab.setInputsLocked(true); break;
            case 'U': tab.setInputsLocked(false); break;
            case 'W': tab.setWriteAccess(true); break;
            case 'R': tab.setWriteAccess(false); break;
            }
        }
        EXPECT_EQ(button(tab, "m_pLoadParameterButton")->isEnabled(), c.loadEnabled) << c.steps;
        EXPECT_TRUE(button(tab, "m_pSaveParameterButton")->isEnabled()) << c.steps;
    }
}

} // namespace
