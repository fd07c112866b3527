// Timer widget of the generators on the two older serial protocols (kinds
// e_wt_5ByteTimer and e_wt_VlTimer): an on/off button, in 5-byte mode a
// pulse-mode box (expanding, reducing), and four time fields for hours,
// minutes, seconds and milliseconds.
//
// The widget works on three device parameters whose ids it fixes by mode,
// whatever id the definition gives: the timer settings (5-byte 72, VL 41),
// shown cyclically by the tab, and two time parameters that the widget asks
// for with signalCheckParameterValue after every shown setting (5-byte 73
// with sub-id 3 and 74 with sub-id 2; VL 42 with sub-id 3 and 43 with sub-id
// 2), whose answers come back through slotCheckResponseParam:
//
//   5-byte 73: hours x 256 + minutes          (definition's type and sub-id)
//   5-byte 74: seconds x 256 + ms / 10        (definition's type and sub-id)
//   VL 42:     hours x 65536 + minutes x 256 + seconds, each / scale (uint32)
//   VL 43:     ms / scale                     (definition's type)
//
// The definition's data type decides what is sent and is checked before;
// a read-only parameter is reported and nothing is sent. A field, button or
// box the user is working in keeps its content when an answer arrives; a
// failed read changes nothing. Failures are reported, never thrown. GUI
// thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetSpinBox_Gui.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

class C_UiWidgetModuleTimerCalvex : public CGuiAbstractWidget
{
    Q_OBJECT
public:
    C_UiWidgetModuleTimerCalvex(QWidget* parent, int widgetType);
    ~C_UiWidgetModuleTimerCalvex() override;

    void initialize(CAppStorageParameter* parameter) override;
    void connectSignalsToSlots();

    bool isFiveByteMode() const { return getWidgetType() == AppWidgetType::e_wt_5ByteTimer; }
    int settingsParamId() const { return m_settingsParamId; }
    int coarseTimeParamId() const { return m_coarseTimeParamId; }
    int fineTimeParamId() const { return m_fineTimeParamId; }

    QPushButton* timerButton() const { return m_timerButton; }
    QComboBox* pulseComboBox() const { return m_pComboPulse; }
    QLabel* pulseCaptionLabel() const { return m_pulseCaptionLabel; }
    C_UiWidgetSpinBox_Gui* hoursField() const { return m_pSpinBoxHours; }
    C_UiWidgetSpinBox_Gui* minutesField() const { return m_pSpinBoxMins; }
    C_UiWidgetSpinBox_Gui* secondsField() const { return m_pSpinBoxSecs; }
    C_UiWidgetSpinBox_Gui* millisecondsField() const { return m_pSpinBoxMSecs; }

signals:
    void signalCheckParameterValue(CAppParamVal value);

public slots:
    void slotShowParameterValue(CAppParamVal value) override;
    void slotCheckResponseParam(CAppParamVal value);
    void retranslate() override;
    void slotCreateParamPkgTimerSettings();
    void slotCreateParamPkg5ByteHrsMins();
    void slotCreateParamPkg5ByteSecsMSecs();
    void slotCreateParamPkgVlHrsMinsSecs();
    void slotCreateParamPkgVlMSecs();

protected:
    // One connection of connectSignalsToSlots (old-style signatures);
    // whether it was made.
    virtual bool connectElement(const QObject* sender, const char* signal, const char* method);

private:
    // The button and the pulse box as the last shown setting says.
    void showSettings(quint32 settings);
    // Whether a package may go out: edit state on and the parameter
    // writable (reported otherwise).
    bool maySend(const QString& function);
    void send(int id, int subId, const CComVariant& value);
    // A 5-byte time parameter: high x 256 + low, in the definition's type.
    void sendFiveBytePair(const QString& function, C_UiWidgetSpinBox_Gui* high, C_UiWidgetSpinBox_Gui* low, int id);
    void reportType(const QString& function, int line, const QString& text);
    static void setField(C_UiWidgetSpinBox_Gui* field, const CComVariant& value);

    int m_settingsParamId;
    int m_coarseTimeParamId;
    int m_fineTimeParamId;
    QPointer<QPushButton> m_timerButton;
    QPointer<QLabel> m_pulseCaptionLabel;
    QPointer<QComboBox> m_pComboPulse;
    QPointer<C_UiWidgetSpinBox_Gui> m_pSpinBoxHours;
    QPointer<C_UiWidgetSpinBox_Gui> m_pSpinBoxMins;
    QPointer<C_UiWidgetSpinBox_Gui> m_pSpinBoxSecs;
    QPointer<C_UiWidgetSpinBox_Gui> m_pSpinBoxMSecs;
    QPointer<QLabel> m_hourUnitLabel;
    QPointer<QLabel> m_minuteUnitLabel;
    QPointer<QLabel> m_secondUnitLabel;
    QPointer<QLabel> m_millisecondUnitLabel;
    // The setting last shown from the device (no value yet: 0).
    quint32 m_shownSettings = 0;
};
