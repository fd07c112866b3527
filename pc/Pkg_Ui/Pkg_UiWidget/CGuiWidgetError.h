// The cell of a widget entry that no widget class stands for (a keyword the
// definition reader does not know): a red block by the application style
// sheet, growing in both directions. It reports the kind e_wt_EmptyWidget.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"

class CGuiWidgetError : public CGuiAbstractWidget
{
    Q_OBJECT
public:
    explicit CGuiWidgetError(QWidget* parent = nullptr);
    ~CGuiWidgetError() override;
};
