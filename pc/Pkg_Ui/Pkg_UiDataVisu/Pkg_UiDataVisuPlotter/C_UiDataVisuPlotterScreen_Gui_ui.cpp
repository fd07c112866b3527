/*
 * Builds the plotter screen's form on a host widget and fills in its visible texts. The generated
 * setupUi has to come first, because retranslateUi writes through the widget pointers it assigns.
 * Calling retranslateUi alone later sets the texts again from the text handler.
 */
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreen_Gui_ui.h"

#include "Source_Gui/CGuiTextHandler.h"

namespace {
QString screenText(const char* key)
{
    return CGuiTextHandler::getInstance()->getText(QLatin1String(key));
}
}

void C_UiDataVisuPlotterScreen_Gui_ui::setupUi(QWidget* host)
{
    // The qualified name reaches the generated setupUi; without it the method would call itself
    // endlessly. The generated code fills in the form's own strings, which are keys, so the call
    // below must follow it.
    Ui_C_UiDataVisuPlotterScreen_Gui_ui::setupUi(host);
    retranslateUi(host);
}

void C_UiDataVisuPlotterScreen_Gui_ui::retranslateUi(QWidget*)
{
    // Both halves use the same three title keys, so a changed text appears on the left and the
    // right.
    m_pLabelChannelL->setText(screenText("TOOL_DATA_VISU_PLOTTER_CHANNEL"));
    m_pLabelGainL->setText(screenText("TOOL_DATA_VISU_PLOTTER_GAIN"));
    m_pLabelOffsetL->setText(screenText("TOOL_DATA_VISU_PLOTTER_OFFSET"));
    m_pLabelChannelR->setText(screenText("TOOL_DATA_VISU_PLOTTER_CHANNEL"));
    m_pLabelGainR->setText(screenText("TOOL_DATA_VISU_PLOTTER_GAIN"));
    m_pLabelOffsetR->setText(screenText("TOOL_DATA_VISU_PLOTTER_OFFSET"));
    m_pGroupControls->setTitle(screenText("TOOL_DATA_VISU_PLOTTER_GROUP_CONTROLS"));
    m_pButtonHelp->setText(screenText("TOOL_DATA_VISU_PLOTTER_HELP"));
    m_pButtonView->setText(screenText("TOOL_DATA_VISU_PLOTTER_VIEW"));
    m_pButtonSave->setText(screenText("TOOL_DATA_VISU_PLOTTER_SAVE"));
    m_pButtonScaleCorr->setText(screenText("TOOL_DATA_VISU_PLOTTER_SCALE_CORR"));
    m_pCheckBoxShowSamples->setText(screenText("TOOL_DATA_VISU_PLOTTER_SHOW_SAMPLES"));
    m_pCheckBoxShowTrgPt->setText(screenText("TOOL_DATA_VISU_PLOTTER_SHOW_TRIGGER"));
    m_pCheckBoxShowLines->setText(screenText("TOOL_DATA_VISU_PLOTTER_SHOW_LINES"));
}
