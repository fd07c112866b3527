// A parameter widget of its own kind for the base's tests, built the way
// every kind builds itself: a description label (text slot 0), the value
// label, a unit label (text slot 1) and, for a parameter with value texts,
// a combo box (element 2). It shows the value or "#####" and sends a value
// while its edit state is on and its parameter is writable.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"

class C_UiLabelElidedPreFormatted_Gui;
class QComboBox;
class QLabel;

class ProbeParameterWidget : public CGuiAbstractWidget
{
    Q_OBJECT
public:
    explicit ProbeParameterWidget(E_WidgetType_t type, QWidget* parent = nullptr);

    void initialize(CAppStorageParameter* parameter) override;
    void slotShowParameterValue(CAppParamVal value) override;

    // Emits signalSendParameterValue with `value` when it may; true then.
    bool sendValue(const CComVariant& value);

    C_UiLabelElidedPreFormatted_Gui* description() const { return m_pDescription; }
    QLabel* valueLabel() const { return m_pValue; }
    QLabel* unit() const { return m_pUnit; }
    QComboBox* combo() const { return m_pCombo; }
    QLabel* rangeLabel() const { return rangeStateLabel(); }
    CGuiLabelSig* debugLine() const { return debugLabel(); }
    QComboBox* debugCombo() const { return debugComboBox(); }

private:
    C_UiLabelElidedPreFormatted_Gui* m_pDescription = nullptr;
    QLabel* m_pValue = nullptr;
    QLabel* m_pUnit = nullptr;
    QComboBox* m_pCombo = nullptr;
};
