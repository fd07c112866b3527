// What the plotter-screen tests share: a screen hosted in a plain widget
// (the host takes the form over), curves made from point lists, and a
// recorder of the program errors that reach the message handler.
#pragma once

#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreenNavigator.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreen_Gui.h"
#include "Source_App/CAppMessageHandler.h"

#include <QCoreApplication>
#include <QPointF>
#include <QVector>
#include <QWidget>

#include <qwt_plot_curve.h>

#include <atomic>
#include <memory>
#include <vector>

struct ScreenHost {
    QWidget host;
    C_UiDataVisuPlotterScreen_Gui* screen;

    ScreenHost() : screen(new C_UiDataVisuPlotterScreen_Gui(&host)) { host.resize(1200, 700); }
    C_UiDataVisuPlotterScreenNavigator* navigator() const { return screen->navigator(); }
};

inline std::unique_ptr<QwtPlotCurve> makeCurve(const QVector<QPointF>& points)
{
    auto curve = std::make_unique<QwtPlotCurve>();
    curve->setSamples(points);
    return curve;
}

// A curve from (x0, y0) to (x1, y1) through a middle point.
inline std::unique_ptr<QwtPlotCurve> makeCurve(double x0, double y0, double x1, double y1)
{
    return makeCurve({QPointF(x0, y0), QPointF((x0 + x1) / 2.0, (y0 + y1) / 2.0), QPointF(x1, y1)});
}

// Codes of the reports handed to the message handler while it lives: a
// fresh handler whose clock moves on by ten seconds at each look, so that
// no report is dropped as a repeat.
class ScreenReports
{
public:
    ScreenReports()
    {
        CMessageHandler::deleteInstance();
        CMessageHandler::setSecondsSource(&moving);
        QObject::connect(CMessageHandler::getInstance(), &CMessageHandler::signalShowGuiMessage, &m_receiver,
                         [this](CGuiMessage message) {
                             const QString details = message.getDetails().join(QString());
                             const int at = details.lastIndexOf(QLatin1String("- errorcode: 0x"));
                             codes.push_back(at < 0 ? -1 : details.mid(at + 15).trimmed().toInt(nullptr, 16));
                         });
        QCoreApplication::processEvents();
    }
    ~ScreenReports()
    {
        CMessageHandler::deleteInstance();
        CMessageHandler::setSecondsSource(nullptr);
    }
    ScreenReports(const ScreenReports&) = delete;
    ScreenReports& operator=(const ScreenReports&) = delete;

    // The reports so far, after the queued ones have arrived.
    const std::vector<int>& received()
    {
        QCoreApplication::processEvents();
        return codes;
    }

private:
    static qint64 moving()
    {
        static std::atomic<qint64> now{5000};
        return now += 10;
    }
    std::vector<int> codes;
    QObject m_receiver;
};
