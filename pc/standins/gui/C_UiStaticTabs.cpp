#include "standins/gui/C_UiStaticTabs.h"

C_UiDataVisuTrendingTab::C_UiDataVisuTrendingTab(QWidget* parent) : C_UiTab(parent) {}

C_UiDataVisuSoftOsciTab::C_UiDataVisuSoftOsciTab(QWidget* parent, QWidget* mainWindow)
    : C_UiTab(parent), m_pMainWindow(mainWindow)
{
}
