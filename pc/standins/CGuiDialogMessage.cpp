/*
 * Builds the device message window once and refills it for each message. The constructor creates
 * the labels and buttons, nests the layouts and connects the clicks; setMessage then only replaces
 * the contents of four labels, so one window can serve many messages. Captions are looked up
 * during construction and keep that wording, while the type title and description are looked up on
 * each setMessage call.
 */
#include "standins/CGuiDialogMessage.h"

#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/GuiResources.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPixmap>
#include <QVBoxLayout>
#include <QVariant>

namespace {

constexpr int kValueWidth = 100;
constexpr int kCaptionWidth = 50;
constexpr int kMargin = 6;

QString text(const char* key) { return CGuiTextHandler::getInstance()->getText(QLatin1String(key)); }

// The parent owns the label. The property is a dynamic one, which a style sheet can select on; the
// fixed width keeps captions and values in columns.
QLabel* whiteLabel(QWidget* parent, int width)
{
    QLabel* label = new QLabel(parent);
    label->setProperty("QLabelTextWhite", true);
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFixedWidth(width);
    return label;
}

QPushButton* button(QWidget* parent, const char* name, const char* key)
{
    QPushButton* pushButton = new QPushButton(parent);
    pushButton->setObjectName(QLatin1String(name));
    pushButton->setProperty("QPushButton", true);
    // The button takes focus by the Tab key but not by a mouse click.
    pushButton->setFocusPolicy(Qt::TabFocus);
    pushButton->setText(text(key));
    return pushButton;
}

} // namespace

CGuiDialogMessage::CGuiDialogMessage(QWidget* parent) : QDialog(parent)
{
    guiInitResources();
    setObjectName(QStringLiteral("dialogErrorMessage"));
    // This replaces the whole set of flags, so the window asks for a title bar but not for a close
    // button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);

    // The frame belongs to the dialog and the widgets below belong to the frame, so Qt deletes
    // them with the window. The QPointer members only observe them.
    QFrame* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("m_pFrameWidget"));
    QLabel* idCaption = whiteLabel(frame, kCaptionWidth);
    idCaption->setText(text("TOOL_MESSAGE_HANDLING_ID"));
    QLabel* typeCaption = whiteLabel(frame, kCaptionWidth);
    typeCaption->setText(text("TOOL_MESSAGE_HANDLING_TYPE"));
    m_pLabelIdValue = whiteLabel(frame, kValueWidth);
    m_pLabelIdValue->setObjectName(QStringLiteral("m_pLabelIdValue"));
    m_pLabelTypeValue = whiteLabel(frame, kValueWidth);
    m_pLabelTypeValue->setObjectName(QStringLiteral("m_pLabelTypeValue"));
    m_pLabelIcon = new QLabel(frame);
    m_pLabelIcon->setObjectName(QStringLiteral("m_pLabelIcon"));
    m_pLabelIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pLabelIcon->setFixedWidth(kValueWidth);
    m_pLabelTextError = new QLabel(frame);
    m_pLabelTextError->setObjectName(QStringLiteral("labelTextError"));
    m_pLabelTextError->setProperty("QLabelTextBlueBold", true);
    m_pLabelTextError->setWordWrap(true);
    m_pButtonOK = button(frame, "m_pButtonOK", "TOOL_BUTTON_OK");
    // Enter presses OK unless another button has the focus.
    m_pButtonOK->setDefault(true);
    m_pButtonShowAllMessages = button(frame, "m_pButtonShowAllMessages", "TOOL_BUTTON_SHOW_ALL_MESSAGES");

    auto* idRow = new QHBoxLayout();
    idRow->addWidget(idCaption);
    idRow->addWidget(m_pLabelIdValue);
    auto* typeRow = new QHBoxLayout();
    typeRow->addWidget(typeCaption);
    typeRow->addWidget(m_pLabelTypeValue);
    auto* captions = new QVBoxLayout();
    captions->addLayout(idRow);
    captions->addLayout(typeRow);
    auto* header = new QHBoxLayout();
    header->addWidget(m_pLabelIcon);
    header->addLayout(captions);
    auto* buttons = new QHBoxLayout();
    // Equal stretches on both sides keep the two buttons centred.
    buttons->addStretch(1);
    buttons->addWidget(m_pButtonShowAllMessages);
    buttons->addWidget(m_pButtonOK);
    buttons->addStretch(1);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addLayout(header);
    // The only stretch in this column, so extra height goes to the description, which wraps.
    frameLayout->addWidget(m_pLabelTextError, 1);
    frameLayout->addLayout(buttons);
    auto* dialogLayout = new QVBoxLayout(this);
    dialogLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    dialogLayout->addWidget(frame);

    connect(m_pButtonOK.data(), &QPushButton::clicked, this, &QDialog::hide);
    // Qt runs slots in the order they were connected, so this line must stay ahead of the next
    // one: the window is hidden before the request for the list goes out.
    connect(m_pButtonShowAllMessages.data(), &QPushButton::clicked, this, &QDialog::hide);
    connect(m_pButtonShowAllMessages.data(), &QPushButton::clicked, this,
            &CGuiDialogMessage::signalRequestShowAllMessages);
}

CGuiDialogMessage::~CGuiDialogMessage() = default;

void CGuiDialogMessage::setMessage(const CComMessage& message)
{
    // The conversion keeps numbers with the top bit set positive: a signed -1 would show as
    // 4294967295.
    m_pLabelIdValue->setText(QString::number(quint32(message.getMessageId())));
    // Title and picture are set together or both stay null, which is how an unknown type is
    // recognised below.
    const char* titleKey = nullptr;
    const char* picture = nullptr;
    switch (message.getMessageType()) {
    case 2: titleKey = "TOOL_COMMON_ALARM"; picture = "MessageIconErrorMiddle.png"; break;
    case 1: titleKey = "TOOL_COMMON_WARNING"; picture = "MessageIconWarningMiddle.png"; break;
    case 3: titleKey = "TOOL_COMMON_INFORMATION"; picture = "MessageIconInfoMiddle.png"; break;
    default: break;
    }
    m_pLabelTypeValue->setText(titleKey ? text(titleKey) : QString());
    // A type without picture shows none rather than the picture of the
    // message before.
    if (picture)
        m_pLabelIcon->setPixmap(QPixmap(GUI_PIXMAP_FOLDER + QLatin1String(picture)));
    else
        m_pLabelIcon->clear();

    QString description = CGuiTextHandler::getInstance()->getDevMsgText(message.getMessageId());
    // The markers are replaced by name, so a text may leave some out or repeat them. Chained arg()
    // calls would fill the lowest marker left, giving a text with only %3 the module number. With
    // module 7 and information 12, "Module %2: %3" becomes "Module 7: 12".
    description.remove(QStringLiteral("%1"));
    description.replace(QStringLiteral("%2"), QString::number(quint32(message.getModuleId())));
    description.replace(QStringLiteral("%3"), QString::number(quint32(message.getAdditionalInfo())));
    m_pLabelTextError->setText(description);
}
