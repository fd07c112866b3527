/*
 * Lets the user pick a capacitor for each of four positions whose codes share one 32-bit word, one
 * byte per position. A received word is stored in m_receivedWord and spread over the boxes by
 * showBytes. A choice in one box makes slotCreateParameterPackage rebuild the whole word from all
 * boxes, with the stored word filling in for boxes without a selection. A word must therefore have
 * arrived before anything can be sent.
 */
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetVlCapacitor.h"

#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetReport.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QSignalBlocker>

namespace {
const QString kCapacitorSource = QStringLiteral("Source_Gui\\CGuiWidgetVlCapacitor");
// One position for each byte of the 32-bit word; the shifts by 8 * i rely on there being no more
// than four.
constexpr int kCapacitorPositions = 4;
}

CGuiWidgetVlCapacitor::CGuiWidgetVlCapacitor(QWidget* parent)
    : CGuiAbstractWidget(parent)
{
    setWidgetType(AppWidgetType::e_wt_VlCapacitor);
    setWidthUnits(3);
}

// Deleting the lists frees only the containers. The labels and boxes became children of this
// widget through setLayout, and Qt destroys them with it.
CGuiWidgetVlCapacitor::~CGuiWidgetVlCapacitor()
{
    delete mainLayout;
    delete capacitorLabels;
    delete capacitorComboBoxes;
}

QComboBox* CGuiWidgetVlCapacitor::comboBox(int position) const
{
    // QList::value returns a null pointer for an index outside the list, so no range check is
    // needed here.
    return capacitorComboBoxes ? capacitorComboBoxes->value(position) : nullptr;
}

QLabel* CGuiWidgetVlCapacitor::label(int position) const
{
    return capacitorLabels ? capacitorLabels->value(position) : nullptr;
}

void CGuiWidgetVlCapacitor::initialize(CAppStorageParameter* parameter)
{
    CGuiAbstractWidget::initialize(parameter);
    // The outgoing record gets its definition once here; later sends only replace its value and
    // widget index.
    if (parameter)
        packageRecord.setParamDef(parameter->definition());

    mainLayout = new QHBoxLayout();
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    delete capacitorLabels;
    delete capacitorComboBoxes;
    capacitorLabels = new QList<QLabel*>();
    capacitorComboBoxes = new QList<QComboBox*>();
    for (int i = 0; i < kCapacitorPositions; ++i) {
        auto* label = new QLabel();
        label->setObjectName(QStringLiteral("m_pLabel_%1").arg(i));
        label->setText(QStringLiteral("C%1").arg(i + 1));
        label->setProperty("QLabelTextWhite", true);
        label->setMaximumSize(25, 15);
        label->setFocusPolicy(Qt::NoFocus);
        auto* box = new QComboBox();
        box->setObjectName(QStringLiteral("m_pComboBox_%1").arg(i));
        box->setModelColumn(0);
        box->setFixedHeight(25);
        box->setFixedWidth(120);
        box->setFocusPolicy(Qt::ClickFocus);
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        box->setAccessibleName(QStringLiteral("Capacitor C%1").arg(i + 1));
        capacitorLabels->append(label);
        capacitorComboBoxes->append(box);
        auto* row = new QHBoxLayout();
        row->setObjectName(QStringLiteral("m_pHorizontalLayout%1").arg(i));
        row->addWidget(label);
        row->addSpacing(3);
        row->setContentsMargins(3, 3, 3, 3);
        row->addWidget(box);
        mainLayout->addLayout(row);
    }
    // The labels and boxes were created without a parent; installing the layout makes this widget
    // their parent and so their owner.
    setLayout(mainLayout);

    CGuiTextHandler* texts = CGuiTextHandler::getInstance();
    // The index of a text is the code written to the device, so the order must not change: "100
    // nF" at index 2 is code 2.
    capacitorTexts = QStringList{texts->getText(QStringLiteral("TOOL_UNMOUNTED")),
                                 QStringLiteral("50 nF"),
                                 QStringLiteral("100 nF"),
                                 QStringLiteral("170 nF"),
                                 QStringLiteral("330 nF"),
                                 QStringLiteral("500 nF"),
                                 QStringLiteral("660 nF"),
                                 QStringLiteral("1200 nF"),
                                 QStringLiteral("1330 nF"),
                                 QStringLiteral("2400 nF"),
                                 QStringLiteral("2500 nF"),
                                 texts->getText(QStringLiteral("TOOL_SHORT_CIRCUITED"))};
    for (int i = 0; i < kCapacitorPositions; ++i) {
        // The removal happens once and lasts, so C1 and C2 offer codes 0 to 11, C3 and C4 codes 0
        // to 10, and choiceTexts returns the shorter list afterwards.
        if (i == 2)
            capacitorTexts.removeLast(); // C3 and C4 are never short-circuited
        QComboBox* box = capacitorComboBoxes->at(i);
        box->clear();
        box->insertItems(0, capacitorTexts);
    }
    // Connected only after the boxes are filled, because inserting items into an empty box selects
    // the first one and emits currentIndexChanged.
    connectSignalsToSlots();
}

