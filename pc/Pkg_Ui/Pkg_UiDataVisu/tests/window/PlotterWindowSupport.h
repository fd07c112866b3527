// What the plotter's window tests share: the texts and the program's style
// sheet, and a plotter window showing one data log, checked and
// photographed.
#pragma once

#include "Pkg_Com/Pkg_ComProtocols/Pkg_ComProtocolAsip/C_ComDataLog.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotter.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterControlsCurve_Abstr.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreenNavigator.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreen_Gui.h"

#include "testsupport/TestTextCatalog.h"
#include "testsupport/WindowTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QtTest/QTest>

#include <algorithm>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_text.h>

#include <gtest/gtest.h>


// The ASSERT_ macros return from this function only, so a caller that must stop after a failed
// setup has to check HasFatalFailure itself.
inline void plotterWindowTexts()
{
    const struct {
        const char* key;
        const char* text;
    } texts[] = {
        {"TOOL_DATA_VISU_PLOTTER_CHANNEL", "Channel"}, {"TOOL_DATA_VISU_PLOTTER_GAIN", "Gain"},
        {"TOOL_DATA_VISU_PLOTTER_OFFSET", "Offset Y"}, {"TOOL_DATA_VISU_PLOTTER_GROUP_CONTROLS", "Screen"},
        {"TOOL_DATA_VISU_PLOTTER_HELP", "?"},          {"TOOL_DATA_VISU_PLOTTER_VIEW", "View all"},
        {"TOOL_DATA_VISU_PLOTTER_SAVE", "Save"},       {"TOOL_DATA_VISU_PLOTTER_SCALE_CORR", "Scale correction"},
        {"TOOL_DATA_VISU_PLOTTER_SHOW_SAMPLES", "Samples"},
        {"TOOL_DATA_VISU_PLOTTER_SHOW_TRIGGER", "Trigger point"},
        {"TOOL_DATA_VISU_PLOTTER_SHOW_LINES", "Lines"}, {"TOOL_DATA_VISU_PLOTTER_VALUES", "Values"},
        {"TOOL_DATA_VISU_PLOTTER_TIME_NANOSECONDS", "Time [ns]"},
        {"TOOL_DATA_VISU_PLOTTER_TIME_MICROSECONDS", "Time [us]"},
        {"TOOL_DATA_VISU_PLOTTER_TIME_MILLISECONDS", "Time [ms]"},
        {"TOOL_DATA_VISU_PLOTTER_TIME_SECONDS", "Time [s]"},
    };
    for (const auto& text : texts)
        ASSERT_TRUE(testTextsSet(text.key, text.text));
    ASSERT_TRUE(windowtest::useShippedLook());
}

// Shows `log` in a plotter window, checks every channel's curve and saves
// the screenshot `name`.
inline void showInPlotterWindow(C_ComDataLog* log, const QString& name)
{
    // The host lives on the stack and owns the plotter as its child, so both go on every return,
    // also the early one of a failed ASSERT_.
    QWidget host;
    host.setWindowTitle(name);
    auto* plotter = new C_UiDataVisuPlotter(&host);
    host.resize(1000, 640);
    plotter->setDataLog(log, true);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    const QVector<double> times = log->getVectTimeStampsRelative(C_ComDataLog::kUseStoredTimeBase);
    // Channels beyond the plotter's slots are not checked, and a log without channels fails at
    // once instead of passing with nothing compared.
    const int channels = std::min(log->m_channels.size(), C_UiDataVisuPlotter::kSlotCount);
    ASSERT_GT(channels, 0);
    for (int slot = 0; slot < C_UiDataVisuPlotter::kSlotCount; ++slot) {
        SCOPED_TRACE(slot);
        QwtPlotCurve* curve = plotter->getCurve(slot);
        // A slot without a channel must have a detached curve: with 3 channels, slot 3 and those
        // after it have to report no plot.
        if (slot >= channels) {
            EXPECT_FALSE(curve->plot());
            continue;
        }
        EXPECT_EQ(plotter->getControls().at(slot)->getCurrParam(), log->m_channels.at(slot).m_paramDef);
        // A point needs both a time stamp and a sample, so the shorter list counts: 100 stamps and
        // 80 samples give 80 points.
        const int points = std::min(times.size(), log->m_channels.at(slot).m_samples.size());
        EXPECT_EQ(static_cast<int>(curve->dataSize()), points);
        // Below two points the check leaves open whether the curve is attached.
        if (points >= 2)
            EXPECT_TRUE(curve->plot());
    }
    auto* screen = dynamic_cast<C_UiDataVisuPlotterScreen_Gui*>(plotter->getScreen());
    ASSERT_TRUE(screen);
    // Only the common start of the four time texts is compared, so whichever unit the axis shows
    // passes.
    EXPECT_TRUE(screen->plot()->axisTitle(QwtPlot::xBottom).text().startsWith("Time ["));
    // Keeps the event loop running for a moment so that pending paint events are handled before
    // the picture is taken.
    QTest::qWait(50);
    const QString shot = windowtest::saveScreenshot(&host, name);
    // The file is checked only when KM_SCREENSHOT_DIR is set and not empty.
    if (!qEnvironmentVariableIsEmpty("KM_SCREENSHOT_DIR"))
        EXPECT_TRUE(QFileInfo(shot).size() > 0);
}
