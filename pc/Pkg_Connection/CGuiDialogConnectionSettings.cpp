/*
 * Lets the user pick a serial line or Ethernet and turns the state of the controls into a settings
 * record with a backend type. The protocol box drives the serial side: a change of its index runs
 * slotDevTypeSelection, which refills the baud-rate and generator boxes from lists. Box rows serve
 * directly as list indices, so a list and its box must change together. setDeviceTypeList has to
 * come before setConnectionSettings, because the generator box takes its labels when the protocol
 * changes. The port list is copied into its box at construction, so the scan comes first.
 */
#include "Pkg_Connection/CGuiDialogConnectionSettings.h"

#include "Pkg_Connection/CGuiComPortList.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegExp>
#include <QRegExpValidator>
#include <QVBoxLayout>

namespace {

const char kConnectionSettingsFile[] = "Source_Gui\\CGuiDialogConnectionSettings";

// Source lines of the failure reports of the four connections.
constexpr int kLineAcceptConnection = 262;
constexpr int kLineSerialConnection = 263;
constexpr int kLineEthernetConnection = 264;
constexpr int kLineProtocolConnection = 265;
// Source line of the report of a settings file that could not be written.
constexpr int kLineSettingsWrite = 519;

// Generator types of the 5-byte and the variable-length protocol families.
constexpr int k5ByteDeviceTypes[] = {9, 14, 15, 16, 18, 19, 20};
// No type stands in both tables. setDeviceTypeList tests the 5-byte table first, so a type entered
// in both would count as 5-byte; a type in neither, such as 21, goes to the "other" lists.
constexpr int kVlDeviceTypes[] = {10, 11, 12, 13, 17};

// Four decimal parts of 0 to 255 separated by full stops.
const char kIpAddressPattern[] =
    "\\b(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\."
    "(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\b";

// Indexed by E_Row. retranslate reads one key per label, so a new row in the constructor needs a
// key here, or the read runs past the end of the array.
const char* const kRowLabelKeys[] = {"TOOL_CONNECTION_LABEL_COM_PORT", "TOOL_CONNECTION_LABEL_BAUDRATE",
                                     "TOOL_CONNECTION_LABEL_PROTOCOL", "TOOL_CONNECTION_GENERATOR_TYPE"};

// Empty until scanComPorts runs. setConnectionSettings looks up the row of the stored port here
// and not in the box, so the list must still be the one the box was filled from.
QStringList g_comPorts; // the process-wide port list; GUI thread only

QString connectionText(const char* key) { return CGuiTextHandler::getInstance()->getText(QLatin1String(key)); }

// Also used for a failed settings write. The line is a fixed constant passed by the caller and not
// __LINE__, so the reported number does not move when the code is edited.
void reportConnectionFailure(const char* function, int line, int code)
{
    CMessageHandler::getInstance()->handleException(
        CException(kConnectionSettingsFile, function, line, code, QString()), nullptr, "", 3, true);
}

// N is deduced from the table, so types can be added to a table without keeping a count anywhere.
template <std::size_t N>
bool containsType(const int (&types)[N], int type)
{
    for (int candidate : types) {
        if (candidate == type)
            return true;
    }
    return false;
}

} // namespace

