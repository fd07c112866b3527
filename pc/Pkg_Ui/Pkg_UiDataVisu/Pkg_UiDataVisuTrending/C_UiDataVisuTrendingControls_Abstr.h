// C_UiDataVisuTrendingControls_Abstr: the interface through which the
// trending tab drives its controls panel (start/stop, reset, time limit,
// remaining time, poll interval, auto-save). A plain abstract class; the
// panel's widget (C_UiDataVisuTrendingControls_Gui) implements it and every
// getter reads the widget that shows the value. Times are whole seconds or
// milliseconds as named.
#pragma once

#include <QObject>

class C_UiDataVisuTrendingControls_Abstr
{
public:
    C_UiDataVisuTrendingControls_Abstr();
    virtual ~C_UiDataVisuTrendingControls_Abstr();

    // Shown as "hh:mm:ss", hours not wrapped (at most 99:59:59).
    virtual void setRemainingTime(qint32 seconds) = 0;
    // The limit field's text in seconds (at most 99:59:59, so that the
    // shown text always gives the value back).
    virtual qint32 readTimeLimit() const = 0;
    virtual void setTimeLimit(qint32 seconds) = 0;
    virtual qint32 getTimeLimit() const = 0;
    virtual void setIntervalMs(qint32 milliseconds) = 0;
    virtual qint32 getIntervalMs() const = 0;
    virtual void setTimeLimitChecked(bool checked) = 0;
    virtual bool isTimeLimitChecked() const = 0;
    // Auto-save is on while its check box is enabled and checked.
    virtual bool isAutoSaveChecked() const = 0;
    // Checks or unchecks the auto-save box without announcing it; the time
    // field follows it.
    virtual void setAutoSaveChecked(bool checked) = 0;
    // Clamped to the field's range (0 to 600 s).
    virtual void setAutoSaveTimeMs(qint32 milliseconds) = 0;
    virtual qint32 getAutoSaveTimeMs() const = 0;
    virtual void setIntervalEnabled(bool enabled) = 0;
    virtual bool isIntervalEnabled() const = 0;
    virtual void setTimeLimitCheckEnabled(bool enabled) = 0;
    virtual void setTimeLimitEditEnabled(bool enabled) = 0;
    virtual void setStartEnabled(bool enabled) = 0;
    // Checks the start button (STOP text) or unchecks it (START text)
    // without announcing it.
    virtual void setTrendingActive(bool active) = 0;
    virtual void retranslate() = 0;
};

Q_DECLARE_INTERFACE(C_UiDataVisuTrendingControls_Abstr, "C_UiDataVisuTrendingControls_Abstr")
