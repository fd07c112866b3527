/*
 * Ties the process-wide debug switches to their settings keys and check boxes and keeps the three
 * in step. The constructor fills m_entries, loads the stored states into the switches and from
 * there into the boxes, and connects the boxes last. After that a click finds its entry through
 * the sender, sets the switch and writes the setting. Loading, connecting and clicking walk the
 * same list, so it must be complete before the connections are made.
 */
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticPulvoConfigDevel_Gui.h"

#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/TabSettingsReport.h"
#include "Source_App/CAppDebugSwitches.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CAppSettingsKeys.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QCheckBox>
#include <QRegularExpression>

#include <ui_C_UiTabStaticPulvoConfigDevel_Gui.h>

namespace {
const QString kConfigDevelSource =
    QStringLiteral("Pkg_Ui\\Pkg_UiTab\\Pkg_UiTabStatic\\C_UiTabStaticPulvoConfigDevel_Gui");
} // namespace

C_UiTabStaticPulvoConfigDevel_Gui::C_UiTabStaticPulvoConfigDevel_Gui(QWidget* parent)
    : C_UiTab(parent), m_pUi(new Ui::C_UiTabStaticPulvoConfigDevel_Gui_ui())
{
    m_pUi->setupUi(this);
    setWindowTitle(CGuiTextHandler::getInstance()->getText(QStringLiteral("C_UiTabStaticPulvoConfigDevel_Gui")));
    prepareLook();
    buildEntriesAndLoad();
    slotRetranslate();
    setTitleKey(QStringLiteral("TOOL_PULVO_CONFIG_DEVEL_TAB_TITLE"));
    connectSignalsToSlots();
}

C_UiTabStaticPulvoConfigDevel_Gui::~C_UiTabStaticPulvoConfigDevel_Gui()
{
    // The boxes are child widgets and go with the tab, so deleting the entries frees just the
    // structs.
    qDeleteAll(m_entries);
    m_entries.clear();
    delete m_pUi;
}

// Runs before buildEntriesAndLoad, so it reaches the form's own children only. The boxes created
// there later would match "m_pCheck.*" too, but they get the LabelRole property instead.
void C_UiTabStaticPulvoConfigDevel_Gui::prepareLook()
{
    for (const char* pattern : {"m_pCheck.*", "m_pLabel.*"}) {
        const QRegularExpression names(QRegularExpression::anchoredPattern(QLatin1String(pattern)));
        for (QObject* child : findChildren<QObject*>(names))
            child->setProperty("QLabelTextWhite", true);
    }
}

void C_UiTabStaticPulvoConfigDevel_Gui::buildEntriesAndLoad()
{
    // The index is cast to the enum, so the switches must be numbered from 0 without gaps.
    for (int i = 0; i < kAppDebugSwitchCount; ++i) {
        const auto which = static_cast<E_AppDebugSwitch>(i);
        QCheckBox* box = nullptr;
        // Two switches have their box in the form; for the others the pointer stays null, which
        // makes the loading loop create one.
        if (which == E_AppDebugSwitch::FcnEntryExit)
            box = m_pUi->m_pCheckBoxEnblDbgFcnEntryExit;
        else if (which == E_AppDebugSwitch::DisableFcnEntryExitBeforeStartup)
            box = m_pUi->m_pCheckBoxDsblBeforeStartup;
        m_entries.append(new S_DebugConfigEntry{appDebugSwitchKey(which), &appDebugSwitch(which), box});
    }

    int firstFailure = TOOL_ERROR_SETTINGS_NONE;
    for (S_DebugConfigEntry* entry : m_entries) {
        if (!entry->checkBox) {
            auto* box = new QCheckBox();
            box->setObjectName(QStringLiteral("m_pCheckBox") + entry->key);
            QString text = entry->key;
            text.remove(QStringLiteral("--"));
            box->setText(text);
            box->setAccessibleName(text);
            box->setProperty("LabelRole", QStringLiteral("default"));
            // rowCount() is the first index below the grid: with 3 rows the box goes to row 3 and
            // the next one to row 4, across two columns.
            m_pUi->m_pLayoutGridChboxGroup->addWidget(box, m_pUi->m_pLayoutGridChboxGroup->rowCount(), 0, 1, 2);
            entry->checkBox = box;
        }
        QVariant stored;
        const int readResult = readSettingsValue(entry->key, AppSettings::kGroupSpecialTabs, &stored);
        if (readResult != TOOL_ERROR_SETTINGS_NONE && firstFailure == TOOL_ERROR_SETTINGS_NONE)
            firstFailure = readResult;
        // A valid value is applied only when its read succeeded; otherwise the flag keeps its
        // present state.
        if (stored.isValid()) {
            if (readResult == TOOL_ERROR_SETTINGS_NONE)
                entry->flag->store(stored.toBool());
        } else {
            const int writeResult =
                writeSettingsValue(entry->key, AppSettings::kGroupSpecialTabs, entry->flag->load());
            if (writeResult != TOOL_ERROR_SETTINGS_NONE && firstFailure == TOOL_ERROR_SETTINGS_NONE)
                firstFailure = writeResult;
        }
        // Taken from the flag, not from the stored value, so the box shows what is in force even
        // after a failed read or write.
        entry->checkBox->setChecked(entry->flag->load());
    }
    // One report for the whole load: the file is the same for every key.
    reportSettingsFailure(kConfigDevelSource, QStringLiteral("buildEntriesAndLoad"), __LINE__, firstFailure);
}

void C_UiTabStaticPulvoConfigDevel_Gui::connectSignalsToSlots()
{
    for (S_DebugConfigEntry* entry : m_entries) {
        if (!connect(entry->checkBox, SIGNAL(clicked(bool)), this, SLOT(slotDebugConfigCheckboxClicked(bool))))
            reportTabFailure(kConfigDevelSource, QStringLiteral("connectSignalsToSlots"), __LINE__,
                             TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION);
    }
}

void C_UiTabStaticPulvoConfigDevel_Gui::slotDebugConfigCheckboxClicked(bool checked)
{
    // On a direct call sender() is null, no entry matches and nothing changes.
    const QObject* from = sender();
    for (S_DebugConfigEntry* entry : m_entries) {
        if (entry->checkBox != from)
            continue;
        entry->flag->store(checked);
        const int result = writeSettingsValue(entry->key, AppSettings::kGroupSpecialTabs, checked);
        reportSettingsFailure(kConfigDevelSource, QStringLiteral("slotDebugConfigCheckboxClicked"), __LINE__,
                              result);
        return;
    }
}
