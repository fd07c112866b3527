// C_UiDataVisuTrendingControls_Gui: the trending controls panel, the widget
// of C_UiDataVisuTrendingControls_Abstr with its designed form
// (C_UiDataVisuTrendingControls_Gui_ui.ui): start/stop toggle, reset, the
// time limit (check box and "hh:mm:ss" field), the remaining time, the poll
// interval and the auto-save time with the check box that switches
// auto-save. The panel holds no logic; the tab learns of the user's actions
// through the six signals.
//
// The auto-save signal carries the auto-save time in force: the field's
// time while the box is checked, 0 when the user unchecks it.
//
// The panel builds its form on itself and hands the form's outer layout to
// its parent widget (the plotter screen's place for view controls). GUI
// thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuTrending/C_UiDataVisuTrendingControls_Abstr.h"

#include <QString>
#include <QWidget>

namespace Ui {
class C_UiDataVisuTrendingControls_Gui_ui;
}

class C_UiDataVisuTrendingControls_Gui : public QWidget, public C_UiDataVisuTrendingControls_Abstr
{
    Q_OBJECT
    Q_INTERFACES(C_UiDataVisuTrendingControls_Abstr)
public:
    // The largest time the "99:99:99" field can show with minutes and
    // seconds below 60: 99:59:59.
    static constexpr qint32 kMaxTimeS = 99 * 3600 + 59 * 60 + 59;

    explicit C_UiDataVisuTrendingControls_Gui(QObject* parent = nullptr);
    ~C_UiDataVisuTrendingControls_Gui() override;

    // "hh:mm:ss" of a time (negative as 0, above kMaxTimeS as kMaxTimeS).
    static QString formatTime(qint32 seconds);
    // Seconds of a "hh:mm:ss" text (a piece that is no number counts 0),
    // at most kMaxTimeS.
    static qint32 parseTime(const QString& text);

    void setRemainingTime(qint32 seconds) override;
    qint32 readTimeLimit() const override;
    void setTimeLimit(qint32 seconds) override;
    qint32 getTimeLimit() const override;
    void setTimeLimitChecked(bool checked) override;
    bool isTimeLimitChecked() const override;
    void setIntervalMs(qint32 milliseconds) override;
    qint32 getIntervalMs() const override;
    bool isAutoSaveChecked() const override;
    void setAutoSaveChecked(bool checked) override;
    void setAutoSaveTimeMs(qint32 milliseconds) override;
    qint32 getAutoSaveTimeMs() const override;
    void setIntervalEnabled(bool enabled) override;
    bool isIntervalEnabled() const override;
    void setTrendingActive(bool active) override;
    void setStartEnabled(bool enabled) override;
    void setTimeLimitCheckEnabled(bool enabled) override;
    void setTimeLimitEditEnabled(bool enabled) override;
    void retranslate() override;

signals:
    void signalCheckBoxLimitEnblChanged(int state);
    void signalLineEditLimitValueChanged(qint32 seconds);
    void signalButtonEnblTrendingClicked(bool active);
    void signalButtonResetClicked();
    void signalIntervalMsChanged(qint32 milliseconds);
    void signalAutoSaveIntervalMsChanged(qint32 milliseconds);

private slots:
    void slotLineEditLimitValueChanged();
    void slotSpinBoxIntrvlValueChanged(double seconds);
    void slotSpinBoxAutoSaveTimeChanged(double seconds);
    void slotCheckBoxAutoSaveClicked(bool checked);

private:
    void connectSignals();

    Ui::C_UiDataVisuTrendingControls_Gui_ui* m_pUi;
};
