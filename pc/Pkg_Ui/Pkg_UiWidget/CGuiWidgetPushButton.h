// Command button (kind e_wt_PushButton): a click writes the fixed number
// of the definition (the parameter's value entry at position 0, cut to an
// integer toward zero; 0 without one), converted to the parameter's data
// type, to the device. It shows nothing that the device reports. Nothing
// is sent while the edit state is off (silently), for a parameter that is
// not writable (20736) or for a number that the data type cannot hold
// (9473). GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidgetButton.h"

class CGuiWidgetPushButton : public CGuiAbstractWidgetButton
{
    Q_OBJECT
public:
    explicit CGuiWidgetPushButton(QWidget* parent = nullptr);
    ~CGuiWidgetPushButton() override;

    // clicked() of the button to slotCreateParameterPackage().
    void connectSignalsToSlots() override;

public slots:
    void slotCreateParameterPackage() override;
};
