// The device operations of the application management that the main window
// wires but that are not built yet: each slot is there so that the window's
// connections hold; only the update archive's record is kept.
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppSoftwareUpdate.h"

#include <QMutexLocker>

void CAppManagement::slotSetFileInformationSoftwareUpdate(CAppFileInformation information)
{
    QMutexLocker lock(&m_mutex);
    if (m_pSoftwareUpdate)
        m_pSoftwareUpdate->setFileInformation(information);
}

void CAppManagement::slotSendRequestMessageHistory() {}

void CAppManagement::slotSendRequestEventLog() {}

void CAppManagement::slotResetCurrentMessages() {}

void CAppManagement::slotSaveMessageListToCsvFile(QFileInfo, CComMessageList*) {}

void CAppManagement::slotSaveEventListToCsvFile(QFileInfo, CComEventList*) {}

void CAppManagement::slotUploadFileToDevice(QFileInfo) {}

void CAppManagement::slotLoadFileFromDevice(QFileInfo) {}

void CAppManagement::slotGetFileTransferProgressValue(int*) {}
