#include "Source_App/CAppSoftwareUpdate.h"

#include "Source_App/CAppManagement.h"
#include "Source_App/CAppSettings.h"
#include "Source_Gui/CGuiErrorCodes.h"

CAppSoftwareUpdate::CAppSoftwareUpdate(CAppManagement* management) : QObject(nullptr), m_pManagement(management)
{
    QString path;
    if (readUpdatePath(&path) == TOOL_ERROR_SETTINGS_NONE)
        m_updatePath = path;
}

CAppSoftwareUpdate::~CAppSoftwareUpdate() = default;

void CAppSoftwareUpdate::changeStateLayerFourSoftwareUpdate(CAppStateDescriptor* requested,
                                                            CAppStateDescriptor* current,
                                                            CAppUpdateSWCatalog* /*catalog*/)
{
    if (!requested || !current)
        return;
    const int value = requested->getStateLayerFourSoftwareUpdate();
    if (value >= kFirstState && value <= kLastState) {
        current->setStateLayerFourSoftwareUpdate(value);
        emit signalStateChanged(*current);
        return;
    }
    requested->setStateLayerOne(kStateLayerOneReset);
    if (m_pManagement)
        m_pManagement->slotSetStateApplication(*requested);
}
