/*
 * Shows messages along two paths. The modal calls delete any box still open, build a new one,
 * store it in m_pMessageBox and wait in runModal, whose nested event loop lets another message
 * arrive meanwhile. showMessageBoxNonModal instead refills one prepared box that lives as long as
 * the object, and returns at once. Both paths share the padding, the joined detail text and the
 * relay of finished().
 */
#include "Source_Gui/CGuiMessageBox.h"

#include "Source_Com/ComErrorReport.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/GuiResources.h"

#include <QPixmap>
#include <QPushButton>

namespace {

const QString kMessageBoxSourceFile = QStringLiteral("Source_Gui\\CGuiMessageBox");

// Lines under which a failed connection is reported (the same in every
// build, so that reports can be compared).
constexpr int kLineConnectPreparedOk = 50;
constexpr int kLineConnectPreparedFinished = 51;
constexpr int kLineConnectQuestionFinished = 163;
constexpr int kLineConnectGenericFinished = 274;

const Qt::WindowFlags kBoxWindowFlags = Qt::Dialog | Qt::WindowSystemMenuHint;

struct BoxKind {
    const char* titleKey;
    QMessageBox::Icon icon;
    const char* picture;
};

// The rows are function statics, so the returned reference stays valid after the call.
const BoxKind& boxKind(int kind)
{
    static const BoxKind kInformation{"TOOL_COMMON_INFORMATION", QMessageBox::Information,
                                      "MessageIconInfoMiddle.png"};
    static const BoxKind kWarning{"TOOL_COMMON_WARNING", QMessageBox::Warning, "MessageIconWarningMiddle.png"};
    static const BoxKind kError{"TOOL_COMMON_ERROR", QMessageBox::Critical, "MessageIconErrorMiddle.png"};
    switch (kind) {
    case CGuiMessageBox::kKindWarning: return kWarning;
    case CGuiMessageBox::kKindError: return kError;
    default: return kInformation;
    }
}

const char kQuestionTitleKey[] = "TOOL_COMMON_QUESTION";
const char kButtonOkKey[] = "TOOL_BUTTON_OK";
const char kPreparedPicture[] = "MessageIconErrorMiddle.png";

} // namespace

CGuiMessageBox::CGuiMessageBox(bool translate)
    : QObject(nullptr), m_translate(translate), m_windowFlags(kBoxWindowFlags)
{
    guiInitResources();
    // Has no parent, so the destructor has to delete it.
    m_pPreparedBox = new QMessageBox();
    m_pPreparedBox->setWindowModality(Qt::ApplicationModal);
    m_pPreparedBox->setWindowFlags(m_windowFlags);
    m_pPreparedBox->setIconPixmap(QPixmap(GUI_PIXMAP_FOLDER + QLatin1String(kPreparedPicture)));
    m_pPreparedBox->setFocusPolicy(Qt::NoFocus);
    QPushButton* ok = m_pPreparedBox->addButton(QMessageBox::Ok);
    ok->setText(getTranslatedText(QLatin1String(kButtonOkKey)));
    ok->setFocusPolicy(Qt::NoFocus);
    if (!connect(ok, &QPushButton::clicked, m_pPreparedBox.data(), &QMessageBox::close))
        reportConnectionFailure(QStringLiteral("CGuiMessageBox"), kLineConnectPreparedOk);
    if (!connect(m_pPreparedBox.data(), &QMessageBox::finished, this, &CGuiMessageBox::finished))
        reportConnectionFailure(QStringLiteral("CGuiMessageBox"), kLineConnectPreparedFinished);
}

CGuiMessageBox::~CGuiMessageBox()
{
    // close() ends a running exec and emits finished(), so the relay and the message's slot still
    // run here. The QPointer is read again afterwards because those handlers may already have
    // deleted the box, and deleting null does nothing.
    if (m_pMessageBox) {
        m_pMessageBox->close();
        delete m_pMessageBox.data();
    }
    delete m_pPreparedBox.data();
}

QString CGuiMessageBox::padText(const QString& text)
{
    if (text.size() >= kMinimumTextLength)
        return text;
    // A text of 30 characters gets 70 blanks; one of 100 or more is returned as it is.
    return text + QString(kMinimumTextLength - text.size(), QLatin1Char(' '));
}

void CGuiMessageBox::buildDetailedText(const CGuiMessage& message)
{
    // The member is reused by every call, so the lines of the previous message have to go first.
    // No line break is added: "a" and "b" give "ab", so a detail that should end its line must
    // carry its own "\n".
    m_detailedText.clear();
    for (const QString& line : message.getDetails())
        m_detailedText += line;
}

QString CGuiMessageBox::getTranslatedText(const QString& key) const
{
    return m_translate ? CGuiTextHandler::getInstance()->getText(key) : key;
}

