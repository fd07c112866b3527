// Stand-in for the software-update frame, the frame of task page 4: the
// signals, slots and operations through which the main window and the
// application management meet it. It keeps what it is given and shows
// nothing yet. Goes when the frame comes.
#pragma once

#include "Source_App/CAppFileInformation.h"
#include "Source_App/CAppProgressInformation.h"
#include "Source_App/CAppUpdateSWCatalog.h"
#include "Source_Gui/CAppStateDescriptor.h"

#include <QFrame>

class CGuiFrameSoftwareUpdate : public QFrame
{
    Q_OBJECT
public:
    // Registers "CAppFileInformation" as a meta type.
    explicit CGuiFrameSoftwareUpdate(QWidget* parent = nullptr);
    ~CGuiFrameSoftwareUpdate() override;

    // Stores the state and reacts to it (slotChangeStateLayerFour).
    void setStateLayerFour(TeStatesLayerFour state);
    TeStatesLayerFour stateLayerFour() const { return m_stateLayerFour; }
    void enableStart() { m_bStartPermitted = true; }
    void disableStart() { m_bStartPermitted = false; }
    bool startPermitted() const { return m_bStartPermitted; }
    void retranslateTexts() {}
    CAppUpdateSWCatalog deviceVersions() const { return m_deviceVersions; }
    CAppUpdateSWCatalog updateVersions() const { return m_updateVersions; }

signals:
    void signalRequestStateChange(TeStatesLayerFour state);
    void signalSendFileInformationSoftwareUpdate(CAppFileInformation information);
    // Relays the management's progress to the progress dialog.
    void signalShowProgress(CAppProgressInformation progress);

public slots:
    void slotChangeStateLayerFour() {}
    void slotRequestChangeStateLayerFour() {}
    void slotUpdateViewSwVersionUpdate(CAppUpdateSWCatalog catalog) { m_updateVersions = catalog; }
    void slotUpdateViewSwVersionCurrDev(CAppUpdateSWCatalog catalog) { m_deviceVersions = catalog; }
    void slotRetranslate() { retranslateTexts(); }

private:
    TeStatesLayerFour m_stateLayerFour = kStateLayerFourSoftwareUpdateDefault;
    bool m_bStartPermitted = false;
    CAppUpdateSWCatalog m_deviceVersions;
    CAppUpdateSWCatalog m_updateVersions;
};
