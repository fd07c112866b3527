/*
 * Stands between widgets and a map of parameter values: writes change the map unless refused, and
 * checks are answered from it by a signal. Both kinds of request are logged first, so refused and
 * failed ones are recorded too.
 */
#include "PairFakeManagement.h"

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"

void PairFakeManagement::attach(CGuiAbstractWidget* widget)
{
    connect(widget, &CGuiAbstractWidget::signalSendParameterValue, this, &PairFakeManagement::slotSendParameterValue);
    // Only some widget kinds have the check signal, so it is looked up by name at run time.
    if (widget->metaObject()->indexOfSignal("signalCheckParameterValue(CAppParamVal)") >= 0) {
        connect(widget, SIGNAL(signalCheckParameterValue(CAppParamVal)), this,
                SLOT(slotCheckParameterValue(CAppParamVal)));
        connect(this, SIGNAL(signalCheckResponseParam(CAppParamVal)), widget,
                SLOT(slotCheckResponseParam(CAppParamVal)));
    }
}

void PairFakeManagement::slotSendParameterValue(CAppParamVal value)
{
    writes.append(value);
    if (!refused.contains(value.getId()))
        device.insert(value.getId(), value.getValue());
}

void PairFakeManagement::slotCheckParameterValue(CAppParamVal value)
{
    checks.append(value);
    // An id the device does not hold fails like a scripted read error: invalid value, code 0x105.
    const bool fails = failedReads.contains(value.getId()) || !device.contains(value.getId());
    CComVariant read = device.value(value.getId());
    if (!fails && value.getValue().isValid())
        read.convertTo(value.getValue().getType());
    CAppParamVal answer(CComParamVal(value.getId(), value.getSubId(), fails ? CComVariant() : read, fails ? 0x105 : 0));
    answer.setWidgetIndex(0);
    emit signalCheckResponseParam(answer);
}