// The last three calls depend on their order. The controls must exist before their state is set,
// and the signals must be connected before retranslate, because filling the protocol box there has
// to reach slotDevTypeSelection to set up the baud rates for the first protocol.
CGuiDialogConnectionSettings::CGuiDialogConnectionSettings(QWidget* parent) : QDialog(parent)
{
    setFixedSize(400, 300);
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint);
    setWindowModality(Qt::ApplicationModal);

    m_selectedInterface = CAppConnectionSettings::e_si_Serial;
    // Held by a plain pointer and deleted in the destructor. Its interface is set to the same
    // value as m_selectedInterface, and the radio-button slot later keeps the two in step.
    m_pSettings = new CAppConnectionSettings();
    m_pSettings->setSelectedInterface(CAppConnectionSettings::e_si_Serial);

    m_pFrameWidget = new QFrame(this);
    m_pFrameWidget->setObjectName(QStringLiteral("m_pFrameWidget"));
    m_pFrameWidget->setFocusPolicy(Qt::NoFocus);

    m_pRadioButtonSerial = new QRadioButton(m_pFrameWidget);
    m_pRadioButtonSerial->setObjectName(QStringLiteral("m_pRadioButtonSerial"));
    m_pRadioButtonSerial->setFocusPolicy(Qt::NoFocus);
    // Created without a parent; it gets its owner when m_pFrameLayout->addLayout takes it in
    // below. The other row layouts work the same way.
    m_pHorizontalLayout_1 = new QHBoxLayout();
    m_pHorizontalLayout_1->setObjectName(QStringLiteral("m_pHorizontalLayout_1"));
    m_pHorizontalLayout_1->addWidget(m_pRadioButtonSerial);
    m_pHorizontalLayout_1->addStretch(40);

    m_pSerialArea = new QWidget(m_pFrameWidget);
    m_pVerticalLayout_1 = new QVBoxLayout(m_pSerialArea);
    m_pVerticalLayout_1->setObjectName(QStringLiteral("m_pVerticalLayout_1"));
    // Row numbers follow E_Row, which is how the rest of the class reaches a box:
    // m_comboBoxes.at(e_row_Protocol) is the box made in pass 2.
    for (int row = 0; row < 4; ++row) {
        auto* label = new QLabel(m_pSerialArea);
        label->setObjectName(QStringLiteral("m_pLabel_%1").arg(row));
        label->setProperty("QLabelTextWhite", true);
        label->setFocusPolicy(Qt::NoFocus);
        m_labels.append(label);
        auto* box = new QComboBox(m_pSerialArea);
        box->setObjectName(QStringLiteral("m_pComboBox_%1").arg(row));
        box->setModelColumn(0);
        box->setFixedHeight(25);
        box->setFixedWidth(250);
        box->setFocusPolicy(Qt::ClickFocus);
        m_comboBoxes.append(box);
        auto* rowLayout = new QHBoxLayout();
        rowLayout->setObjectName(QStringLiteral("m_pHorizontalLayout%1").arg(row));
        rowLayout->addWidget(label);
        rowLayout->addWidget(box);
        m_pVerticalLayout_1->addLayout(rowLayout);
    }
    // Stays disabled until slotDevTypeSelection sees a protocol that has a generator list.
    m_comboBoxes.at(e_row_GeneratorType)->setEnabled(false);

    // Has the same parent as the serial button, which makes Qt treat the two as mutually exclusive
    // without a button group.
    m_pRadioButtonEthernet = new QRadioButton(m_pFrameWidget);
    m_pRadioButtonEthernet->setObjectName(QStringLiteral("m_pRadioButtonEthernet"));
    m_pRadioButtonEthernet->setFocusPolicy(Qt::NoFocus);
    m_pHorizontalLayout_2 = new QHBoxLayout();
    m_pHorizontalLayout_2->setObjectName(QStringLiteral("m_pHorizontalLayout_2"));
    m_pHorizontalLayout_2->addWidget(m_pRadioButtonEthernet);
    m_pHorizontalLayout_2->addStretch(40);

    m_pEthernetArea = new QWidget(m_pFrameWidget);
    m_pVerticalLayout_2 = new QVBoxLayout(m_pEthernetArea);
    m_pVerticalLayout_2->setObjectName(QStringLiteral("m_pVerticalLayout_2"));
    m_pLabelIpAddress = new QLabel(m_pEthernetArea);
    m_pLabelIpAddress->setObjectName(QStringLiteral("m_pLabelIpAddress"));
    m_pLabelIpAddress->setProperty("QLabelTextWhite", true);
    m_pLabelIpAddress->setFocusPolicy(Qt::NoFocus);
    m_pLineEditlIpAddress = new QLineEdit(m_pEthernetArea);
    m_pLineEditlIpAddress->setObjectName(QStringLiteral("m_pLineEditlIpAddress"));
    m_pLineEditlIpAddress->setValidator(
        new QRegExpValidator(QRegExp(QLatin1String(kIpAddressPattern), Qt::CaseSensitive, QRegExp::RegExp), this));
    m_pLineEditlIpAddress->setFixedHeight(25);
    m_pLineEditlIpAddress->setFixedWidth(250);
    m_pLineEditlIpAddress->setFocusPolicy(Qt::ClickFocus);
    m_pHorizontalLayout_3 = new QHBoxLayout();
    m_pHorizontalLayout_3->setObjectName(QStringLiteral("m_pHorizontalLayout_3"));
    m_pHorizontalLayout_3->addWidget(m_pLabelIpAddress);
    m_pHorizontalLayout_3->addStretch(40);
    m_pHorizontalLayout_3->addWidget(m_pLineEditlIpAddress);
    m_pVerticalLayout_2->addLayout(m_pHorizontalLayout_3);

    m_pPushButtonAccept = new QPushButton(m_pFrameWidget);
    m_pPushButtonAccept->setObjectName(QStringLiteral("m_pPushButtonAccept"));
    m_pPushButtonAccept->setFixedSize(100, 25);
    m_pPushButtonAccept->setProperty("QPushButton", true);
    m_pPushButtonAccept->setEnabled(true);
    m_pPushButtonAccept->setFocusPolicy(Qt::ClickFocus);
    m_pHorizontalLayout_5 = new QHBoxLayout();
    m_pHorizontalLayout_5->setObjectName(QStringLiteral("m_pHorizontalLayout_5"));
    m_pHorizontalLayout_5->addStretch(40);
    m_pHorizontalLayout_5->addWidget(m_pPushButtonAccept);

    m_pFrameLayout = new QVBoxLayout(m_pFrameWidget);
    m_pFrameLayout->addLayout(m_pHorizontalLayout_1);
    m_pFrameLayout->addWidget(m_pSerialArea);
    m_pFrameLayout->addStretch(40);
    m_pFrameLayout->addLayout(m_pHorizontalLayout_2);
    m_pFrameLayout->addWidget(m_pEthernetArea);
    m_pFrameLayout->addLayout(m_pHorizontalLayout_5);
    m_pDialogLayout = new QVBoxLayout(this);
    m_pDialogLayout->setContentsMargins(6, 6, 6, 6);
    m_pDialogLayout->addWidget(m_pFrameWidget);

    updateInterfaceSelection();
    connectSignalsToSlots();
    retranslate();
}

