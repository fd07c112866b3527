// The device software update as far as the application management needs it
// now: its four signals (relayed by the management), the layer-four step,
// the file information of the chosen archive and the update folder from
// "state.ini". The update's own states 801 to 822 are taken over as they are
// requested and announced; the transfer and the update of the components
// come with the software-update frame.
// GUI thread only; created and deleted by the management.
#pragma once

#include "Source_App/CAppFileInformation.h"
#include "Source_App/CAppProgressInformation.h"
#include "Source_App/CAppUpdateSWCatalog.h"
#include "Source_Gui/CAppStateDescriptor.h"

#include <QObject>
#include <QString>

class CAppManagement;

class CAppSoftwareUpdate : public QObject
{
    Q_OBJECT
public:
    // First and last state of the update's own layer four.
    static constexpr int kFirstState = 801;
    static constexpr int kLastState = 822;

    // Reads "UpdatePath"/"--Path"; keeps the text when the read succeeded.
    explicit CAppSoftwareUpdate(CAppManagement* management);
    ~CAppSoftwareUpdate() override;

    // One step of the update's layer: a requested value 801..822 becomes the
    // current one and is announced with signalStateChanged; any other value
    // asks the management for a reset (requested layer one 3).
    void changeStateLayerFourSoftwareUpdate(CAppStateDescriptor* requested, CAppStateDescriptor* current,
                                            CAppUpdateSWCatalog* catalog);

    void setFileInformation(const CAppFileInformation& information) { m_fileInformation = information; }
    CAppFileInformation getFileInformation() const { return m_fileInformation; }
    QString updatePath() const { return m_updatePath; }

signals:
    void signalStateChanged(CAppStateDescriptor state);
    void signalSendVersionDevice(CAppUpdateSWCatalog catalog);
    void signalSendProgressBarValue(CAppProgressInformation progress);
    void signalSendVersionUpdate(CAppUpdateSWCatalog catalog);

private:
    CAppManagement* m_pManagement;
    CAppFileInformation m_fileInformation;
    QString m_updatePath;
};
