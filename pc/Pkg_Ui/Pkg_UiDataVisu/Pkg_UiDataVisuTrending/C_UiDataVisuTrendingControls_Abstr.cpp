/*
 * Gives the abstract controls interface its constructor and virtual destructor, both defaulted.
 */
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuTrending/C_UiDataVisuTrendingControls_Abstr.h"

C_UiDataVisuTrendingControls_Abstr::C_UiDataVisuTrendingControls_Abstr() = default;

C_UiDataVisuTrendingControls_Abstr::~C_UiDataVisuTrendingControls_Abstr() = default;