bool CGuiWidgetVlCapacitor::connectElement(const QObject* sender, const char* signal, const char* method)
{
    // Signal and slot are matched by their text at run time, so a misspelt name does not fail to
    // compile but shows up as false here.
    return static_cast<bool>(QObject::connect(sender, signal, this, method));
}

void CGuiWidgetVlCapacitor::connectSignalsToSlots()
{
    if (!capacitorComboBoxes)
        return;
    // A failed connection is reported; the widget goes on with the others.
    for (QComboBox* box : *capacitorComboBoxes) {
        if (!connectElement(box, SIGNAL(currentIndexChanged(int)), SLOT(slotCreateParameterPackage(int))))
            guiWidgetReport(kCapacitorSource, QStringLiteral("connectSignalsToSlots"), __LINE__,
                            TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    }
}

void CGuiWidgetVlCapacitor::showBytes(quint32 word)
{
    if (!capacitorComboBoxes)
        return;
    for (int i = 0; i < capacitorComboBoxes->size(); ++i) {
        QComboBox* box = capacitorComboBoxes->at(i);
        // A word arriving during a selection must not change the box under the user's hands; the
        // box follows the device again with the first word after it loses the focus.
        if (box->hasFocus())
            continue;
        // The word 0x000B0201 gives C1 code 1 (50 nF), C2 code 2 (100 nF), C3 code 11 and C4 code
        // 0. C3 has only 11 items, so its code 11 leads to index -1.
        const int code = static_cast<int>((word >> (8 * i)) & 0xFF);
        // Without the blocker, setCurrentIndex would emit currentIndexChanged and a value just
        // received would be sent back as if the user had chosen it.
        const QSignalBlocker blocker(box);
        // A code the box does not offer leaves it without selection.
        box->setCurrentIndex(code < box->count() ? code : -1);
    }
}

void CGuiWidgetVlCapacitor::slotShowParameterValue(CAppParamVal value)
{
    try {
        CGuiAbstractWidget::slotShowParameterValue(value);
        // A failed read keeps the boxes as they are.
        if (!isValueValid() || (value.getErrorCode() & 0xFF) != 0)
            return;
        const CComVariant::E_Type type = value.getValue().getType();
        // The type is taken from the value itself, not from the definition. A uint16 fills only
        // the bytes of C1 and C2, so C3 and C4 show code 0.
        if (type != CComVariant::uint16 && type != CComVariant::uint32) {
            // Every poll brings the same value: one report.
            if (!m_typeReported)
                guiWidgetReport(kCapacitorSource, QStringLiteral("slotShowParameterValue"), __LINE__,
                                TOOL_ERROR_GUI_UNEXPECTED_VALUE, QStringLiteral("Unsupported data type!"));
            m_typeReported = true;
            return;
        }
        // Stored whole even when a focused box is skipped in showBytes, so that a later send takes
        // its kept bytes from the newest word.
        m_receivedWord = value.getValue().toUint32();
        m_wordKnown = true;
        showBytes(m_receivedWord);
    } catch (const CException& exception) {
        CMessageHandler::getInstance()->handleException(exception, nullptr, "", 3, true);
    }
}

// The index of the changed box is not needed: the parameter can only be written as a whole, so all
// boxes are read again.
void CGuiWidgetVlCapacitor::slotCreateParameterPackage(int)
{
    if (!getEditState() || !capacitorComboBoxes)
        return;
    // The other positions go out as the device holds them: not before its
    // word is known.
    if (!m_wordKnown)
        return;
    if (!isWritable()) {
        guiWidgetReport(kCapacitorSource, QStringLiteral("slotCreateParameterPackage"), __LINE__,
                        TOOL_ERROR_GUI_NOT_WRITEABLE,
                        QStringLiteral("Parameter %1 is read-only").arg(packageRecord.getId()));
        showBytes(m_receivedWord);
        return;
    }
    // If 0x000B0201 was received and the user sets C1 to code 3, the indexes are 3, 2, -1 and 0.
    // C3 keeps its received byte 0x0B, and 0x000B0203 is sent.
    quint32 value = 0;
    for (int i = 0; i < capacitorComboBoxes->size(); ++i) {
        const int index = capacitorComboBoxes->at(i)->currentIndex();
        // A box without selection keeps the byte received for its position.
        const quint32 byte = index < 0 ? (m_receivedWord >> (8 * i)) & 0xFF : quint32(index) & 0xFF;
        value |= byte << (8 * i);
    }
    packageRecord.setValue(CComVariant(value, CComVariant::uint32));
    packageRecord.setWidgetIndex(getWidgetIndex());
    emit signalSendParameterValue(CAppParamVal(packageRecord));
}
