// What the plotter tests share: a plotter on a plain host widget (the host
// takes the screen's form), data logs built in memory, and a plot screen
// that counts the curves it is asked to show or hide.
#pragma once

#include "Pkg_Com/Pkg_ComProtocols/Pkg_ComProtocolAsip/C_ComDataLog.h"
#include "Pkg_Ui/Pkg_UiDataVisu/C_UiObjectFactory.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotter.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterControlsCurve_Gui.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreen_Gui.h"

#include <QPointF>
#include <QVector>
#include <QWidget>

#include <qwt_plot_curve.h>

#include <vector>

struct PlotterHost {
    QWidget host;
    C_UiDataVisuPlotter* plotter;

    PlotterHost() : plotter(new C_UiDataVisuPlotter(&host)) { host.resize(1200, 700); }
    C_UiDataVisuPlotterScreen_Gui* screen() const
    {
        return dynamic_cast<C_UiDataVisuPlotterScreen_Gui*>(plotter->getScreen());
    }
    C_UiDataVisuPlotterControlsCurve_Gui* control(int slot) const
    {
        return dynamic_cast<C_UiDataVisuPlotterControlsCurve_Gui*>(plotter->getControls().at(slot));
    }
    QwtPlotCurve* curve(int slot) const { return plotter->getCurve(slot); }
    bool attached(int slot) const { return curve(slot)->plot() != nullptr; }
};

inline CComParamDef channelDef(int id, int subId, const QString& name = QString())
{
    return CComParamDef(id, subId, CComVariant::E_Type(0), name);
}

// A log with one time stamp per `stepNs` from 1e9 ns and the given channels
// (id, sub-id 0, samples).
struct LogChannel {
    int id;
    int subId;
    QVector<double> samples;
};

inline C_ComDataLog makeLog(const std::vector<LogChannel>& channels, int stamps, qint64 stepNs = 1000,
                            qint64 timeBase = 1000)
{
    C_ComDataLog log;
    for (int i = 0; i < stamps; ++i)
        log.m_timeStamps.append(1000000000LL + i * stepNs);
    for (const LogChannel& channel : channels) {
        C_ComDataLogChannel made(channelDef(channel.id, channel.subId));
        made.m_samples = channel.samples;
        log.m_channels.append(made);
    }
    log.m_timeBase = timeBase;
    return log;
}

inline QVector<QPointF> pointsOf(const QwtPlotCurve* curve)
{
    QVector<QPointF> points;
    for (size_t i = 0; i < curve->dataSize(); ++i)
        points.append(curve->sample(static_cast<int>(i)));
    return points;
}

// A plot screen that counts showCurve and hideCurve; installed as the
// factory's screen kind while it lives.
class CountingScreen : public C_UiDataVisuPlotterScreen_Gui
{
public:
    using C_UiDataVisuPlotterScreen_Gui::C_UiDataVisuPlotterScreen_Gui;
    static int& updates()
    {
        static int count = 0;
        return count;
    }
    void showCurve(QwtPlotCurve* curve, bool fit) override
    {
        ++updates();
        C_UiDataVisuPlotterScreen_Gui::showCurve(curve, fit);
    }
    void hideCurve(QwtPlotCurve* curve, bool fit) override
    {
        ++updates();
        C_UiDataVisuPlotterScreen_Gui::hideCurve(curve, fit);
    }
};

class CountingScreenInstalled
{
public:
    CountingScreenInstalled()
        : m_previous(C_UiObjectFactory::registerCreator(C_UiObjectFactory::kKindPlotterScreen, &make))
    {
        CountingScreen::updates() = 0;
    }
    ~CountingScreenInstalled() { C_UiObjectFactory::registerCreator(C_UiObjectFactory::kKindPlotterScreen, m_previous); }
    CountingScreenInstalled(const CountingScreenInstalled&) = delete;
    CountingScreenInstalled& operator=(const CountingScreenInstalled&) = delete;

private:
    static QObject* make(QObject* parent) { return new CountingScreen(parent); }
    C_UiObjectFactory::Creator m_previous;
};