// Deleting the frame also deletes the controls and layouts below it, and the QPointer members that
// refer to them become null. The settings copy has no QObject parent and must be deleted by hand.
CGuiDialogConnectionSettings::~CGuiDialogConnectionSettings()
{
    m_allDevices.clear();
    m_otherDevices.clear();
    m_5ByteDevices.clear();
    m_vlDevices.clear();
    delete m_pFrameWidget.data();
    delete m_pSettings;
}

// A connection that fails is reported, but the dialog carries on with the remaining ones.
void CGuiDialogConnectionSettings::connectSignalsToSlots()
{
    if (!connect(m_pPushButtonAccept, &QPushButton::clicked, this,
                 &CGuiDialogConnectionSettings::slotAcceptSelection))
        reportConnectionFailure("connectSignalsToSlots", kLineAcceptConnection, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION);
    // clicked comes from user action only, so the setChecked calls in updateInterfaceSelection do
    // not run this slot.
    if (!connect(m_pRadioButtonSerial, &QRadioButton::clicked, this,
                 &CGuiDialogConnectionSettings::slotCheckRadioButtonSelection))
        reportConnectionFailure("connectSignalsToSlots", kLineSerialConnection, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION);
    if (!connect(m_pRadioButtonEthernet, &QRadioButton::clicked, this,
                 &CGuiDialogConnectionSettings::slotCheckRadioButtonSelection))
        reportConnectionFailure("connectSignalsToSlots", kLineEthernetConnection,
                                TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION);
    // Unlike clicked, currentIndexChanged is also emitted when code changes the index. retranslate
    // and setConnectionSettings rely on that to have the dependent boxes refilled. QOverload picks
    // the int form of the signal.
    if (!connect(m_comboBoxes.at(e_row_Protocol), QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                 &CGuiDialogConnectionSettings::slotDevTypeSelection))
        reportConnectionFailure("connectSignalsToSlots", kLineProtocolConnection,
                                TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION);
    // OK follows the address while Ethernet is chosen.
    connect(m_pLineEditlIpAddress, &QLineEdit::textChanged, this, [this] { updateAcceptEnable(); });
}

