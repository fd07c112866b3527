/*
 * Sets up a cell that expands in both directions, changing only those two settings of its existing
 * size policy.
 */
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetError.h"

CGuiWidgetError::CGuiWidgetError(QWidget* parent)
    : CGuiAbstractWidget(parent)
{
    setWidgetType(AppWidgetType::e_wt_EmptyWidget);
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Expanding);
    policy.setVerticalPolicy(QSizePolicy::Expanding);
    setSizePolicy(policy);
}

CGuiWidgetError::~CGuiWidgetError() = default;
