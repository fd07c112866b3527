/*
 * Registers the file information type by name, so that queued connections can carry it, and passes
 * state changes to the slot.
 */
#include "standins/gui/CGuiFrameSoftwareUpdate.h"

#include <QMetaType>

CGuiFrameSoftwareUpdate::CGuiFrameSoftwareUpdate(QWidget* parent) : QFrame(parent, Qt::WindowFlags())
{
    qRegisterMetaType<CAppFileInformation>("CAppFileInformation");
}

CGuiFrameSoftwareUpdate::~CGuiFrameSoftwareUpdate() = default;

void CGuiFrameSoftwareUpdate::setStateLayerFour(TeStatesLayerFour state)
{
    m_stateLayerFour = state;
    slotChangeStateLayerFour();
}
