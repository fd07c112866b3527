// The elided label preset as a parameter widget's description label (kind
// 0: "m_pLabelDescr", 80 to 150 pixels wide) or unit label (kind 1:
// "m_pLabelUnit", at most 40 pixels); the widgets create it in their
// initialize.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetLabelElided_Gui.h"

class CGuiAbstractWidget;

class C_UiLabelElidedPreFormatted_Gui : public C_UiWidgetLabelElided_Gui
{
    Q_OBJECT
public:
    enum E_Kind { e_Description = 0, e_Unit = 1 };

    // Any other kind gets only the common settings ("LabelRole" and
    // "BkgndRole" "default", no focus).
    C_UiLabelElidedPreFormatted_Gui(CGuiAbstractWidget* parent, int kind);
    ~C_UiLabelElidedPreFormatted_Gui() override;
};
