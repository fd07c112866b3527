/*
 * Sends the current time to the device when the button is clicked. The click leads to
 * slotCreateParameterPackage, which checks write permission, reads the clock, converts the moment
 * with timeValue and emits the package.
 */
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetTimeSyncButton.h"

#include <QPushButton>

namespace {
const QString kTimeSyncSource = QStringLiteral("Source_Gui\\CGuiWidgetTimeSyncButton");

// Shared by all buttons of this class; while it is null the system clock is read.
CGuiWidgetTimeSyncButton::ClockSource g_clockSource = nullptr;
}

CGuiWidgetTimeSyncButton::CGuiWidgetTimeSyncButton(QWidget* parent)
    : CGuiAbstractWidgetButton(parent)
{
    setWidgetType(AppWidgetType::e_wt_TimeSyncButton);
}

CGuiWidgetTimeSyncButton::~CGuiWidgetTimeSyncButton() = default;

void CGuiWidgetTimeSyncButton::connectSignalsToSlots()
{
    if (!connect(pushButton, &QPushButton::clicked, this, &CGuiWidgetTimeSyncButton::slotCreateParameterPackage))
        reportConnectionFailure(kTimeSyncSource, __LINE__);
}

void CGuiWidgetTimeSyncButton::setClockSource(ClockSource source) { g_clockSource = source; }

CComVariant CGuiWidgetTimeSyncButton::timeValue(const QDateTime& moment)
{
    // The seconds of the moment itself: the epoch count does not depend on
    // the zone the moment is expressed in.
    CComTim96 time{};
    // 01:00:10 at UTC+1 on the first day of 1970 gives 10. The field holds counts up to
    // 4294967295.
    time.seconds = static_cast<quint32>(moment.toSecsSinceEpoch());
    time.microseconds = 0;
    CComVariant value;
    value.setTim96(time);
    return value;
}

void CGuiWidgetTimeSyncButton::slotCreateParameterPackage()
{
    if (!mayWrite(kTimeSyncSource, __LINE__))
        return;
    const QDateTime now = g_clockSource ? g_clockSource() : QDateTime::currentDateTimeUtc();
    emitPackage(timeValue(now));
}
