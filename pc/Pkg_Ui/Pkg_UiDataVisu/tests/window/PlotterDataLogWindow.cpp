// The plotter as a real window (under xvfb-run) showing a data log as the
// data-log reader parses it: the shipped demo recording "SoftOszi"; each
// channel in its slot, its curve attached with one point per sample, the
// time axis titled; a screenshot of it.
#include "window/PlotterWindowSupport.h"

#include "Source_Com/CComAsipMaster.h"

namespace {

TEST(PlotterDataLogWindow, TheShippedDemoRecording)
{
    windowtest::QtWarningGuard guard;
    ASSERT_NO_FATAL_FAILURE(plotterWindowTexts());
    C_ComDataLog log;
    ASSERT_EQ(CComAsipMaster::parseDataLogFile(QStringLiteral(KM_PC_DATA_DIR "/DemoModeFiles/SoftOszi"), &log),
              TOOL_ERROR_COM_NONE);
    ASSERT_FALSE(log.m_channels.isEmpty());
    showInPlotterWindow(&log, QStringLiteral("plotter_demo_softoszi"));
    qApp->setStyleSheet(QString());
    testTextsClear();
}

} // namespace
