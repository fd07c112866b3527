// The status indicator of the main window's top bar: the LED view of the
// bit field (C_UiWidgetModuleBitField_Gui) over the status parameter that
// the visualisation definition names. It adds only the registration of
// that parameter with the application management, which then reads it
// cyclically and hands each value to slotShowParameterValue. Dynamic
// property "OnTab" false: the style sheet gives it a transparent
// background. GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleBitField_Gui.h"

class CGuiStatusIndicator : public C_UiWidgetModuleBitField_Gui
{
    Q_OBJECT
public:
    explicit CGuiStatusIndicator(QWidget* parent = nullptr);
    ~CGuiStatusIndicator() override;

    // Emits signalRegisterDeviceStatusParameter with the parameter given to
    // initialize (id, sub-id, data type and description, no requester,
    // limits 0); nothing before initialize.
    void registerDeviceStatusParameter();

signals:
    void signalRegisterDeviceStatusParameter(CAppParamVal value);
};
