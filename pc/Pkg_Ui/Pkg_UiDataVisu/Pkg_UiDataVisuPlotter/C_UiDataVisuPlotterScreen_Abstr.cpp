/*
 * Gives the optional plot operations empty bodies, so that a screen without a plot need not
 * override them; only fitToCurves does something, handing over to the view button's
 * slotSwitchPresetView.
 */
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreen_Abstr.h"

C_UiDataVisuPlotterScreen_Abstr::~C_UiDataVisuPlotterScreen_Abstr() = default;

void C_UiDataVisuPlotterScreen_Abstr::setAxisLabelAlignment(int, Qt::Alignment) {}

void C_UiDataVisuPlotterScreen_Abstr::setAxisLabelRotation(int, double) {}

void C_UiDataVisuPlotterScreen_Abstr::setAxisScale(int, double, double, double) {}

void C_UiDataVisuPlotterScreen_Abstr::fitToCurves()
{
    slotSwitchPresetView();
}

void C_UiDataVisuPlotterScreen_Abstr::setAxisTitle(int, const QString&) {}

void C_UiDataVisuPlotterScreen_Abstr::setCanvasBackground(const QBrush&) {}

void C_UiDataVisuPlotterScreen_Abstr::setItemVisible(QwtPlotItem*, bool) {}

void C_UiDataVisuPlotterScreen_Abstr::setTitle(const QString&) {}
