/*
 * Keeps the device pointer for deviceInfo() and discards the parameter responses it receives.
 */
#include "standins/gui/C_UiStaticTabs.h"

C_UiTabStaticFingerprint::C_UiTabStaticFingerprint(QWidget* parent, CComDeviceInfo* deviceInfo)
    : C_UiTab(parent), m_pDeviceInfo(deviceInfo)
{
}

void C_UiTabStaticFingerprint::slotProcessParameterResponse(CComParamValList, QObject*, int) {}