// Each box is cleared before it is filled, so a repeated call does not double the entries, though
// it does drop the current selections.
void CGuiDialogConnectionSettings::retranslate()
{
    setWindowTitle(connectionText("TOOL_CONNECTION_WINDOW_TITLE"));
    m_pLineEditlIpAddress->setText(connectionText("TOOL_CONNECTION_DEFAULT_IP_ADDRESS"));
    m_pLabelIpAddress->setText(connectionText("TOOL_CONNECTION_LABEL_IP_ADDRESS"));
    m_pPushButtonAccept->setText(connectionText("TOOL_BUTTON_OK"));
    // These four rates last only until the protocol box is filled below; the slot then replaces
    // them with the rates of protocol 0: 115200, 57600 and 9600.
    m_baudRateTexts.clear();
    m_baudRateTexts << connectionText("TOOL_CONNECTION_BAUD_RATE_115200")
                    << connectionText("TOOL_CONNECTION_BAUD_RATE_57600")
                    << connectionText("TOOL_CONNECTION_BAUD_RATE_19200")
                    << connectionText("TOOL_CONNECTION_BAUD_RATE_9600");
    // The order must match E_Protocol, since the row of the box is used as the protocol number.
    m_protocolTexts.clear();
    m_protocolTexts << connectionText("TOOL_CONNECTION_PROTOCOL_TYPE_ASIP")
                    << connectionText("TOOL_CONNECTION_PROTOCOL_TYPE_5BYTE")
                    << connectionText("TOOL_CONNECTION_PROTOCOL_TYPE_VL")
                    << connectionText("TOOL_CONNECTION_PROTOCOL_TYPE_ZR");
    for (int row = 0; row < m_labels.size(); ++row)
        m_labels.at(row)->setText(connectionText(kRowLabelKeys[row]));
    m_comboBoxes.at(e_row_ComPort)->clear();
    m_comboBoxes.at(e_row_ComPort)->insertItems(0, g_comPorts);
    m_comboBoxes.at(e_row_BaudRate)->clear();
    m_comboBoxes.at(e_row_BaudRate)->insertItems(0, m_baudRateTexts);
    m_comboBoxes.at(e_row_Protocol)->clear();
    // Filling the empty box makes row 0 current, which emits currentIndexChanged(0) and runs
    // slotDevTypeSelection at once. The baud-rate box must therefore not be refilled from the
    // earlier texts after this line.
    m_comboBoxes.at(e_row_Protocol)->insertItems(0, m_protocolTexts);
    m_pRadioButtonSerial->setText(connectionText("TOOL_CONNECTION_SERIAL_SETTINGS"));
    m_pRadioButtonEthernet->setText(connectionText("TOOL_CONNECTION_ETHERNET_SETTINGS"));
}

// Carries m_selectedInterface over to the controls, the opposite direction to
// slotCheckRadioButtonSelection. Any value other than Ethernet is shown as serial.
void CGuiDialogConnectionSettings::updateInterfaceSelection()
{
    const bool ethernet = m_selectedInterface == CAppConnectionSettings::e_si_Ethernet;
    // The button that receives true unchecks the other one, so the order of these two calls does
    // not matter. The areas are switched here because setChecked does not trigger the clicked
    // slot.
    m_pRadioButtonEthernet->setChecked(ethernet);
    m_pRadioButtonSerial->setChecked(!ethernet);
    m_pEthernetArea->setEnabled(ethernet);
    m_pSerialArea->setEnabled(!ethernet);
    updateAcceptEnable();
}

