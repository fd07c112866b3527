// Stand-ins for the static tabs that the main window creates with its
// static part and that are not built yet: soft oscilloscope (904) and
// fingerprint (911). Each has the
// constructor, signals and slots through which the main window meets it and
// shows nothing yet. Go when the tabs come.
#pragma once

#include "Pkg_Ui/Pkg_UiTab/C_UiTab.h"
#include "Pkg_Ui/Pkg_UiTab/C_UiTabStatic.h"
#include "Source_Com/CComDeviceIdentification.h"
#include "Source_Com/CComParamDef.h"
#include "Source_Com/CComParamVal.h"

class CComAbstractBackend;

class C_UiTabStaticFingerprint : public C_UiTab
{
    Q_OBJECT
public:
    // deviceInfo: the main window's device identification (not owned).
    C_UiTabStaticFingerprint(QWidget* parent, CComDeviceInfo* deviceInfo);
    CComDeviceInfo* deviceInfo() const { return m_pDeviceInfo; }
signals:
    void signalRequestParamValues(CComParamDefList request, int additionalParameter);
public slots:
    void slotProcessParameterResponse(CComParamValList values, QObject* requester, int additionalParameter);
private:
    CComDeviceInfo* m_pDeviceInfo;
};
