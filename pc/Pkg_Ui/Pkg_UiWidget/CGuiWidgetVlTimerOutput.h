// Timer output of a generator on the variable-length protocol (kind
// e_wt_VlTimerOutput): the description (text slot 0) and a time "hh:mm:ss"
// read from one unsigned 32-bit parameter, hours in bits 16-23, minutes in
// bits 8-15, seconds in bits 0-7 (bits 24-31 ignored; each part shown in
// decimal with at least two digits, up to 255:255:255). It never writes.
// A definition of another type shows 00:00:00 and is reported once; a failed
// read, or no parameter at all, shows "#####". GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiValueLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

class C_UiLabelElidedPreFormatted_Gui;

class CGuiWidgetVlTimerOutput : public CGuiAbstractWidget
{
    Q_OBJECT
public:
    explicit CGuiWidgetVlTimerOutput(QWidget* parent = nullptr);
    ~CGuiWidgetVlTimerOutput() override;

    void initialize(CAppStorageParameter* parameter) override;

    QLabel* timeLabel() const { return m_timeLabel; }

    // The shown text of a value of the parameter.
    static QString timeText(quint32 value);

public slots:
    void slotShowParameterValue(CAppParamVal value) override;

private:
    QPointer<QHBoxLayout> m_outputLayout;
    QPointer<C_UiLabelElidedPreFormatted_Gui> m_descriptionLabel;
    QPointer<CGuiValueLabel> m_timeLabel;
    bool m_typeReported = false;
};