void CGuiDialogConnectionSettings::updateAcceptEnable()
{
    // The QPointers are null before the controls are created and again once they are destroyed, so
    // a call at either time does nothing.
    if (!m_pPushButtonAccept || !m_pRadioButtonEthernet || !m_pLineEditlIpAddress)
        return;
    m_pPushButtonAccept->setEnabled(!m_pRadioButtonEthernet->isChecked() ||
                                    m_pLineEditlIpAddress->hasAcceptableInput());
}

// Reads the interface back from the buttons. If neither is checked, the previous choice stays and
// is written to the settings again.
void CGuiDialogConnectionSettings::slotCheckRadioButtonSelection()
{
    if (m_pRadioButtonSerial->isChecked()) {
        m_pSerialArea->setEnabled(true);
        m_pEthernetArea->setEnabled(false);
        m_selectedInterface = CAppConnectionSettings::e_si_Serial;
    } else if (m_pRadioButtonEthernet->isChecked()) {
        m_pSerialArea->setEnabled(false);
        m_pEthernetArea->setEnabled(true);
        m_selectedInterface = CAppConnectionSettings::e_si_Ethernet;
    }
    m_pSettings->setSelectedInterface(m_selectedInterface);
    updateAcceptEnable();
}

// Rebuilds both dependent boxes, so an earlier choice of generator or baud rate is lost and the
// first entry becomes current. An index of -1 (no protocol) is handled like ASIP by the default
// case.
void CGuiDialogConnectionSettings::slotDevTypeSelection(int protocol)
{
    QComboBox* generators = m_comboBoxes.at(e_row_GeneratorType);
    // For protocols without generators the box stays empty: its index is then -1 and its text
    // empty, and both readers of the index check for that.
    generators->clear();
    m_baudRateTexts.clear();
    switch (protocol) {
    case e_prot_5Byte:
        generators->insertItems(0, m_5ByteDeviceLabels);
        generators->setEnabled(true);
        m_baudRateTexts << connectionText("TOOL_CONNECTION_BAUD_RATE_9600");
        break;
    case e_prot_Vl:
        generators->insertItems(0, m_vlDeviceLabels);
        generators->setEnabled(true);
        m_baudRateTexts << connectionText("TOOL_CONNECTION_BAUD_RATE_19200");
        break;
    case e_prot_ZR4400:
        generators->setEnabled(false);
        m_baudRateTexts << connectionText("TOOL_CONNECTION_BAUD_RATE_115200")
                        << connectionText("TOOL_CONNECTION_BAUD_RATE_38400");
        break;
    default:
        generators->setEnabled(false);
        m_baudRateTexts << connectionText("TOOL_CONNECTION_BAUD_RATE_115200")
                        << connectionText("TOOL_CONNECTION_BAUD_RATE_57600")
                        << connectionText("TOOL_CONNECTION_BAUD_RATE_9600");
        break;
    }
    // The box must show exactly m_baudRateTexts, because setConnectionSettings looks up a rate in
    // the list and uses the position as the row.
    m_comboBoxes.at(e_row_BaudRate)->clear();
    m_comboBoxes.at(e_row_BaudRate)->insertItems(0, m_baudRateTexts);
}

