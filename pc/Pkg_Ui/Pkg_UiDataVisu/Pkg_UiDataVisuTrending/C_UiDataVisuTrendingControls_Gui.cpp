/*
 * Converts between the widgets of the trending panel and the plain seconds, milliseconds and flags
 * of its interface. User actions arrive as widget signals, are turned into whole numbers where
 * needed and leave as the panel's own signals. Setters write straight into the widgets and getters
 * read them back, so the widgets are the only store of these values. Some setters make a widget
 * emit its change signal and so reach the listener like a user's entry, while others block it;
 * keep that difference when changing one.
 */
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuTrending/C_UiDataVisuTrendingControls_Gui.h"

#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/DataVisuPlotterReport.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QSignalBlocker>

#include <ui_C_UiDataVisuTrendingControls_Gui_ui.h>

#include <cmath>

namespace {
const QString kTrendingControlsSource =
    QStringLiteral("Pkg_Ui\\Pkg_UiDataVisu\\Pkg_UiDataVisuTrending\\C_UiDataVisuTrendingControls_Gui");

QString trendingText(const char* key)
{
    return CGuiTextHandler::getInstance()->getText(QString::fromLatin1(key));
}

// The caller passes its own __LINE__, so the report points at the connect that failed and not at
// this helper.
void reportTrendingConnection(qint64 line)
{
    dataVisuPlotterReport(kTrendingControlsSource, QStringLiteral("connectSignals"), line,
                          TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
}

// Cuts off fractions of a millisecond instead of rounding: 2.5 s gives 2500.
qint32 trendingSecondsToMs(double seconds)
{
    return static_cast<qint32>(std::trunc(seconds * 1000.0));
}
}

// A parent that is no widget leaves the panel without a widget parent. Texts and start values are
// set before connectSignals, so none of these changes is announced.
C_UiDataVisuTrendingControls_Gui::C_UiDataVisuTrendingControls_Gui(QObject* parent)
    : QWidget(qobject_cast<QWidget*>(parent))
    , m_pUi(new Ui::C_UiDataVisuTrendingControls_Gui_ui())
{
    m_pUi->setupUi(this);
    retranslate();
    m_pUi->m_pSpinBoxAutoSaveTime->setEnabled(false);
    m_pUi->m_pCheckBoxAutoSaveTime->setChecked(false);
    dataVisuHandOverLayout(this, parent, m_pUi->m_pLayoutVOuter, kTrendingControlsSource, __LINE__);
    connectSignals();
}

// The form object is not a QObject child of the panel, so it is deleted by hand; Qt deletes the
// child widgets.
C_UiDataVisuTrendingControls_Gui::~C_UiDataVisuTrendingControls_Gui() { delete m_pUi; }

// Signatures given as strings are checked at run time only. A connect that fails is reported and
// the others are still made.
void C_UiDataVisuTrendingControls_Gui::connectSignals()
{
    const Ui::C_UiDataVisuTrendingControls_Gui_ui& ui = *m_pUi;
    // clicked comes from a user's click, not from setChecked, so setTrendingActive cannot start a
    // loop through this signal. It carries the button's new state.
    if (!connect(ui.m_pButtonStart, SIGNAL(clicked(bool)), this, SIGNAL(signalButtonEnblTrendingClicked(bool))))
        reportTrendingConnection(__LINE__);
    // stateChanged also fires when code changes the box, so setTimeLimitChecked reaches the
    // listener as well.
    if (!connect(ui.m_pCheckBoxTimeLimit, SIGNAL(stateChanged(int)), this, SIGNAL(signalCheckBoxLimitEnblChanged(int))))
        reportTrendingConnection(__LINE__);
    if (!connect(ui.m_pButtonReset, SIGNAL(clicked()), this, SIGNAL(signalButtonResetClicked())))
        reportTrendingConnection(__LINE__);
    if (!connect(ui.m_pLineEditTimeLimit, SIGNAL(editingFinished()), this, SLOT(slotLineEditLimitValueChanged())))
        reportTrendingConnection(__LINE__);
    // These two follow clicks only. After setTimeLimitChecked the field keeps its enabled state
    // until setTimeLimitEditEnabled is called.
    if (!connect(ui.m_pCheckBoxTimeLimit, SIGNAL(clicked(bool)), ui.m_pLineEditTimeLimit, SLOT(setEnabled(bool))))
        reportTrendingConnection(__LINE__);
    if (!connect(ui.m_pCheckBoxTimeLimit, SIGNAL(clicked(bool)), ui.m_pLabelRecTime, SLOT(setEnabled(bool))))
        reportTrendingConnection(__LINE__);
    if (!connect(ui.m_pSpinBoxInterval, SIGNAL(valueChanged(double)), this, SLOT(slotSpinBoxIntrvlValueChanged(double))))
        reportTrendingConnection(__LINE__);
    if (!connect(ui.m_pCheckBoxAutoSaveTime, SIGNAL(clicked(bool)), this, SLOT(slotCheckBoxAutoSaveClicked(bool))))
        reportTrendingConnection(__LINE__);
    if (!connect(ui.m_pSpinBoxAutoSaveTime, SIGNAL(valueChanged(double)), this,
                 SLOT(slotSpinBoxAutoSaveTimeChanged(double))))
        reportTrendingConnection(__LINE__);
}

// The clamp comes first, so that the hours fit two digits and parseTime can rely on fixed
// positions. Example: 3725 gives 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, shown as
// "01:02:05".
QString C_UiDataVisuTrendingControls_Gui::formatTime(qint32 seconds)
{
    const qint32 time = qBound(0, seconds, kMaxTimeS);
    return QStringLiteral("%1:%2:%3")
        .arg(time / 3600, 2, 10, QLatin1Char('0'))
        .arg((time / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(time % 60, 2, 10, QLatin1Char('0'));
}

// Takes the pieces by position: characters 0 and 1, 3 and 4, and the last two. Trimming lets a
// half-filled piece such as "1 " count as 1. Minutes and seconds above 59 are not refused but
// carried over: "00:00:90" gives 90, which formatTime shows as "00:01:30".
qint32 C_UiDataVisuTrendingControls_Gui::parseTime(const QString& text)
{
    const qint32 hours = text.left(2).trimmed().toInt();
    const qint32 minutes = text.mid(3, 2).trimmed().toInt();
    const qint32 seconds = text.right(2).trimmed().toInt();
    return qMin(hours * 3600 + minutes * 60 + seconds, kMaxTimeS);
}

void C_UiDataVisuTrendingControls_Gui::setRemainingTime(qint32 seconds)
{
    m_pUi->m_pLabelRecTime->setText(formatTime(seconds));
}

qint32 C_UiDataVisuTrendingControls_Gui::readTimeLimit() const { return parseTime(m_pUi->m_pLineEditTimeLimit->text()); }

void C_UiDataVisuTrendingControls_Gui::setTimeLimit(qint32 seconds)
{
    // setText does not emit editingFinished, so a limit written by code is not announced as an
    // entry.
    m_pUi->m_pLineEditTimeLimit->setText(formatTime(seconds));
}

qint32 C_UiDataVisuTrendingControls_Gui::getTimeLimit() const { return readTimeLimit(); }

void C_UiDataVisuTrendingControls_Gui::setTimeLimitChecked(bool checked)
{
    m_pUi->m_pCheckBoxTimeLimit->setChecked(checked);
}

bool C_UiDataVisuTrendingControls_Gui::isTimeLimitChecked() const { return m_pUi->m_pCheckBoxTimeLimit->isChecked(); }

// A changed value makes the spin box emit valueChanged, so signalIntervalMsChanged follows as
// after a user's entry. Example: 1500 ms is shown as 1.5.
void C_UiDataVisuTrendingControls_Gui::setIntervalMs(qint32 milliseconds)
{
    m_pUi->m_pSpinBoxInterval->setValue(milliseconds / 1000.0);
}

qint32 C_UiDataVisuTrendingControls_Gui::getIntervalMs() const
{
    return trendingSecondsToMs(m_pUi->m_pSpinBoxInterval->value());
}

bool C_UiDataVisuTrendingControls_Gui::isAutoSaveChecked() const
{
    return m_pUi->m_pCheckBoxAutoSaveTime->isEnabled() && m_pUi->m_pCheckBoxAutoSaveTime->isChecked();
}

void C_UiDataVisuTrendingControls_Gui::setAutoSaveChecked(bool checked)
{
    const QSignalBlocker blocker(m_pUi->m_pCheckBoxAutoSaveTime);
    m_pUi->m_pCheckBoxAutoSaveTime->setChecked(checked);
    // The slot that normally enables the time field runs on a user's click only, so the field is
    // switched here.
    m_pUi->m_pSpinBoxAutoSaveTime->setEnabled(checked);
}

// With the box checked a changed time is announced like a user's entry; with it unchecked
// slotSpinBoxAutoSaveTimeChanged drops it.
void C_UiDataVisuTrendingControls_Gui::setAutoSaveTimeMs(qint32 milliseconds)
{
    m_pUi->m_pSpinBoxAutoSaveTime->setValue(milliseconds / 1000.0);
}

qint32 C_UiDataVisuTrendingControls_Gui::getAutoSaveTimeMs() const
{
    return trendingSecondsToMs(m_pUi->m_pSpinBoxAutoSaveTime->value());
}

void C_UiDataVisuTrendingControls_Gui::setIntervalEnabled(bool enabled)
{
    m_pUi->m_pSpinBoxInterval->setEnabled(enabled);
}

bool C_UiDataVisuTrendingControls_Gui::isIntervalEnabled() const { return m_pUi->m_pSpinBoxInterval->isEnabled(); }

void C_UiDataVisuTrendingControls_Gui::setTrendingActive(bool active)
{
    // The listener calls this from its own start and stop handling, so the button must not report
    // the change back.
    const QSignalBlocker blocker(m_pUi->m_pButtonStart);
    m_pUi->m_pButtonStart->setChecked(active);
    m_pUi->m_pButtonStart->setText(trendingText(active ? "TOOL_COMMON_STOP" : "TOOL_COMMON_START"));
}

void C_UiDataVisuTrendingControls_Gui::setStartEnabled(bool enabled) { m_pUi->m_pButtonStart->setEnabled(enabled); }

void C_UiDataVisuTrendingControls_Gui::setTimeLimitCheckEnabled(bool enabled)
{
    m_pUi->m_pCheckBoxTimeLimit->setEnabled(enabled);
}

void C_UiDataVisuTrendingControls_Gui::setTimeLimitEditEnabled(bool enabled)
{
    m_pUi->m_pLineEditTimeLimit->setEnabled(enabled);
}

// Run by the constructor and again after a language change. It touches texts only, so values and
// check states survive.
void C_UiDataVisuTrendingControls_Gui::retranslate()
{
    const Ui::C_UiDataVisuTrendingControls_Gui_ui& ui = *m_pUi;
    ui.m_pGroupControls->setTitle(trendingText("TOOL_DATA_VISU_TRENDING_GROUP_CONTROLS"));
    // The start button names the action a click takes.
    ui.m_pButtonStart->setText(trendingText(ui.m_pButtonStart->isChecked() ? "TOOL_COMMON_STOP" : "TOOL_COMMON_START"));
    ui.m_pButtonReset->setText(trendingText("TOOL_COMMON_RESET"));
    ui.m_pCheckBoxTimeLimit->setText(trendingText("TOOL_DATA_VISU_TRENDING_MAX_REC_TIME"));
    ui.m_pLabelRecTimeCaption->setText(trendingText("TOOL_DATA_VISU_TRENDING_REMAINING_TIME"));
    // The unit stands in a label of its own, so the spin box must not show one too.
    ui.m_pSpinBoxInterval->setSuffix(QString());
    ui.m_pLabelIntervalUnit->setText(trendingText("UNIT_SECOND"));
    ui.m_pLabelInterval->setText(trendingText("TOOL_DATA_VISU_TRENDING_INTERVAL"));
    ui.m_pSpinBoxAutoSaveTime->setSuffix(QString());
    ui.m_pLabelAutoSaveUnit->setText(trendingText("UNIT_SECOND"));
    ui.m_pCheckBoxAutoSaveTime->setText(trendingText("TOOL_DATA_VISU_TRENDING_AUTO_SAVE_TIME"));
}

void C_UiDataVisuTrendingControls_Gui::slotLineEditLimitValueChanged()
{
    // After Enter the field still has the focus, which is given up here to end the entry. Losing
    // the focus can itself emit editingFinished; the hasFocus check keeps that nested call from
    // clearing it again.
    if (m_pUi->m_pLineEditTimeLimit->hasFocus())
        m_pUi->m_pLineEditTimeLimit->clearFocus();
    emit signalLineEditLimitValueChanged(readTimeLimit());
}

void C_UiDataVisuTrendingControls_Gui::slotSpinBoxIntrvlValueChanged(double seconds)
{
    emit signalIntervalMsChanged(trendingSecondsToMs(seconds));
}

void C_UiDataVisuTrendingControls_Gui::slotSpinBoxAutoSaveTimeChanged(double seconds)
{
    // Only a time in force is announced: with the box unchecked auto-save
    // stays off.
    if (m_pUi->m_pCheckBoxAutoSaveTime->isChecked())
        emit signalAutoSaveIntervalMsChanged(trendingSecondsToMs(seconds));
}

void C_UiDataVisuTrendingControls_Gui::slotCheckBoxAutoSaveClicked(bool checked)
{
    // The time can be edited only while auto-save is on. Checking the box announces the time
    // already in the field, for example 30000 for 30 s, so the user need not enter it again.
    m_pUi->m_pSpinBoxAutoSaveTime->setEnabled(checked);
    emit signalAutoSaveIntervalMsChanged(checked ? getAutoSaveTimeMs() : 0);
}
