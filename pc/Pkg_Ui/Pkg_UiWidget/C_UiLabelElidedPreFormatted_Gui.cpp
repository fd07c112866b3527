/*
 * Applies the settings common to both kinds, then an object name and width limits by kind; the
 * fixed height from the base constructor stays.
 */
#include "Pkg_Ui/Pkg_UiWidget/C_UiLabelElidedPreFormatted_Gui.h"

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"

C_UiLabelElidedPreFormatted_Gui::C_UiLabelElidedPreFormatted_Gui(CGuiAbstractWidget* parent, int kind)
    : C_UiWidgetLabelElided_Gui(parent)
{
    setProperty("LabelRole", QStringLiteral("default"));
    setProperty("BkgndRole", QStringLiteral("default"));
    setFocusPolicy(Qt::NoFocus);
    if (kind == e_Description) {
        setObjectName(QStringLiteral("m_pLabelDescr"));
        setMaximumWidth(150);
        setMinimumWidth(80);
    } else if (kind == e_Unit) {
        setObjectName(QStringLiteral("m_pLabelUnit"));
        // A unit may shrink to nothing in a tight row, whereas a description keeps 80 pixels.
        setMinimumWidth(0);
        setMaximumWidth(40);
        setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    }
}

C_UiLabelElidedPreFormatted_Gui::~C_UiLabelElidedPreFormatted_Gui() = default;