// Fills the lists only; the generator box picks them up at the next protocol change. Record i and
// label i of a group always belong together, because a row chosen in the box is later used as the
// index of the record. With null the lists are left empty.
void CGuiDialogConnectionSettings::setDeviceTypeList(const CAppStorageVisuDef* definition)
{
    m_allDevices.clear();
    m_otherDevices.clear();
    m_5ByteDevices.clear();
    m_vlDevices.clear();
    m_allDeviceLabels.clear();
    m_otherDeviceLabels.clear();
    m_5ByteDeviceLabels.clear();
    m_vlDeviceLabels.clear();
    if (!definition)
        return;
    for (const CAppStorageDev* device : definition->getDevices()) {
        if (!device)
            continue;
        // Reused for all versions of the device: type and description stay, while version text and
        // integration level are overwritten before each append stores a copy.
        CComDeviceInfo info;
        info.setDevType(device->getDeviceType());
        info.description = device->getName();
        const QMap<int, CAppStorageSwVersion*>& versions = device->getSwVersions();
        for (auto it = versions.constBegin(); it != versions.constEnd(); ++it) {
            // A null version record still gives an entry, with an empty version text.
            info.setSwVersionDottedText(it.value() ? it.value()->getVersion() : QString());
            info.setIl(it.key());
            // A device "GenA" with the keys 3 and 5 gives the two rows "GenA - IL: 3" and "GenA -
            // IL: 5". setConnectionSettings searches for this text, so a changed format would no
            // longer match descriptions stored earlier.
            const QString label = info.description + QStringLiteral(" - IL: ") + QString::number(it.key());
            m_allDevices.append(info);
            m_allDeviceLabels.append(label);
            if (containsType(k5ByteDeviceTypes, device->getDeviceType())) {
                m_5ByteDevices.append(info);
                m_5ByteDeviceLabels.append(label);
            } else if (containsType(kVlDeviceTypes, device->getDeviceType())) {
                m_vlDevices.append(info);
                m_vlDeviceLabels.append(label);
            } else {
                m_otherDevices.append(info);
                m_otherDeviceLabels.append(label);
            }
        }
    }
}

// Loads the given settings into the copy and the controls. A stored value that is not in its list
// does not fail; findListIndex selects the first entry instead.
void CGuiDialogConnectionSettings::setConnectionSettings(const CAppConnectionSettings& settings)
{
    *m_pSettings = settings;
    m_comboBoxes.at(e_row_ComPort)->setCurrentIndex(findListIndex(g_comPorts, settings.getComPort()));
    // The protocol first: it replaces the baud-rate entries in which the
    // stored rate is looked up.
    m_comboBoxes.at(e_row_Protocol)->setCurrentIndex(settings.getSerialProtocol());
    // The lookup compares decimal text, so the catalogue texts must be plain digits. With ASIP,
    // 9600 is then found at row 2 of 115200, 57600, 9600; with the 5-byte protocol it is row 0.
    m_comboBoxes.at(e_row_BaudRate)
        ->setCurrentIndex(findListIndex(m_baudRateTexts, QString::number(settings.getBaudRate(), 10)));
    // Read back from the box and not from the settings: a protocol number outside the box gives -1
    // here, and no generator is looked up.
    const int protocol = m_comboBoxes.at(e_row_Protocol)->currentIndex();
    if (protocol == e_prot_5Byte)
        m_comboBoxes.at(e_row_GeneratorType)
            ->setCurrentIndex(findListIndex(m_5ByteDeviceLabels, settings.getGeneratorDescription()));
    else if (protocol == e_prot_Vl)
        m_comboBoxes.at(e_row_GeneratorType)
            ->setCurrentIndex(findListIndex(m_vlDeviceLabels, settings.getGeneratorDescription()));
    m_pLineEditlIpAddress->setText(settings.getIpAddress());
    m_selectedInterface = settings.getSelectedInterface();
    // Comes last because the state of the OK button depends on both the address text and the
    // interface set just above.
    updateInterfaceSelection();
}

// Falls back to row 0 when the text is absent: "19200" in 115200, 57600, 9600 gives 0. For an
// empty list the result is also 0, which an empty box turns into no selection.
int CGuiDialogConnectionSettings::findListIndex(const QStringList& list, const QString& text)
{
    const int index = list.indexOf(text);
    return index < 0 ? 0 : index;
}

// Returns the records behind the rows of the generator box. Null means the protocol has no
// generator list, and callers must test for it. The pointer refers to a member, so it is not to be
// kept beyond the dialog.
const QList<CComDeviceInfo>* CGuiDialogConnectionSettings::generatorDevices(int protocol) const
{
    if (protocol == e_prot_5Byte)
        return &m_5ByteDevices;
    if (protocol == e_prot_Vl)
        return &m_vlDevices;
    return nullptr;
}

