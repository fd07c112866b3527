// Stand-in for the status indicator of the main window's top bar: it keeps
// the status parameter that the visualisation definition names, registers
// it with the application management for the cyclic read and keeps the last
// value that came back. It draws no bits; the bit-field view comes with the
// indicator itself. Goes when the indicator comes. GUI thread only.
#pragma once

#include "Source_App/CAppParamVal.h"

#include <QVariant>
#include <QWidget>

class CAppStorageParameter;

class CGuiStatusIndicator : public QWidget
{
    Q_OBJECT
public:
    // Dynamic property "OnTab" false (the style sheet gives the top bar's
    // indicator a transparent background).
    explicit CGuiStatusIndicator(QWidget* parent = nullptr);
    ~CGuiStatusIndicator() override;

    // The status parameter (the definition's; not owned). Null clears it.
    void initialize(CAppStorageParameter* parameter);
    CAppStorageParameter* parameter() const { return m_pParameter; }
    // Emits signalRegisterDeviceStatusParameter with the parameter's id,
    // sub-id, data type and description, no requester and limits 0; nothing
    // before initialize.
    void registerDeviceStatusParameter();
    // The last value shown (an entry with id 0 before the first).
    CAppParamVal lastValue() const { return m_lastValue; }

signals:
    void signalRegisterDeviceStatusParameter(CAppParamVal value);

public slots:
    void slotShowParameterValue(CAppParamVal value);

private:
    CAppStorageParameter* m_pParameter = nullptr;
    CAppParamVal m_lastValue;
};
