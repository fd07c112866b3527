/*
 * Builds the plotter screen and keeps three things in step: the list of shown curves, the
 * navigator's zoom base and view, and the trigger marker. Showing or hiding a curve and the view
 * button all end in updateZoom, which sets the zoom and replots; fitToCurves goes to the navigator
 * by its own path. When the navigator reports a zoom, slotZoomed stretches the marker to the new
 * area. The plot and the navigator are guarded pointers, because the parent may hold the form and
 * destroy them before the screen, so methods test them first.
 */
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreen_Gui.h"

#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreenNavigator.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreen_Gui_ui.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/DataVisuPlotterReport.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QFont>
#include <QMessageBox>
#include <QPen>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_layout.h>
#include <qwt_text.h>

#include <cmath>
#include <memory>

namespace {
const QString kScreenSource =
    QStringLiteral("Pkg_Ui\\Pkg_UiDataVisu\\Pkg_UiDataVisuPlotter\\C_UiDataVisuPlotterScreen_Gui");
// Axis font of yLeft and xBottom.
const char* const kAxisFontFamily = "Arial";
constexpr int kAxisFontPoints = 10;
constexpr int kCurveSlots = 8;

C_UiDataVisuPlotterScreen_Gui::HelpBoxRunner& helpBoxRunner()
{
    // One runner shared by all screens, built on first use and empty until setHelpBoxRunner fills
    // it.
    static C_UiDataVisuPlotterScreen_Gui::HelpBoxRunner runner;
    return runner;
}

bool isFinite(const QRectF& rect)
{
    // Width and height are tested too, because finite edges can lie so far apart that their
    // distance overflows to infinity.
    return std::isfinite(rect.left()) && std::isfinite(rect.top()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height());
}

bool isPoint(const QRectF& rect)
{
    // Both sizes must be zero: a constant curve has height 0 but a width, and so is no point. A
    // default QRectF counts as one.
    return rect.width() == 0.0 && rect.height() == 0.0;
}

void setTrue(QWidget* widget, std::initializer_list<const char*> properties)
{
    for (const char* property : properties)
        widget->setProperty(property, true);
}
}

C_UiDataVisuPlotterScreen_Gui::C_UiDataVisuPlotterScreen_Gui(QObject* parent)
    : QWidget(qobject_cast<QWidget*>(parent))
    , m_pUi(new C_UiDataVisuPlotterScreen_Gui_ui())
{
    // The widgets exist only from here on; everything below reads them through m_pUi.
    m_pUi->setupUi(this);

    setTrue(m_pUi->m_pButtonHelp, {"Narrow_1", "QPushButton", "Slim"});
    setTrue(m_pUi->m_pButtonView, {"DynWidth", "QPushButton", "Slim"});
    setTrue(m_pUi->m_pButtonSave, {"QPushButton", "Slim"});
    setTrue(m_pUi->m_pButtonScaleCorr, {"ToggleButton", "Slim"});
    m_pUi->m_pButtonScaleCorr->setCheckable(true);
    for (QWidget* widget : {static_cast<QWidget*>(m_pUi->m_pLabelChannelL), static_cast<QWidget*>(m_pUi->m_pLabelChannelR),
                            static_cast<QWidget*>(m_pUi->m_pLabelGainL), static_cast<QWidget*>(m_pUi->m_pLabelGainR),
                            static_cast<QWidget*>(m_pUi->m_pLabelOffsetL), static_cast<QWidget*>(m_pUi->m_pLabelOffsetR),
                            static_cast<QWidget*>(m_pUi->m_pCheckBoxShowSamples),
                            static_cast<QWidget*>(m_pUi->m_pCheckBoxShowLines)})
        setTrue(widget, {"QLabelTextWhite"});
    // Hides the gain and offset labels to match the scale correction button, which starts
    // unchecked.
    slotScaleCorrEnbldChanged(false);

    // The parent takes the form over; the screen stays an empty child of it.
    dataVisuHandOverLayout(this, parent, m_pUi->m_pLayoutVOuter, kScreenSource, __LINE__);

    // Must come before connectSignals, which takes the navigator as a sender and silently skips a
    // sender that is null.
    preparePlot();
    m_triggerPointShown = m_pUi->m_pCheckBoxShowTrgPt->isChecked();
    connectSignals();
    retranslate();
}