void CGuiDialogConnectionSettings::slotAcceptSelection()
{
    slotCheckRadioButtonSelection();
    // Checks the address again, independently of the button state, and leaves the dialog open when
    // it is incomplete.
    if (m_selectedInterface == CAppConnectionSettings::e_si_Ethernet && !m_pLineEditlIpAddress->hasAcceptableInput())
        return;
    // Emitted before accept(), so a directly connected receiver has the device record before
    // exec() returns.
    if (m_selectedInterface == CAppConnectionSettings::e_si_Serial)
        emitSelectedDevInfo(m_comboBoxes.at(e_row_GeneratorType)->currentIndex());
    QDialog::accept();
}

void CGuiDialogConnectionSettings::emitSelectedDevInfo(int generatorIndex)
{
    const QList<CComDeviceInfo>* devices = generatorDevices(m_comboBoxes.at(e_row_Protocol)->currentIndex());
    // The index is -1 when the generator box is empty, for instance when the definition has no
    // device of this family; nothing is emitted then.
    if (devices && generatorIndex >= 0 && generatorIndex < devices->size())
        emit signalSetSelectedDevInfo(CComDeviceInfo(devices->at(generatorIndex)));
}

// Collects the controls into the settings copy, derives the backend type from interface and
// protocol, and saves the result. Each call writes the file again.
CAppConnectionSettings CGuiDialogConnectionSettings::getConnectionSettings()
{
    const int protocol = m_comboBoxes.at(e_row_Protocol)->currentIndex();
    m_pSettings->setSelectedInterface(m_selectedInterface);
    m_pSettings->setComPort(m_comboBoxes.at(e_row_ComPort)->currentText());
    // toInt gives 0 for a text that is not a plain number, including the empty text of a box
    // without a selection.
    m_pSettings->setBaudRate(m_comboBoxes.at(e_row_BaudRate)->currentText().toInt(nullptr, 10));
    m_pSettings->setSerialProtocol(protocol);
    m_pSettings->setGeneratorDescription(m_comboBoxes.at(e_row_GeneratorType)->currentText());
    m_pSettings->setIpAddress(m_pLineEditlIpAddress->text());

    // Remains e_bt_None if the serial protocol box has no valid row.
    int backendType = CAppConnectionSettings::e_bt_None;
    if (m_selectedInterface == CAppConnectionSettings::e_si_Serial) {
        switch (protocol) {
        case e_prot_Asip: backendType = CAppConnectionSettings::e_bt_AsipSerial; break;
        case e_prot_5Byte: backendType = CAppConnectionSettings::e_bt_5ByteSerial; break;
        case e_prot_Vl: backendType = CAppConnectionSettings::e_bt_VlSerial; break;
        case e_prot_ZR4400: backendType = CAppConnectionSettings::e_bt_ZR4400Serial; break;
        default: break;
        }
        const QList<CComDeviceInfo>* devices = generatorDevices(protocol);
        const int generatorIndex = m_comboBoxes.at(e_row_GeneratorType)->currentIndex();
        // The same row-to-record rule as in emitSelectedDevInfo, so the stored device and the
        // emitted one agree as long as the boxes are unchanged.
        if (devices && generatorIndex >= 0 && generatorIndex < devices->size())
            m_selectedDevice = devices->at(generatorIndex);
    } else if (m_selectedInterface == CAppConnectionSettings::e_si_Ethernet) {
        // Ethernet has a single backend type, whatever the protocol box shows; the protocol number
        // is still stored above.
        backendType = CAppConnectionSettings::e_bt_AsipEthernet;
    }
    m_pSettings->setBackendType(backendType);
    m_pSettings->setGeneratorType(m_selectedDevice.devType);
    m_pSettings->setGeneratorIntegrationLevel(m_selectedDevice.il);

    // Must follow the setters above, since it saves what the copy holds at this point.
    const int written = writeInterfaceSettings(m_pSettings);
    if (written != TOOL_ERROR_SETTINGS_NONE)
        reportConnectionFailure("getConnectionSettings", kLineSettingsWrite, written);
    return CAppConnectionSettings(*m_pSettings);
}

// Replaces the whole list. The box of a dialog that already exists keeps its old entries, because
// it is filled only during construction.
void CGuiDialogConnectionSettings::scanComPorts() { g_comPorts = runComPortLister(); }

QStringList CGuiDialogConnectionSettings::comPortList() { return g_comPorts; }
