/*
 * Keeps eight curves on one plot screen in step with a data log and the curve controls. A log
 * enters through setDataLog, which fills the channel lists and settles a selection; updateCurves
 * then hands each control's channel to updateCurve, which brings the time axis and the curve's
 * points up to date and shows or hides the curve. What the user changes arrives as signals and
 * ends in the same two methods. m_busy holds them back while selections are set in bulk, so that
 * the curves are drawn once at the end.
 */
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotter.h"

#include "Pkg_Com/Pkg_ComProtocols/Pkg_ComProtocolAsip/C_ComDataLog.h"
#include "Pkg_Ui/Pkg_UiDataVisu/C_UiObjectFactory.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterControlsCurve_Gui.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterCurve.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreen_Gui.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/DataVisuPlotterReport.h"
#include "Source_App/CAppStorageParameter.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QBrush>
#include <QPen>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_symbol.h>

namespace {
const QString kPlotterSource = QStringLiteral("Pkg_Ui\\Pkg_UiDataVisu\\Pkg_UiDataVisuPlotter\\C_UiDataVisuPlotter");

// Indexed by slot, so the order here decides which curve gets which colour.
const Qt::GlobalColor kSlotColors[C_UiDataVisuPlotter::kSlotCount] = {
    Qt::cyan, Qt::darkRed, Qt::green, Qt::yellow, Qt::white, Qt::magenta, Qt::blue, Qt::lightGray};

QString text(const char* key)
{
    CGuiTextHandler* handler = CGuiTextHandler::getInstance();
    return handler ? handler->getText(QString::fromLatin1(key)) : QString::fromLatin1(key);
}

// The display unit is a number of nanoseconds: 1000 gives the microseconds title, 60000000000 the
// minutes title. No log (0), one second and any unit not listed fall through to seconds.
const char* timeTitleKey(const C_ComDataLog* log)
{
    const qint64 unit = log ? log->getDisplayTimeUnit() : 0;
    switch (unit) {
    case 1:
        return "TOOL_DATA_VISU_PLOTTER_TIME_NANOSECONDS";
    case 1000:
        return "TOOL_DATA_VISU_PLOTTER_TIME_MICROSECONDS";
    case 1000000:
        return "TOOL_DATA_VISU_PLOTTER_TIME_MILLISECONDS";
    case 60000000000LL:
        return "TOOL_DATA_VISU_PLOTTER_TIME_MINUTES";
    case 3600000000000LL:
        return "TOOL_DATA_VISU_PLOTTER_TIME_HOURS";
    default:
        return "TOOL_DATA_VISU_PLOTTER_TIME_SECONDS";
    }
}

// The line comes from the caller, since __LINE__ in here would name this function and not the
// connection that failed. A failed connection is reported and the plotter goes on without it.
void reportConnection(bool made, qint64 line)
{
    if (!made)
        dataVisuPlotterReport(kPlotterSource, QStringLiteral("connectSignals"), line,
                              TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
}
}

C_UiDataVisuPlotter::C_UiDataVisuPlotter(QObject* parent) : QObject(parent)
{
    // Stands in when no factory is registered. The creator table is shared, so it makes the same
    // objects, and they do not depend on it after this constructor because they get other parents.
    C_UiObjectFactory ownFactory;
    C_UiObjectFactory* factory = C_UiObjectFactory::getInstance() ? C_UiObjectFactory::getInstance() : &ownFactory;

    QObject* screenObject = factory->createObject(C_UiObjectFactory::kKindPlotterScreen, parent);
    auto* screen = qobject_cast<C_UiDataVisuPlotterScreen_Gui*>(screenObject);
    if (!screen) {
        // The cast also fails for an object of another class made by a replaced creator. That
        // object is deleted here before the throw; deleting null does nothing.
        delete screenObject;
        throw CException(kPlotterSource, QStringLiteral("C_UiDataVisuPlotter"), __LINE__,
                         TOOL_ERROR_GUI_MEMORY_ALLOCATION, QString());
    }
    m_pScreen = screen;
    m_screenObject = screen;

    for (int slot = 0; slot < kSlotCount; ++slot) {
        QObject* made = factory->createObject(C_UiObjectFactory::kKindControlsCurve,
                                              m_pScreen->getFrameControlsCurve(static_cast<unsigned>(slot)));
        auto* control = qobject_cast<C_UiDataVisuPlotterControlsCurve_Gui*>(made);
        if (!control) {
            delete made;
            // The curves made so far go with the destructor's work, which
            // does not run for a constructor that throws.
            for (QwtPlotCurve* curve : m_curves)
                delete curve;
            if (screen->parent() == nullptr)
                delete screen;
            throw CException(kPlotterSource, QStringLiteral("C_UiDataVisuPlotter"), __LINE__,
                             TOOL_ERROR_GUI_MEMORY_ALLOCATION, QString());
        }
        // The colour goes into the control first, because the curve's pen is made from what the
        // control returns.
        control->setColor(slotColor(slot));
        m_controls.append(control);
        m_curves.insert(control, createCurve(control->getColor()));
    }

    // m_busy is still true up to here, so nothing is drawn before screen, controls, curves and
    // connections are complete.
    retranslate();
    connectSignals();
    m_busy = false;
}

C_UiDataVisuPlotter::~C_UiDataVisuPlotter()
{
    // Curves never shown, hidden or detached by a reset belong to nobody
    // but the plotter; attached ones are taken off the screen first, so that
    // the screen keeps no pointer to a deleted curve.
    auto* screen = qobject_cast<C_UiDataVisuPlotterScreen_Gui*>(m_screenObject.data());
    // This has to happen in the destructor body: the curves' point data refers to m_timeAxis,
    // which is destroyed as a member only afterwards. The controls may already be gone with the
    // screen, so just the map's values are used and no key is followed.
    for (QwtPlotCurve* curve : m_curves) {
        if (screen)
            screen->hideCurve(curve, false);
        curve->detach();
        delete curve;
    }
    m_curves.clear();
    m_controls.clear();
    if (screen && screen->parent() == nullptr)
        delete screen;
}

QColor C_UiDataVisuPlotter::slotColor(int slot)
{
    if (slot < 0 || slot >= kSlotCount)
        return QColor(Qt::black);
    return QColor(kSlotColors[slot]);
}

QwtPlotCurve* C_UiDataVisuPlotter::getCurve(int slot) const
{
    if (slot < 0 || slot >= m_controls.size())
        return nullptr;
    return m_curves.value(m_controls.at(slot), nullptr);
}

// The casts match those in setScaleFactors, so both build the same key: a sub-id of -1 becomes
// 4294967295 in either place.
double C_UiDataVisuPlotter::getScaleFactor(int id, int subId) const
{
    return m_scaleFactors.value(qMakePair(static_cast<qint32>(id), static_cast<quint32>(subId)), 1.0);
}

QwtPlotCurve* C_UiDataVisuPlotter::createCurve(const QColor& color) const
{
    auto* curve = new C_UiDataVisuPlotterCurve(QString());
    curve->setPen(QPen(QBrush(color), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    curve->setStyle(QwtPlotCurve::Lines);
    curve->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    // The curve takes the data object over and deletes it, while the time axis stays the plotter's
    // and is shared by all eight curves.
    curve->setData(new C_UiDataVisuPlotterCurveData(&m_timeAxis));
    return curve;
}

C_UiDataVisuPlotterCurveData* C_UiDataVisuPlotter::curveData(QwtPlotCurve* curve) const
{
    // Points set by someone else are of another class and fail the cast. setData then deletes
    // them, so a pointer to the former data must not be kept across this call.
    auto* data = dynamic_cast<C_UiDataVisuPlotterCurveData*>(curve->data());
    if (!data) {
        data = new C_UiDataVisuPlotterCurveData(&m_timeAxis);
        curve->setData(data);
    }
    return data;
}

void C_UiDataVisuPlotter::unbindCurves()
{
    m_timeAxis.sync(nullptr);
    for (QwtPlotCurve* curve : m_curves)
        curveData(curve)->clear();
}

void C_UiDataVisuPlotter::connectSignals()
{
    auto* screen = qobject_cast<C_UiDataVisuPlotterScreen_Gui*>(m_screenObject.data());
    if (!screen)
        return;
    // Qt calls directly connected slots in the order of connection, so the plotter redraws before
    // the controls show or hide their gain and offset boxes. That works because updateCurve asks
    // the screen for the state, not the control.
    reportConnection(connect(screen, SIGNAL(signalButtonScaleCorrClicked(bool)), this,
                             SLOT(slotScaleCorrEnbldChanged(bool))),
                     __LINE__);
    for (int i = m_controls.size() - 1; i >= 0; --i) {
        auto* control = dynamic_cast<C_UiDataVisuPlotterControlsCurve_Gui*>(m_controls.at(i));
        if (!control)
            continue;
        reportConnection(connect(control, SIGNAL(signalCurrParamChanged(CComParamDef)), this,
                                 SLOT(slotCurveSettingsChanged())),
                         __LINE__);
        reportConnection(connect(control, SIGNAL(signalGainChanged(double)), this, SLOT(slotCurveSettingsChanged())),
                         __LINE__);
        reportConnection(
            connect(control, SIGNAL(signalOffsetYChanged(double)), this, SLOT(slotCurveSettingsChanged())), __LINE__);
        reportConnection(connect(screen, SIGNAL(signalButtonScaleCorrClicked(bool)), control,
                                 SLOT(slotSetScaleCorrEnbl(bool))),
                         __LINE__);
    }
    reportConnection(connect(screen, SIGNAL(signalCheckBoxSamplesClicked(bool)), this, SLOT(slotShowSamples(bool))),
                     __LINE__);
    reportConnection(connect(screen, SIGNAL(signalCheckBoxLinesClicked(bool)), this, SLOT(slotShowLines(bool))),
                     __LINE__);
    reportConnection(connect(screen, SIGNAL(signalCheckBoxTrgPtClicked(bool)), this, SLOT(slotShowTriggerPt(bool))),
                     __LINE__);
    reportConnection(connect(screen, SIGNAL(signalButtonSaveClicked()), this, SLOT(slotExportData())), __LINE__);
}

// Brings one curve up to date with its channel. The scale factor counts always, gain and offset
// just with scale correction: a logged 200 with scale 0.1, gain 2 and offset 5 is drawn at 45, and
// at 20 while the correction is off.
void C_UiDataVisuPlotter::updateCurve(QwtPlotCurve* curve, const CComParamDef& channel, bool fit)
{
    if (!m_pDataLog || !curve)
        return;
    m_timeAxis.sync(m_pDataLog);
    const double scale = getScaleFactor(channel.getId(), channel.getSubId());
    double gain = 1.0;
    double offset = 0.0;
    if (m_pScreen->isScaleCorrEnabled()) {
        // The map leads from control to curve, so the control of a given curve is found by
        // searching the values. Without a match gain 1 and offset 0 stay in force.
        for (auto it = m_curves.constBegin(); it != m_curves.constEnd(); ++it) {
            if (it.value() == curve) {
                gain = it.key()->getGain();
                offset = it.key()->getOffsetY();
                break;
            }
        }
    }
    if (!curveData(curve)->sync(channel, gain, scale, offset)) {
        // No channel, or one this log does not hold: nothing of an earlier
        // log may stay on screen.
        m_pScreen->hideCurve(curve, true);
        return;
    }
    // The points changed inside the data object, which Qwt cannot notice by itself.
    curve->itemChanged();
    m_pScreen->showCurve(curve, fit);
}

// Redraws each curve from its control's present channel, in the map's order of control addresses
// and not in slot order. Without a log just the titles are renewed.
void C_UiDataVisuPlotter::updateCurves(bool fit)
{
    if (m_busy)
        return;
    if (!m_pDataLog) {
        retranslate();
        return;
    }
    m_timeAxis.sync(m_pDataLog);
    for (auto it = m_curves.constBegin(); it != m_curves.constEnd(); ++it) {
        if (it.key() && it.value())
            updateCurve(it.value(), it.key()->getCurrParam(), fit);
    }
    // The axis was synced above, so the position is passed along and updateTriggerPoint need not
    // sync again.
    const double trigger = m_timeAxis.triggerPosition();
    updateTriggerPoint(nullptr, &trigger);
    // Comes last because the log's display unit may have changed, and with it the title of the
    // time axis.
    retranslate();
}

void C_UiDataVisuPlotter::retranslate()
{
    m_pScreen->retranslate();
    m_pScreen->setAxisTitle(QwtPlot::yLeft, text("TOOL_DATA_VISU_PLOTTER_VALUES"));
    m_pScreen->setAxisTitle(QwtPlot::xBottom, text(timeTitleKey(m_pDataLog)));
}

void C_UiDataVisuPlotter::slotShowLines(bool show)
{
    for (QwtPlotCurve* curve : m_curves)
        curve->setStyle(show ? QwtPlotCurve::Lines : QwtPlotCurve::NoCurve);
    // Keeps at least one of the two displays on. The call into slotShowSamples passes true, which
    // skips the matching branch there, so the two slots cannot call each other endlessly.
    if (!show && !m_pScreen->isShowSamples()) {
        m_pScreen->setShowSamples(true);
        slotShowSamples(true);
    }
    updateCurves(false);
}

void C_UiDataVisuPlotter::slotShowSamples(bool show)
{
    for (QwtPlotCurve* curve : m_curves) {
        // Each curve needs a symbol of its own, since setSymbol takes it over and deletes the one
        // before. The dot is filled with the pen's colour to match the line.
        if (show)
            curve->setSymbol(new QwtSymbol(QwtSymbol::Ellipse, QBrush(curve->pen().color(), Qt::SolidPattern),
                                           QPen(), QSize(4, 4)));
        else
            curve->setSymbol(nullptr);
    }
    if (!show && !m_pScreen->isShowLines()) {
        m_pScreen->setShowLines(true);
        slotShowLines(true);
    }
    updateCurves(false);
}

// The argument is not needed, as updateCurve reads the state from the screen.
void C_UiDataVisuPlotter::slotScaleCorrEnbldChanged(bool enabled)
{
    (void)enabled;
    updateCurves(false);
}

// Redraws just the curve whose control sent the signal. It relies on sender(), so a plain call
// from outside a signal finds no control and does nothing.
void C_UiDataVisuPlotter::slotCurveSettingsChanged()
{
    if (!m_pDataLog || m_busy)
        return;
    auto* control = qobject_cast<C_UiDataVisuPlotterControlsCurve_Gui*>(sender());
    if (!control)
        return;
    QwtPlotCurve* curve = m_curves.value(control, nullptr);
    if (curve)
        updateCurve(curve, control->getCurrParam(), false);
}

// A null show asks the screen whether the point is visible, a null position takes the one of the
// log's time axis. show does not switch the point on or off; false just leaves its position as it
// is.
void C_UiDataVisuPlotter::updateTriggerPoint(const bool* show, const double* position)
{
    if (!m_pDataLog)
        return;
    const bool shown = show ? *show : m_pScreen->isTriggerPointShown();
    if (!shown)
        return;
    double at = 0.0;
    if (position) {
        at = *position;
    } else {
        m_timeAxis.sync(m_pDataLog);
        at = m_timeAxis.triggerPosition();
    }
    m_pScreen->setTriggerPointPosition(at);
}

void C_UiDataVisuPlotter::slotShowTriggerPt(bool show)
{
    m_pScreen->showTriggerPoint(&show);
}

void C_UiDataVisuPlotter::enableTriggerPoint(bool enable)
{
    m_pScreen->enableTriggerPoint(enable);
}

bool C_UiDataVisuPlotter::isTriggerPointShown() const
{
    return m_pScreen->isTriggerPointShown();
}

// Changes the shown log and, with apply, fills the lists, settles the selection and draws. Without
// apply a new log is stored and the curves stay empty until the next updateCurves.
void C_UiDataVisuPlotter::setDataLog(C_ComDataLog* log, bool apply)
{
    const bool other = log != m_pDataLog;
    if (other) {
        m_pDataLog = log;
        m_pScreen->setSaveEnabled(log != nullptr);
        m_pScreen->setCurveControlsEnabled(log != nullptr);
    }
    // Handed again with apply: its rows may have been rewritten in place.
    if (other || (log && apply))
        unbindCurves();
    if (!log || !apply) {
        // With the log gone the offered channels return to the lists. m_pDataLog is already null
        // here, which is what lets offerChannels get past its own test.
        if (!log && !m_offeredChannels.isEmpty())
            offerChannels(m_offeredChannels);
        return;
    }
    m_pScreen->resetScreen();
    // the user's choice in the offered lists, slot by slot
    QList<CComParamDef> chosen;
    bool keep = false;
    const CComParamDefList channels = log->getChannelParamDefs();
    // The selection is saved before setChannelLists, which sets each control to no channel. One
    // chosen channel found in the log is enough to keep the whole choice: with B in slot 0 and C
    // in slot 1 and a log holding B alone, slot 0 keeps B and slot 1 shows none. If nothing was
    // offered, the defaults are used.
    for (C_UiDataVisuPlotterControlsCurve_Abstr* control : m_controls) {
        const CComParamDef channel = control->getCurrParam();
        chosen.append(channel);
        keep = keep || (!m_offeredChannels.isEmpty() && channel.getId() != -1 && channels.contains(channel));
    }
    setChannelLists(channels);
    if (!keep) {
        selectDefaultChannels(true);
    } else {
        // The controls are set without notice and under m_busy, so the single updateCurves below
        // does all the drawing. It returns at once while m_busy is set, hence the reset before it.
        m_busy = true;
        for (int i = 0; i < m_controls.size(); ++i)
            m_controls.at(i)->setCurrParam(chosen.at(i), false);
        m_busy = false;
        updateCurves(true);
    }
    // A new recording is scaled to its own curves: joined with the screen's
    // start rectangle, values far from zero would sit at an edge of the plot.
    m_pScreen->fitToCurves();
}

void C_UiDataVisuPlotter::followCurves()
{
    updateCurves(true);
    if (!m_pScreen->isZoomedIn())
        m_pScreen->fitToCurves();
}

void C_UiDataVisuPlotter::offerChannels(const CComParamDefList& channels)
{
    m_offeredChannels = channels;
    if (m_pDataLog)
        return; // a log's own channels stay in the lists
    setChannelLists(channels);
}

// Each control announces that it has no channel now. While a log is set and m_busy is false, this
// reaches slotCurveSettingsChanged and hides the curve. An empty list also disables the controls.
void C_UiDataVisuPlotter::setChannelLists(const CComParamDefList& channels)
{
    for (C_UiDataVisuPlotterControlsCurve_Abstr* control : m_controls)
        control->setChannelList(channels);
    m_pScreen->setCurveControlsEnabled(!channels.isEmpty());
}

// Gives slot i the channel at position i of its list. With three channels slots 0 to 2 are set and
// slots 3 to 7 keep what they had. m_busy stops a redraw for each control, while other receivers
// still get the change signals when apply is set.
void C_UiDataVisuPlotter::selectDefaultChannels(bool apply)
{
    if (m_busy)
        return;
    m_busy = true;
    for (int i = 0; i < m_controls.size(); ++i) {
        C_UiDataVisuPlotterControlsCurve_Abstr* control = m_controls.at(i);
        const CComParamDefList channels = control->getChannelList();
        if (channels.size() > i)
            control->setCurrParam(channels.at(i), apply);
    }
    m_busy = false;
    if (apply)
        updateCurves(true);
}

// In slot order but without the empty slots, so a position in the result is not a slot number. A
// channel chosen in two slots appears twice.
CComParamDefList C_UiDataVisuPlotter::getSelectedChannels() const
{
    CComParamDefList selected;
    for (C_UiDataVisuPlotterControlsCurve_Abstr* control : m_controls) {
        const CComParamDef channel = control->getCurrParam();
        if (channel.getId() != -1)
            selected.append(channel);
    }
    return selected;
}

void C_UiDataVisuPlotter::enableChannelSelection(bool enable)
{
    for (C_UiDataVisuPlotterControlsCurve_Abstr* control : m_controls)
        control->setChannelSelectionEnabled(enable);
}

void C_UiDataVisuPlotter::reset()
{
    m_pScreen->resetScreen();
    // Done while the log is still set, so that the controls' announcements reach updateCurve and
    // hide the curves. The log must therefore still exist when reset is called.
    setChannelLists(CComParamDefList());
    m_pDataLog = nullptr;
    unbindCurves();
    m_pScreen->setSaveEnabled(false);
    m_pScreen->setScaleCorrEnabled(false);
    m_pScreen->setShowLines(true);
    m_pScreen->setShowSamples(false);
    if (!m_offeredChannels.isEmpty())
        setChannelLists(m_offeredChannels);
}

// The log and the controls' channels stay, so the next updateCurves fills the curves again.
void C_UiDataVisuPlotter::resetScreen()
{
    m_pScreen->resetScreen();
    unbindCurves();
}

// Replaces all factors with those of the tab's parameters; null leaves the present ones. If two
// widgets show the same parameter, the later one counts. Nothing is redrawn here, so the factors
// take effect with the next update of a curve.
void C_UiDataVisuPlotter::setScaleFactors(const CAppStorageTab* tab)
{
    if (!tab)
        return;
    m_scaleFactors.clear();
    for (int i = 0; i < tab->getWidgetCount(); ++i) {
        const CAppStorageWidget* widget = tab->getWidget(i);
        const CAppStorageParameter* parameter = widget ? widget->getParameter() : nullptr;
        if (!parameter)
            continue;
        m_scaleFactors.insert(
            qMakePair(static_cast<qint32>(parameter->getId()), static_cast<quint32>(parameter->getSubId())),
            parameter->getScale());
    }
}

// Passes on the log as it is, which is null when none is set, so a receiver has to allow for that.
// The signal's return value is dropped.
void C_UiDataVisuPlotter::slotExportData()
{
    (void)emit signalExportToFile(m_pDataLog);
}

// QRectF's top is its smaller y value and thus the lower end of the axis: QRectF(0, -10, 100, 20)
// shows x from 0 to 100 and y from -10 to 10.
void C_UiDataVisuPlotter::setVisibleArea(const QRectF& area, double xStep, double yStep)
{
    m_pScreen->setAxisScale(QwtPlot::xBottom, area.left(), area.left() + area.width(), xStep);
    m_pScreen->setAxisScale(QwtPlot::yLeft, area.top(), area.top() + area.height(), yStep);
}