void CGuiMessageBox::reportConnectionFailure(const QString& function, int line)
{
    comReportError(kMessageBoxSourceFile, function, line, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
}

void CGuiMessageBox::deleteOpenBox()
{
    // The earlier call's modal run sees its box gone and returns 0.
    if (m_pMessageBox)
        delete m_pMessageBox.data();
    m_pMessageBox.clear();
}

// If message B arrives while A is open, B's call deletes A's box and runs its own exec inside A's.
// A's exec can return only after B's has ended, and A's call then gives 0.
int CGuiMessageBox::runModal(QMessageBox* box)
{
    // Turns null if the box is deleted during exec, be it by a later message, by its parent or by
    // the destructor.
    QPointer<QMessageBox> own(box);
    const int result = box->exec();
    // A later message may have replaced (deleted) this box meanwhile; the
    // box in m_pMessageBox is then that message's.
    if (own && m_pMessageBox == own) {
        // Deleted here rather than left to the parent, which may be null or may outlive many
        // boxes.
        delete own.data();
        m_pMessageBox.clear();
    }
    return result;
}

int CGuiMessageBox::showMessageBoxGeneric(QWidget* parent, CGuiMessage message, int kind, bool ownIcon)
{
    // Must come before m_pMessageBox is overwritten below, or the earlier box could no longer be
    // reached.
    deleteOpenBox();
    buildDetailedText(message);

    QMessageBox* box = new QMessageBox(parent);
    m_pMessageBox = box;
    box->setWindowModality(Qt::ApplicationModal);
    box->setWindowFlags(m_windowFlags);
    box->setWindowIcon(m_windowIcon);
    box->setDetailedText(m_detailedText);
    box->setText(padText(message.getText()));
    box->setWindowTitle(message.getTitle());

    // Connected before the message's own slot, so with direct connections listeners of this
    // object's finished() run first.
    if (!connect(box, &QMessageBox::finished, this, &CGuiMessageBox::finished))
        reportConnectionFailure(QStringLiteral("showMessageBoxGeneric"), kLineConnectGenericFinished);
    // The receiver may have gone since the message was made; then there is
    // nothing to run.
    if (message.m_pReceiver && message.m_pMember && *message.m_pMember)
        connect(box, SIGNAL(finished(int)), message.m_pReceiver.data(), message.m_pMember);

    if (parent)
        box->move(parent->pos() + QPoint(kParentOffset, kParentOffset));

    QPushButton* ok = box->addButton(QMessageBox::Ok);
    ok->setText(getTranslatedText(QLatin1String(kButtonOkKey)));
    box->setDefaultButton(ok);

    const BoxKind& row = boxKind(kind);
    // Replaces the empty title set above with the default of the kind.
    if (message.getTitle().isEmpty())
        box->setWindowTitle(getTranslatedText(QLatin1String(row.titleKey)));
    if (ownIcon)
        box->setIconPixmap(QPixmap(GUI_PIXMAP_FOLDER + QLatin1String(row.picture)));
    else
        box->setIcon(row.icon);

    return runModal(box);
}

int CGuiMessageBox::showMessageBoxInformation(QWidget*, CGuiMessage message, bool ownIcon)
{
    // Null instead of the argument means that no offset is applied and no window owns the box; the
    // warning and error variants do the same.
    return showMessageBoxGeneric(nullptr, message, kKindInformation, ownIcon);
}

int CGuiMessageBox::showMessageBoxWarning(QWidget*, CGuiMessage message, bool ownIcon)
{
    return showMessageBoxGeneric(nullptr, message, kKindWarning, ownIcon);
}

int CGuiMessageBox::showMessageBoxError(QWidget*, CGuiMessage message, bool ownIcon)
{
    return showMessageBoxGeneric(nullptr, message, kKindError, ownIcon);
}

// Follows the same steps as the generic box, but applies no offset from the parent.
int CGuiMessageBox::showMessageBoxQuestion(QWidget* parent, CGuiMessage message, bool)
{
    deleteOpenBox();
    buildDetailedText(message);

    QMessageBox* box = new QMessageBox(parent);
    m_pMessageBox = box;
    box->setWindowModality(Qt::ApplicationModal);
    box->setIcon(QMessageBox::Question);
    box->setWindowIcon(m_windowIcon);
    box->setWindowFlags(m_windowFlags);
    box->setText(padText(message.getText()));
    box->setDetailedText(m_detailedText);
    // QMessageBox treats Cancel as its escape button, so pressing Escape or closing the window
    // also returns Cancel.
    box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);

    if (!connect(box, &QMessageBox::finished, this, &CGuiMessageBox::finished))
        reportConnectionFailure(QStringLiteral("showMessageBoxQuestion"), kLineConnectQuestionFinished);

    box->setWindowTitle(message.getTitle().isEmpty() ? getTranslatedText(QLatin1String(kQuestionTitleKey))
                                                     : message.getTitle());
    return runModal(box);
}

int CGuiMessageBox::showMessageBoxNonModal(CGuiMessage message)
{
    if (!m_pPreparedBox)
        return 0;
    buildDetailedText(message);
    // Replaces the details of the previous message; an empty text removes them from the box.
    m_pPreparedBox->setDetailedText(m_detailedText);
    m_pPreparedBox->setText(padText(message.getText()));
    QAbstractButton* ok = m_pPreparedBox->button(QMessageBox::Ok);
    m_pPreparedBox->setDefaultButton(QMessageBox::Ok);
    // Set on each call, so the button follows a language change made since the constructor ran.
    if (ok)
        ok->setText(CGuiTextHandler::getInstance()->getText(QLatin1String(kButtonOkKey)));
    m_pPreparedBox->setWindowTitle(message.getTitle().isEmpty()
                                       ? getTranslatedText(QLatin1String(boxKind(kKindError).titleKey))
                                       : message.getTitle());
    // Only the caller goes on without waiting: the box is still application-modal and blocks input
    // to the other windows. A further call while it is visible replaces its content, and an open
    // box in m_pMessageBox is left alone.
    m_pPreparedBox->show();
    return 0;
}
