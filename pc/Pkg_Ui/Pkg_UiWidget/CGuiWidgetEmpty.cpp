/*
 * Sets up a placeholder cell of fixed height and nearly fixed width that takes no keyboard focus.
 */
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetEmpty.h"

CGuiWidgetEmpty::CGuiWidgetEmpty(QWidget* parent)
    : CGuiAbstractWidget(parent)
{
    setWidgetType(AppWidgetType::e_wt_EmptyWidget);
    setFocusPolicy(Qt::NoFocus);
    setMinimumSize(240, 50);
    setMaximumSize(250, 50);
}

CGuiWidgetEmpty::~CGuiWidgetEmpty() = default;