C_UiDataVisuPlotterScreen_Gui::~C_UiDataVisuPlotterScreen_Gui()
{
    // Deleting an item detaches it from a plot that still exists.
    delete m_pGrid;
    delete m_pTriggerMarker;
    // Drops the pointers only, since the curves belong to their callers.
    m_shownCurves.clear();
    delete m_pUi;
}

void C_UiDataVisuPlotterScreen_Gui::preparePlot()
{
    m_pPlot = m_pUi->m_pPlotScreen;
    // Items stay their owners': the plot only detaches them when it goes.
    m_pPlot->setAutoDelete(false);
    m_pPlot->setCanvasBackground(QBrush(QColor(0, 0, 0, 255)));

    m_pGrid = new QwtPlotGrid();
    m_pGrid->setPen(QPen(QBrush(Qt::gray), 0.0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    m_pGrid->enableX(true);
    m_pGrid->enableY(true);
    m_pGrid->enableXMin(false);
    m_pGrid->enableYMin(false);
    m_pGrid->attach(m_pPlot);

    const QFont axisFont(QLatin1String(kAxisFontFamily), kAxisFontPoints);
    m_pPlot->setAxisFont(QwtPlot::yLeft, axisFont);
    m_pPlot->setAxisFont(QwtPlot::xBottom, axisFont);
    // With autoscaling on, a replot would compute the axis ranges from the attached items and
    // override those set by the navigator or setAxisScale.
    m_pPlot->setAxisAutoScale(QwtPlot::yLeft, false);
    m_pPlot->setAxisAutoScale(QwtPlot::xBottom, false);
    m_pPlot->plotLayout()->setAlignCanvasToScales(true);
    // A replot asks for one paint of the canvas instead of painting at once:
    // the curves shown, the zoom moved and the axes rescaled in one update
    // are drawn together when the event loop runs.
    if (auto* canvas = qobject_cast<QwtPlotCanvas*>(m_pPlot->canvas()))
        canvas->setPaintAttribute(QwtPlotCanvas::ImmediatePaint, false);

    m_pNavigator = new C_UiDataVisuPlotterScreenNavigator(m_pPlot->canvas());

    // The marker is only prepared here; showTriggerPoint gives it its samples and attaches it.
    m_pTriggerMarker = new QwtPlotCurve(QString());
    m_pTriggerMarker->setPen(QPen(QBrush(Qt::yellow), 1.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    // Sticks run from the curve's baseline, 0 by default, to each sample: samples at y -2 and 3 on
    // one x draw -2 to 0 and 0 to 3, which look like one vertical line.
    m_pTriggerMarker->setStyle(QwtPlotCurve::Sticks);
}

void C_UiDataVisuPlotterScreen_Gui::connectSignals()
{
    struct Connection {
        QObject* sender;
        const char* signal;
        const char* member;
    };
    // Rows with a SIGNAL as member pass the click on, rows with a SLOT handle it here. Qt calls
    // receivers in the order of connection, so owners hear of a help or view click before the
    // screen acts on it. The rows use clicked, which setChecked does not emit; this is why the
    // setters below stay silent.
    const Connection connections[] = {
        {m_pUi->m_pButtonHelp, SIGNAL(clicked()), SIGNAL(signalButtonHelpClicked())},
        {m_pUi->m_pButtonView, SIGNAL(clicked()), SIGNAL(signalButtonViewClicked())},
        {m_pUi->m_pButtonScaleCorr, SIGNAL(clicked(bool)), SIGNAL(signalButtonScaleCorrClicked(bool))},
        {m_pUi->m_pButtonSave, SIGNAL(clicked()), SIGNAL(signalButtonSaveClicked())},
        {m_pUi->m_pCheckBoxShowSamples, SIGNAL(clicked(bool)), SIGNAL(signalCheckBoxSamplesClicked(bool))},
        {m_pUi->m_pCheckBoxShowLines, SIGNAL(clicked(bool)), SIGNAL(signalCheckBoxLinesClicked(bool))},
        {m_pUi->m_pCheckBoxShowTrgPt, SIGNAL(clicked(bool)), SIGNAL(signalCheckBoxTrgPtClicked(bool))},
        {m_pUi->m_pButtonHelp, SIGNAL(clicked()), SLOT(slotShowHelp())},
        {m_pUi->m_pButtonView, SIGNAL(clicked()), SLOT(slotSwitchPresetView())},
        {m_pUi->m_pButtonScaleCorr, SIGNAL(clicked(bool)), SLOT(slotScaleCorrEnbldChanged(bool))},
        {m_pNavigator, SIGNAL(signalZoomChanged(const QRectF&)), SLOT(slotZoomed(const QRectF&))},
    };
    for (const Connection& connection : connections) {
        if (!connection.sender)
            continue;
        // Signatures given as text are checked only at run time, so a misspelt one shows up here
        // as a report; the remaining rows are still connected.
        if (!connect(connection.sender, connection.signal, this, connection.member))
            dataVisuPlotterReport(kScreenSource, QStringLiteral("connectSignals"), __LINE__,
                                  TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    }
}

bool C_UiDataVisuPlotterScreen_Gui::isScaleCorrEnabled() const
{
    return m_pUi->m_pButtonScaleCorr->isChecked();
}

void C_UiDataVisuPlotterScreen_Gui::setScaleCorrEnabled(bool enabled)
{
    // The gain and offset labels keep their visibility here, as slotScaleCorrEnbldChanged runs on
    // a click or a direct call.
    m_pUi->m_pButtonScaleCorr->setChecked(enabled);
}

bool C_UiDataVisuPlotterScreen_Gui::isShowSamples() const
{
    return m_pUi->m_pCheckBoxShowSamples->isChecked();
}

void C_UiDataVisuPlotterScreen_Gui::setShowSamples(bool show)
{
    m_pUi->m_pCheckBoxShowSamples->setChecked(show);
}

bool C_UiDataVisuPlotterScreen_Gui::isShowLines() const
{
    return m_pUi->m_pCheckBoxShowLines->isChecked();
}

void C_UiDataVisuPlotterScreen_Gui::setShowLines(bool show)
{
    m_pUi->m_pCheckBoxShowLines->setChecked(show);
}

bool C_UiDataVisuPlotterScreen_Gui::isShowTriggerPt() const
{
    return m_pUi->m_pCheckBoxShowTrgPt->isChecked();
}

void C_UiDataVisuPlotterScreen_Gui::setShowTriggerPt(bool show)
{
    // Changes the check box alone; the marker and m_triggerPointShown follow showTriggerPoint.
    m_pUi->m_pCheckBoxShowTrgPt->setChecked(show);
}

void C_UiDataVisuPlotterScreen_Gui::setCurveControlsEnabled(bool enabled)
{
    m_pUi->m_pFrameControlsCurves->setEnabled(enabled);
}

bool C_UiDataVisuPlotterScreen_Gui::isCurveControlsEnabled() const
{
    // Qt also answers false while a widget above the frame is disabled, so this can differ from
    // the value last set.
    return m_pUi->m_pFrameControlsCurves->isEnabled();
}

void C_UiDataVisuPlotterScreen_Gui::setSaveEnabled(bool enabled)
{
    m_pUi->m_pButtonSave->setEnabled(enabled);
}

bool C_UiDataVisuPlotterScreen_Gui::isSaveEnabled() const
{
    return m_pUi->m_pButtonSave->isEnabled();
}

void C_UiDataVisuPlotterScreen_Gui::setAxisLabelAlignment(int axis, Qt::Alignment alignment)
{
    if (m_pPlot)
        m_pPlot->setAxisLabelAlignment(axis, alignment);
}

void C_UiDataVisuPlotterScreen_Gui::setAxisLabelRotation(int axis, double degrees)
{
    if (m_pPlot)
        m_pPlot->setAxisLabelRotation(axis, degrees);
}

void C_UiDataVisuPlotterScreen_Gui::setAxisScale(int axis, double minimum, double maximum, double step)
{
    if (!m_pPlot)
        return;
    // The negated comparison refuses an empty range such as 5 to 5 as well as a reversed one. A
    // step of 0 passes and leaves the choice to the plot.
    if (axis < 0 || axis >= QwtPlot::axisCnt || !std::isfinite(minimum) || !std::isfinite(maximum) ||
        !std::isfinite(step) || !(minimum < maximum) || step < 0.0) {
        dataVisuPlotterReport(kScreenSource, QStringLiteral("setAxisScale"), __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE,
                              QStringLiteral("axis %1: range %2 to %3, step %4 refused")
                                  .arg(axis)
                                  .arg(minimum)
                                  .arg(maximum)
                                  .arg(step));
        return;
    }
    // Only records the range; the scale itself is rebuilt by updateAxes. Without that call the
    // navigator would take the previous range as its base.
    m_pPlot->setAxisScale(axis, minimum, maximum, step);
    if (m_pNavigator && (axis == m_pNavigator->xAxis() || axis == m_pNavigator->yAxis())) {
        // The scale of both zoom axes, as it now stands, becomes the base.
        m_pPlot->updateAxes();
        m_pNavigator->setZoomBase(false);
    }
    replot();
}

void C_UiDataVisuPlotterScreen_Gui::setAxisTitle(int axis, const QString& title)
{
    if (m_pPlot)
        m_pPlot->setAxisTitle(axis, title);
}

void C_UiDataVisuPlotterScreen_Gui::setCanvasBackground(const QBrush& brush)
{
    if (m_pPlot)
        m_pPlot->setCanvasBackground(brush);
}

void C_UiDataVisuPlotterScreen_Gui::setItemVisible(QwtPlotItem* item, bool visible)
{
    if (item)
        item->setVisible(visible);
}

void C_UiDataVisuPlotterScreen_Gui::setTitle(const QString& title)
{
    if (m_pPlot)
        m_pPlot->setTitle(title);
}

C_UiDataVisuPlotterScreenNavigator* C_UiDataVisuPlotterScreen_Gui::navigator() const { return m_pNavigator; }

QWidget* C_UiDataVisuPlotterScreen_Gui::getFrameControlsSpecific() const
{
    return m_pUi->m_pFrameControlsSpecific;
}

QWidget* C_UiDataVisuPlotterScreen_Gui::getFrameControlsCurve(unsigned int slot) const
{
    QWidget* const frames[kCurveSlots] = {m_pUi->m_pFrameControlsCurve_0, m_pUi->m_pFrameControlsCurve_1,
                                          m_pUi->m_pFrameControlsCurve_2, m_pUi->m_pFrameControlsCurve_3,
                                          m_pUi->m_pFrameControlsCurve_4, m_pUi->m_pFrameControlsCurve_5,
                                          m_pUi->m_pFrameControlsCurve_6, m_pUi->m_pFrameControlsCurve_7};
    // A negative number passed as slot turns into a large unsigned one and also ends in null.
    return slot < static_cast<unsigned int>(kCurveSlots) ? frames[slot] : nullptr;
}

void C_UiDataVisuPlotterScreen_Gui::showCurve(QwtPlotCurve* curve, bool fit)
{
    if (!curve || curve->dataSize() < 2 || !m_pPlot)
        return;
    const QRectF bounds = curve->boundingRect();
    if (!isFinite(bounds)) {
        dataVisuPlotterReport(kScreenSource, QStringLiteral("showCurve"), __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE,
                              QStringLiteral("curve \"%1\" with bounds that are not finite numbers is not shown")
                                  .arg(curve->title().text()));
        return;
    }
    // Showing a curve again neither lists nor attaches it twice, but its current bounds still go
    // to updateZoom, so a curve whose data have grown can widen the base.
    if (!m_shownCurves.contains(curve)) {
        m_shownCurves.append(curve);
        curve->attach(m_pPlot);
    }
    updateZoom(true, &bounds, fit);
}

void C_UiDataVisuPlotterScreen_Gui::hideCurve(QwtPlotCurve* curve, bool fit)
{
    if (!curve)
        return;
    // Detached and unlisted first, so that the replot in updateZoom no longer draws it. Passing
    // the bounds instead of null selects the branch that leaves the zoom base alone.
    curve->detach();
    m_shownCurves.removeAll(curve);
    const QRectF bounds = curve->boundingRect();
    updateZoom(false, &bounds, fit);
}

void C_UiDataVisuPlotterScreen_Gui::slotSwitchPresetView()
{
    // A null rectangle makes updateZoom gather the bounds of all shown curves, and fit lets the
    // view follow the new base.
    updateZoom(false, nullptr, true);
}

void C_UiDataVisuPlotterScreen_Gui::restoreView(const QRectF& view)
{
    if (m_pNavigator)
        m_pNavigator->zoom(view);
}

void C_UiDataVisuPlotterScreen_Gui::replot()
{
    if (m_pPlot)
        m_pPlot->replot();
}

// Has three cases. An added curve widens the base if it is not covered yet. A removed curve (added
// false, rect given) leaves the base as it is. With rect null and added false the union of the
// shown curves replaces the base, which is the one case here that can shrink it.
void C_UiDataVisuPlotterScreen_Gui::updateZoom(bool added, const QRectF* rect, bool fit)
{
    if (!m_pNavigator)
        return;
    // Both are read before anything changes, because the view is needed again at the end when fit
    // is false.
    const QRectF base = m_pNavigator->zoomBase();
    const QRectF view = m_pNavigator->zoomRect();

    QRectF r;
    if (rect) {
        r = *rect;
    } else {
        // QRectF::united ignores a null rectangle, so starting from the default one does not pull
        // the origin into the union.
        r = added ? base : QRectF();
        for (int i = m_shownCurves.size() - 1; i >= 0; --i) {
            const QRectF bounds = m_shownCurves.at(i)->boundingRect();
            // Data changed since it was shown may have lost its finite bounds.
            if (isFinite(bounds))
                r = r.united(bounds);
        }
    }
    // Stops when there is no extent to zoom to, as with no shown curves. The union is tested again
    // because finite bounds near -1e308 and 1e308 unite to an infinite width.
    if (isPoint(r) || !isFinite(r))
        return;

    QRectF newBase;
    if (added) {
        // A covered curve needs no new base. With fit the view grows just enough: a view of 0 to
        // 10 and a curve from 5 to 20 give 0 to 20, while a view that already contains the curve
        // stays.
        if (C_UiDataVisuPlotterScreenNavigator::coversRect(base, r, true)) {
            if (!fit)
                restoreView(view);
            else if (!view.contains(r))
                m_pNavigator->zoom(view.united(r));
            replot();
            return;
        }
        // The base only grows here: 0 to 10 with a curve from 8 to 15 becomes 0 to 15.
        newBase = base.united(r);
    } else if (rect) {
        if (!fit)
            restoreView(view);
        replot();
        return;
    } else {
        newBase = r;
    }

    if (!isPoint(newBase)) {
        // setLeft moves the left edge and keeps the right one: a base of 2 to 10 with the trigger
        // at -1 becomes -1 to 10. A trigger to the right of the base does not widen it.
        if (m_triggerPointShown && m_triggerPosition < newBase.left())
            newBase.setLeft(m_triggerPosition);
        m_pNavigator->applyZoomBase(newBase, rect == nullptr, false);
    }
    // Puts back the view read at the top, so that a new base does not change what the user is
    // looking at.
    if (!fit)
        restoreView(view);
    replot();
}

// Works from the shown curves alone, without the old base or view. Unlike updateZoom it also hands
// on a union that is a single point, leaving its size to the navigator.
void C_UiDataVisuPlotterScreen_Gui::fitToCurves()
{
    if (!m_pNavigator)
        return;
    QRectF r;
    bool any = false;
    for (QwtPlotItem* curve : m_shownCurves) {
        const QRectF bounds = curve->boundingRect();
        if (!isFinite(bounds))
            continue;
        // The flag tells a first curve from none at all, which the rectangle cannot do, because a
        // curve with all samples in one place also has a null rectangle.
        r = any ? r.united(bounds) : bounds;
        any = true;
    }
    if (!any)
        return;
    if (m_triggerPointShown && std::isfinite(m_triggerPosition) && m_triggerPosition < r.left())
        r.setLeft(m_triggerPosition);
    m_pNavigator->applyFittedBase(r, false);
    replot();
}

// Index 0 of the zoom stack is the base itself.
bool C_UiDataVisuPlotterScreen_Gui::isZoomedIn() const { return m_pNavigator && m_pNavigator->zoomRectIndex() > 0; }

// The marker is a QwtPlotCurve too, so detaching by that type removes it with the curves, while
// the grid stays. The false argument keeps the items from being deleted. m_triggerPointShown is
// not changed here.
void C_UiDataVisuPlotterScreen_Gui::resetScreen()
{
    m_shownCurves.clear();
    if (!m_pPlot)
        return;
    m_pPlot->detachItems(QwtPlotItem::Rtti_PlotCurve, false);
    m_pPlot->replot();
    if (m_pNavigator)
        m_pNavigator->resetZoom(true);
}

void C_UiDataVisuPlotterScreen_Gui::retranslate()
{
    m_pUi->retranslateUi(this);
}

void C_UiDataVisuPlotterScreen_Gui::enableTriggerPoint(bool enable)
{
    m_pUi->m_pCheckBoxShowTrgPt->setEnabled(enable);
    // setChecked emits no clicked, so owners get no signal for this change.
    if (!enable && m_pUi->m_pCheckBoxShowTrgPt->isChecked())
        m_pUi->m_pCheckBoxShowTrgPt->setChecked(false);
    // Returns early when the flag already equals enable; otherwise the marker is attached or
    // detached and the plot redrawn.
    showTriggerPoint(&enable);
}

void C_UiDataVisuPlotterScreen_Gui::setTriggerPointPosition(double position)
{
    if (!m_pTriggerMarker || !m_pNavigator)
        return;
    if (!std::isfinite(position)) {
        dataVisuPlotterReport(kScreenSource, QStringLiteral("setTriggerPointPosition"), __LINE__,
                              TOOL_ERROR_GUI_UNEXPECTED_VALUE,
                              QStringLiteral("trigger position %1 refused").arg(position));
        return;
    }
    // Stored before the samples are built, so updateZoom and fitToCurves use the new position from
    // now on. There is no replot here; showTriggerPoint does one after calling this.
    m_triggerPosition = position;
    // The line spans view and base together: a view from -1 to 1 and a base from 0 to 5 give y
    // values of -1 and 5.
    const QRectF area = m_pNavigator->zoomRect().united(m_pNavigator->zoomBase());
    const double x[2] = {position, position};
    const double y[2] = {area.top(), area.top() + area.height()};
    m_pTriggerMarker->setSamples(x, y, 2);
}

void C_UiDataVisuPlotterScreen_Gui::showTriggerPoint(const bool* show)
{
    // A null pointer gets past this test, which is how slotZoomed has an already shown marker
    // built again.
    if (show && *show == m_triggerPointShown)
        return;
    if (show)
        m_triggerPointShown = *show;
    if (!m_pTriggerMarker || !m_pPlot)
        return;
    if (m_triggerPointShown) {
        // The zoom may have moved while the marker was hidden, so its height is worked out anew
        // before it is attached.
        setTriggerPointPosition(m_triggerPosition);
        m_pTriggerMarker->attach(m_pPlot);
    } else {
        m_pTriggerMarker->detach();
    }
    m_pPlot->replot();
}

void C_UiDataVisuPlotterScreen_Gui::slotZoomed(const QRectF& rect)
{
    // The marker is a vertical line whose bounds have no width and so contain no zoomed rectangle;
    // a shown marker is therefore stretched again after each zoom.
    if (m_triggerPointShown && m_pTriggerMarker && !m_pTriggerMarker->boundingRect().contains(rect))
        showTriggerPoint(nullptr);
}

void C_UiDataVisuPlotterScreen_Gui::slotScaleCorrEnbldChanged(bool shown)
{
    m_pUi->m_pLabelGainL->setVisible(shown);
    m_pUi->m_pLabelOffsetL->setVisible(shown);
    m_pUi->m_pLabelGainR->setVisible(shown);
    m_pUi->m_pLabelOffsetR->setVisible(shown);
}

void C_UiDataVisuPlotterScreen_Gui::slotShowHelp()
{
    // The box has no parent, so this pointer owns it and deletes it on return; a runner must not
    // keep the address.
    auto box = std::make_unique<QMessageBox>();
    box->setFixedWidth(kHelpBoxWidth);
    box->setText(CGuiTextHandler::getInstance()->getText(QStringLiteral("TOOL_DATA_VISU_PLOTTER_HELP_TITLE")));
    box->setInformativeText(
        CGuiTextHandler::getInstance()->getText(QStringLiteral("TOOL_DATA_VISU_PLOTTER_HELP_TEXT")));
    box->setStandardButtons(QMessageBox::Close);
    box->setDefaultButton(QMessageBox::Close);
    box->setAccessibleName(QStringLiteral("Plotter help"));
    if (helpBoxRunner())
        helpBoxRunner()(box.get());
    else
        box->exec();
}

QwtPlot* C_UiDataVisuPlotterScreen_Gui::plot() const
{
    return m_pPlot;
}

C_UiDataVisuPlotterScreen_Gui::HelpBoxRunner C_UiDataVisuPlotterScreen_Gui::setHelpBoxRunner(HelpBoxRunner runner)
{
    // A moved-from std::function has an unspecified value, so the assignment below must follow.
    // Callers can pass the returned runner back later to restore it; an empty one brings back
    // exec().
    HelpBoxRunner previous = std::move(helpBoxRunner());
    helpBoxRunner() = std::move(runner);
    return previous;
}
