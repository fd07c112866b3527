// Time-sync button (kind e_wt_TimeSyncButton): a click writes the PC's
// current time to the device as a tim96 value: the whole seconds since
// 1970-01-01 00:00:00 UTC at the moment of the click (as an unsigned 32-bit
// number), microseconds 0, whatever the local time zone and whatever data
// type the parameter declares. The time comes from a clock that tests can
// replace. It shows nothing that the device reports; nothing is sent while
// the edit state is off (silently) or for a parameter that is not writable
// (20736). GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidgetButton.h"

#include <QDateTime>

class CGuiWidgetTimeSyncButton : public CGuiAbstractWidgetButton
{
    Q_OBJECT
public:
    // The clock: the current moment (in any time zone).
    using ClockSource = QDateTime (*)();

    explicit CGuiWidgetTimeSyncButton(QWidget* parent = nullptr);
    ~CGuiWidgetTimeSyncButton() override;

    // clicked() of the button to slotCreateParameterPackage().
    void connectSignalsToSlots() override;

    // Replaces the clock of every time-sync button (null: the system's).
    static void setClockSource(ClockSource source);
    // The tim96 value of the moment: seconds since the epoch in UTC.
    static CComVariant timeValue(const QDateTime& moment);

public slots:
    void slotCreateParameterPackage() override;
};
