// C_UiDataVisuPlotterScreen_Gui_ui: the designed form of the plotter screen
// (C_UiDataVisuPlotterScreen_Gui_ui.ui, compiled by uic): the eight curve
// places in two halves under their column titles, the plot, the place of
// the view's own controls and the group of the screen's buttons and check
// boxes. The form carries text keys; retranslateUi sets the fourteen texts
// through the text handler. Every widget and layout is a Qt child of the
// host or of a frame of the form: the form object owns nothing.
//
// Only the plotter's sources include this header (the generated header is
// private to the library). GUI thread only.
#pragma once

#include <ui_C_UiDataVisuPlotterScreen_Gui_ui.h>

class C_UiDataVisuPlotterScreen_Gui_ui : public Ui_C_UiDataVisuPlotterScreen_Gui_ui
{
public:
    // Builds the form on the host (named "C_UiDataVisuPlotterScreen_Gui_ui"
    // only when it has no name yet), then sets its texts.
    void setupUi(QWidget* host);
    // The texts of the column titles (left, then right), the group title,
    // the buttons and the check boxes.
    void retranslateUi(QWidget* host);
};
