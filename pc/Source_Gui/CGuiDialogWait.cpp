/*
 * Builds the wait window once, as a frame inside the dialog and a word-wrapped label inside the
 * frame, and fills in its text. The constructor ends with retranslate, which fetches the text anew
 * on each call; nothing here shows, hides or closes the window.
 */
#include "Source_Gui/CGuiDialogWait.h"

#include "Source_Gui/CGuiTextHandler.h"

#include <QVariant>

namespace {
const char kTextKey[] = "TOOL_PROCESS_TYPE_PLEASE_WAIT";
constexpr int kDialogMargin = 6;
}

CGuiDialogWait::CGuiDialogWait(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dialogWait"));
    setFixedSize(kWidth, kHeight);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    setWindowModality(Qt::NonModal);

    m_pFrameWidget = new QFrame(this);
    m_pFrameWidget->setObjectName(QStringLiteral("m_pFrameWidget"));
    // Created as a child of the dialog, but the frame's layout moves it under m_pFrameWidget when
    // addWidget runs below.
    m_pLabelText = new QLabel(this);
    m_pLabelText->setObjectName(QStringLiteral("labelText"));
    m_pLabelText->setProperty("QLabelTextWhite", true);
    m_pLabelText->setWordWrap(true);
    m_pLabelText->setFocusPolicy(Qt::NoFocus);

    m_pLayoutFrame = new QVBoxLayout(m_pFrameWidget);
    m_pLayoutFrame->addWidget(m_pLabelText);
    m_pLayoutDialog = new QVBoxLayout(this);
    m_pLayoutDialog->setContentsMargins(kDialogMargin, kDialogMargin, kDialogMargin, kDialogMargin);
    m_pLayoutDialog->addWidget(m_pFrameWidget);

    retranslate();
}

CGuiDialogWait::~CGuiDialogWait() = default;

void CGuiDialogWait::retranslate()
{
    const QString text = CGuiTextHandler::getInstance()->getText(QLatin1String(kTextKey));
    if (m_pLabelText)
        m_pLabelText->setText(text);
    setWindowTitle(text);
}
