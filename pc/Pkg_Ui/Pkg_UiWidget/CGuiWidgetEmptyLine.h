// A blank row of a tab: 30 pixels high across the three columns; no
// elements, no texts.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"

class CGuiWidgetEmptyLine : public CGuiAbstractWidget
{
    Q_OBJECT
public:
    explicit CGuiWidgetEmptyLine(QWidget* parent = nullptr);
    ~CGuiWidgetEmptyLine() override;

    // Nothing: the line has no texts.
    void updateTextSlots() override {}
};
