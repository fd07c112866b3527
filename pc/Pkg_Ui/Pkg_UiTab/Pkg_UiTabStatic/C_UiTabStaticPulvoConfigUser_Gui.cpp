/*
 * Puts one stored choice into the time conversion switch of CComVariant and lets a check box
 * change it. At construction the path runs from the settings to the switch to the box; after that
 * it runs from the box to the switch to the settings. The switch is the state both directions
 * share, and the box is connected only once it shows the loaded state.
 */
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticPulvoConfigUser_Gui.h"

#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/TabSettingsReport.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CAppSettingsKeys.h"
#include "Source_Com/CComVariant.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <ui_C_UiTabStaticPulvoConfigUser_Gui.h>

namespace {
const QString kConfigUserSource = QStringLiteral("Pkg_Ui\\Pkg_UiTab\\Pkg_UiTabStatic\\C_UiTabStaticPulvoConfigUser_Gui");
} // namespace

C_UiTabStaticPulvoConfigUser_Gui::C_UiTabStaticPulvoConfigUser_Gui(QWidget* parent)
    : C_UiTab(parent), m_pUi(new Ui::C_UiTabStaticPulvoConfigUser_Gui_ui())
{
    m_pUi->setupUi(this);
    setTitleKey(QStringLiteral("TOOL_PULVO_CONFIG_USER_TAB_TITLE"));
    slotRetranslate();
    // Must come before connectSignalsToSlots: setChecked emits toggled when the state changes, and
    // a connected slot would write the value just loaded back to the settings.
    loadStoredChoice();
    connectSignalsToSlots();
}

C_UiTabStaticPulvoConfigUser_Gui::~C_UiTabStaticPulvoConfigUser_Gui() { delete m_pUi; }

void C_UiTabStaticPulvoConfigUser_Gui::slotRetranslate()
{
    const QString text =
        CGuiTextHandler::getInstance()->getText(QStringLiteral("TOOL_PULVO_CONFIG_CHECKBOX_TIMECONVERSION"));
    m_pUi->m_pCheckBoxTimeConversion->setText(text);
    m_pUi->m_pCheckBoxTimeConversion->setAccessibleName(text);
}

void C_UiTabStaticPulvoConfigUser_Gui::loadStoredChoice()
{
    QVariant stored;
    const int result =
        readSettingsValue(AppSettings::kConvertUtcToLocal, AppSettings::kGroupPulvoUserSettings, &stored);
    reportSettingsFailure(kConfigUserSource, QStringLiteral("loadStoredChoice"), __LINE__, result);
    // -1 stands for "nothing stored" and leaves the switch at its default. Any other number is a
    // choice: 0 turns the conversion off, 1 turns it on.
    const int choice = stored.isValid() ? stored.toInt() : -1;
    if (choice != -1)
        CComVariant::setConvertUtcToLocal(choice != 0);
    m_pUi->m_pCheckBoxTimeConversion->setChecked(CComVariant::getConvertUtcToLocal());
}

void C_UiTabStaticPulvoConfigUser_Gui::connectSignalsToSlots()
{
    if (!connect(m_pUi->m_pCheckBoxTimeConversion, SIGNAL(toggled(bool)), this,
                 SLOT(slotEnableTimeConversionFromUtcToLocal(bool))))
        reportTabFailure(kConfigUserSource, QStringLiteral("connectSignalsToSlots"), __LINE__,
                         TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION);
}

void C_UiTabStaticPulvoConfigUser_Gui::slotEnableTimeConversionFromUtcToLocal(bool enable)
{
    // Set before the write, so the choice holds for this run even if storing it fails.
    CComVariant::setConvertUtcToLocal(enable);
    const int result =
        writeSettingsValue(AppSettings::kConvertUtcToLocal, AppSettings::kGroupPulvoUserSettings, enable ? 1 : 0);
    reportSettingsFailure(kConfigUserSource, QStringLiteral("slotEnableTimeConversionFromUtcToLocal"), __LINE__,
                          result);
}
