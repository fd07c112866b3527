// CGuiDialogConnectionSettings: the modal dialog in which the user chooses
// how the program reaches a generator: the serial line (port, baud rate,
// serial protocol and, for the 5-byte and variable-length protocols, the
// generator type) or Ethernet (IPv4 address). It works on its own copy of
// the connection settings.
//
// Use, in this order: construct; connect signalSetSelectedDevInfo;
// setDeviceTypeList with the loaded definition; setConnectionSettings with
// the current settings; exec(); after Accepted, getConnectionSettings (which
// also writes them to "state.ini"). The COM-port box shows the process-wide
// port list that scanComPorts fills (CGuiComPortList.h).
//
// OK is enabled while the serial line is chosen, or Ethernet with a complete
// address. The device record goes out on OK only for a serial 5-byte or
// variable-length connection with a generator chosen. A settings file that
// cannot be written is reported through the message handler; the settings
// are returned all the same. GUI thread only.
#pragma once

#include "Source_App/CAppConnectionSettings.h"
#include "Source_Com/CComDeviceIdentification.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>

class CAppStorageVisuDef;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;

class CGuiDialogConnectionSettings : public QDialog
{
    Q_OBJECT
public:
    // Row indices of the serial area.
    enum E_Row { e_row_ComPort = 0, e_row_BaudRate = 1, e_row_Protocol = 2, e_row_GeneratorType = 3 };
    // Indices of the protocol box (the serial protocol numbers).
    enum E_Protocol { e_prot_Asip = 0, e_prot_5Byte = 1, e_prot_Vl = 2, e_prot_ZR4400 = 3 };

    explicit CGuiDialogConnectionSettings(QWidget* parent = nullptr);
    ~CGuiDialogConnectionSettings() override;

    // Builds the generator lists from the definition's devices, one entry per
    // device key and integration level; null: no generators.
    void setDeviceTypeList(const CAppStorageVisuDef* definition);
    void setConnectionSettings(const CAppConnectionSettings& settings);
    // The settings of the controls with their backend type; written to
    // "state.ini" (a failed write is reported).
    CAppConnectionSettings getConnectionSettings();

    // Fills the process-wide port list from the port lister, without
    // opening any port.
    static void scanComPorts();
    static QStringList comPortList();

signals:
    void signalSetSelectedDevInfo(CComDeviceInfo devInfo);

public slots:
    void slotCheckRadioButtonSelection();
    void slotAcceptSelection();
    void slotDevTypeSelection(int protocol);

private:
    void connectSignalsToSlots();
    void retranslate();
    void updateInterfaceSelection();
    void updateAcceptEnable();
    static int findListIndex(const QStringList& list, const QString& text);
    void emitSelectedDevInfo(int generatorIndex);
    const QList<CComDeviceInfo>* generatorDevices(int protocol) const;

    QList<QLabel*> m_labels;
    QList<QComboBox*> m_comboBoxes;
    QStringList m_baudRateTexts;
    QStringList m_protocolTexts;
    QStringList m_allDeviceLabels;
    QStringList m_otherDeviceLabels;
    QStringList m_5ByteDeviceLabels;
    QStringList m_vlDeviceLabels;
    QList<CComDeviceInfo> m_allDevices;
    QList<CComDeviceInfo> m_otherDevices;
    QList<CComDeviceInfo> m_5ByteDevices;
    QList<CComDeviceInfo> m_vlDevices;
    CComDeviceInfo m_selectedDevice;
    int m_selectedInterface = CAppConnectionSettings::e_si_Serial;
    CAppConnectionSettings* m_pSettings = nullptr;

    QPointer<QFrame> m_pFrameWidget;
    QPointer<QWidget> m_pSerialArea;
    QPointer<QWidget> m_pEthernetArea;
    QPointer<QVBoxLayout> m_pVerticalLayout_1;
    QPointer<QVBoxLayout> m_pVerticalLayout_2;
    QPointer<QVBoxLayout> m_pFrameLayout;
    QPointer<QVBoxLayout> m_pDialogLayout;
    QPointer<QHBoxLayout> m_pHorizontalLayout_1;
    QPointer<QHBoxLayout> m_pHorizontalLayout_2;
    QPointer<QHBoxLayout> m_pHorizontalLayout_3;
    QPointer<QHBoxLayout> m_pHorizontalLayout_5;
    QPointer<QLabel> m_pLabelIpAddress;
    QPointer<QLineEdit> m_pLineEditlIpAddress;
    QPointer<QRadioButton> m_pRadioButtonSerial;
    QPointer<QRadioButton> m_pRadioButtonEthernet;
    QPointer<QPushButton> m_pPushButtonAccept;
};
