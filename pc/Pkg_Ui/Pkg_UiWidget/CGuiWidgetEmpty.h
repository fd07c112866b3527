// An empty cell of a tab's grid: 240 to 250 by 50 pixels, no parameter.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"

class CGuiWidgetEmpty : public CGuiAbstractWidget
{
    Q_OBJECT
public:
    explicit CGuiWidgetEmpty(QWidget* parent = nullptr);
    ~CGuiWidgetEmpty() override;
};
