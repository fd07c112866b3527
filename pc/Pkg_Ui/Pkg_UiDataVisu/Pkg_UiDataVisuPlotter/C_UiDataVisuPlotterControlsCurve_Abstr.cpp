/*
 * Defines the destructor out of line, giving the virtual table one home.
 */
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterControlsCurve_Abstr.h"

C_UiDataVisuPlotterControlsCurve_Abstr::~C_UiDataVisuPlotterControlsCurve_Abstr() = default;
