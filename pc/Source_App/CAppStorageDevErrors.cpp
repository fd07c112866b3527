/*
 * Keeps and frees the device error catalogue; ids may share a device, and versions of one device a
 * message set, so each is listed once before deletion.
 */
#include "Source_App/CAppStorageDevErrors.h"

#include "Source_App/CAppStorageVisuDef.h"

#include <QSet>

CAppStorageDevMsgs::~CAppStorageDevMsgs() { qDeleteAll(m_messages); }

void CAppStorageDevMsgs::insertMessage(CAppStorageDevMsg* message)
{
    // A different message with the same id replaces and deletes the earlier one.
    CAppStorageDevMsg* earlier = m_messages.value(message->getId(), nullptr);
    m_messages.insert(message->getId(), message);
    if (earlier != message)
        delete earlier;
}

CAppStorageDevErrors::~CAppStorageDevErrors()
{
    for (CAppStorageDev* device : qAsConst(m_owned)) {
        // Filled before the device goes, because its versions hold these pointers.
        QSet<CAppStorageDevMsgs*> messages;
        for (CAppStorageSwVersion* version : device->getSwVersions())
            messages.insert(version->getDeviceMessages());
        qDeleteAll(messages);
        delete device; // with its versions
    }
}

void CAppStorageDevErrors::addDev(int id, CAppStorageDev* dev)
{
    // A device replaced under its id stays in m_owned until destruction.
    m_devices.insert(id, dev);
    if (!m_owned.contains(dev))
        m_owned.append(dev);
}

void releaseErrorCatalogVersion(CAppStorageSwVersion* version)
{
    if (!version)
        return;
    // Only for a version no device holds, or it would be deleted twice.
    delete version->getDeviceMessages();
    delete version;
}
