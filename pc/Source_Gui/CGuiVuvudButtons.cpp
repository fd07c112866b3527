/*
 * Shows one on/off state on two checkable buttons and turns a click into a request. After
 * construction the shown state changes through setVuvudState: slotButtonClicked first puts the
 * buttons back to the stored state and then emits the request, so a new state appears once the
 * owner has passed it in. The texts come from the text handler and can be set again with
 * retranslate.
 */
#include "Source_Gui/CGuiVuvudButtons.h"

#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/GuiErrorRaise.h"

#include <QVariant>

namespace {
const QString kVuvudButtonsSourceFile = QStringLiteral("Source_Gui\\CGuiVuvudButtons");
}

CGuiVuvudButtons::CGuiVuvudButtons(QWidget* parent)
    : QWidget(parent),
      m_textKeys{QStringLiteral("TOOL_LABEL_VUVUD_ON"), QStringLiteral("TOOL_LABEL_VUVUD_OFF")}
{
    m_pLayout = new QVBoxLayout(this);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->setSpacing(kSpacing);
    m_pVuvudOn = makeButton("m_pVuvudOn");
    m_pVuvudOff = makeButton("m_pVuvudOff");
    m_pVuvudOn->setChecked(false);
    m_pVuvudOff->setChecked(true);
    m_pLayout->addWidget(m_pVuvudOn);
    m_pLayout->addWidget(m_pVuvudOff);
    // As wide as its buttons: a narrower box would cut their right edge.
    setFixedWidth(kButtonWidth);
    setTabOrder(m_pVuvudOn, m_pVuvudOff);
    setTabOrder(m_pVuvudOff, m_pVuvudOn);

    connectSignalsToSlots();
    retranslate();
}

CGuiVuvudButtons::~CGuiVuvudButtons() = default;

QToolButton* CGuiVuvudButtons::makeButton(const char* name)
{
    QToolButton* button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setProperty("LeftMenu", true);
    button->setFixedSize(kButtonWidth, kButtonHeight);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCheckable(true);
    return button;
}

void CGuiVuvudButtons::connectSignalsToSlots()
{
    for (QToolButton* button : {m_pVuvudOn.data(), m_pVuvudOff.data()}) {
        if (!connect(button, &QToolButton::clicked, this, &CGuiVuvudButtons::slotButtonClicked))
            guiRaiseError(kVuvudButtonsSourceFile, QStringLiteral("connectSignalsToSlots"), __LINE__,
                          TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    }
}

void CGuiVuvudButtons::retranslate()
{
    CGuiTextHandler* texts = CGuiTextHandler::getInstance();
    m_pVuvudOn->setText(texts->getText(m_textKeys.at(0)));
    m_pVuvudOff->setText(texts->getText(m_textKeys.at(1)));
}

void CGuiVuvudButtons::slotButtonClicked()
{
    // Without a sender (a plain call instead of a signal) the request is off, so a doubtful call
    // cannot ask for power on.
    const bool on = sender() != nullptr && sender() == m_pVuvudOn.data();
    // the click toggled its button: back to what the device last said
    setVuvudState(m_on);
    emit signalChangeVuvudStatus(on);
}

void CGuiVuvudButtons::setDisabledReason(const QString& reason)
{
    setEnabled(reason.isEmpty());
    m_pVuvudOn->setToolTip(reason);
    m_pVuvudOff->setToolTip(reason);
}

void CGuiVuvudButtons::setVuvudState(bool on)
{
    // Kept for slotButtonClicked, which restores it after a click. setChecked emits toggled but
    // not clicked, so showing a state does not come back as a request.
    m_on = on;
    m_pVuvudOn->setChecked(on);
    m_pVuvudOff->setChecked(!on);
}
