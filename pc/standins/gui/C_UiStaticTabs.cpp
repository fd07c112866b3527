#include "standins/gui/C_UiStaticTabs.h"

C_UiDataVisuTrendingTab::C_UiDataVisuTrendingTab(QWidget* parent) : C_UiTab(parent) {}
