// Stand-ins for the static tabs that the main window creates with its
// static part and that are not built yet: trending (903), soft oscilloscope
// (904) and fingerprint (911). Each has the
// constructor, signals and slots through which the main window meets it and
// shows nothing yet. Go when the tabs come.
#pragma once

#include "Pkg_Ui/Pkg_UiTab/C_UiTab.h"
#include "Pkg_Ui/Pkg_UiTab/C_UiTabStatic.h"
#include "Source_Com/CComDeviceIdentification.h"
#include "Source_Com/CComParamDef.h"
#include "Source_Com/CComParamVal.h"

class CComAbstractBackend;

class C_UiDataVisuTrendingTab : public C_UiTab
{
    Q_OBJECT
public:
    explicit C_UiDataVisuTrendingTab(QWidget* parent = nullptr);
    CComAbstractBackend* backend() const { return m_pBackend; }
public slots:
    void slotSetPBackend(CComAbstractBackend* backend) { m_pBackend = backend; }
private:
    CComAbstractBackend* m_pBackend = nullptr;
};
