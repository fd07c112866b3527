/*
 * Sets up a blank spacer row with a fixed height and a width of three units.
 */
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetEmptyLine.h"

CGuiWidgetEmptyLine::CGuiWidgetEmptyLine(QWidget* parent)
    : CGuiAbstractWidget(parent)
{
    setFixedHeight(30);
    setWidgetType(AppWidgetType::e_wt_EmptyLine);
    setWidthUnits(3);
}

CGuiWidgetEmptyLine::~CGuiWidgetEmptyLine() = default;
