/*
 * Shows the connection as a grid of labels: pictures of PC, arrow and device on top, a status line
 * below, then the user's role. updateStatus does the drawing from the stored state and status; the
 * setters for notices and missing answers store their value and call it again. The status line has
 * a fixed precedence: a notice hides the no-answer line, which hides the ordinary status text. A
 * disconnected state clears both overrides.
 */
#include "Source_Gui/CGuiApplicationStatus.h"

#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/GuiResources.h"

#include <QPixmap>
#include <QVariant>

namespace {

// A QPixmap does not remember the file it was loaded from, so showPixmap keeps the path in this
// property for shownPixmap to read back.
const char kPixmapProperty[] = "guiPixmapPath";
constexpr int kRowMargin = 2;
constexpr int kEndSpacing = 20;
constexpr int kRoleLabelLeftMargin = 3;

} // namespace

CGuiApplicationStatus::CGuiApplicationStatus(QWidget* parent)
    : QWidget(parent)
{
    guiInitResources();
    initLayout();
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(kNoticeMs);
    // The notice must be emptied before the redraw: updateStatus then falls back to the no-answer
    // line, if one is due, or to the stored status text.
    connect(&m_noticeTimer, &QTimer::timeout, this, [this] {
        m_notice.clear();
        updateStatus(m_state, m_status);
    });
}

CGuiApplicationStatus::~CGuiApplicationStatus() = default;

QString CGuiApplicationStatus::text(const char* key) const
{
    return CGuiTextHandler::getInstance()->getText(QString::fromLatin1(key));
}

void CGuiApplicationStatus::initLayout()
{
    m_pVLayout = new QVBoxLayout();
    m_pVLayout->setObjectName(QStringLiteral("m_pVLayout"));
    m_pVLayout->setContentsMargins(0, 0, 0, 0);
    setLayout(m_pVLayout);
    for (int row = 0; row < kRows; ++row) {
        auto* rowLayout = new QHBoxLayout();
        rowLayout->setObjectName(QStringLiteral("m_pHLayout") + QString::number(row));
        rowLayout->setContentsMargins(kRowMargin, kRowMargin, kRowMargin, kRowMargin);
        rowLayout->setSpacing(0);
        for (int column = 0; column < kColumns; ++column) {
            auto* cell = new QLabel(this);
            // V carries the column and H the row, so row 2, column 0 is m_pLabelV0H2. label()
            // builds the same name to find the cell; change both together.
            cell->setObjectName(QStringLiteral("m_pLabel") + QStringLiteral("V%1H%2").arg(column).arg(row));
            if (row == 0) {
                cell->setMinimumSize(kSymbolSize, kSymbolSize);
                cell->setMaximumSize(kSymbolSize, kSymbolSize);
                cell->setScaledContents(true);
                if (column == 0)
                    cell->setAutoFillBackground(false);
            } else {
                cell->setProperty("QLabelTextWhite", true);
                cell->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
                cell->setText(text("TOOL_EMPTY_STRING"));
            }
            if (row == 0 && column == 0)
                m_pLabelPc = cell;
            else if (row == 0 && column == 1)
                m_pLabelArrow = cell;
            else if (row == 0 && column == 2)
                m_pLabelDevice = cell;
            else if (row == 1 && column == 0)
                m_pLabelStatusText = cell;
            else if (row == 2 && column == 0)
                m_pLabelCaption = cell;
            else if (row == 2 && column == 2) {
                m_pLabelUserRole = cell;
                cell->setAlignment(Qt::AlignLeft);
                cell->setContentsMargins(kRoleLabelLeftMargin, 0, 0, 0);
            }
            rowLayout->addWidget(cell);
        }
        // Adding the row to the outer layout also hands over its ownership; m_rows merely keeps
        // the pointers.
        m_rows.append(rowLayout);
        m_pVLayout->addLayout(rowLayout);
    }
    m_pVLayout->addSpacing(kEndSpacing);
    // Gives the role label the spare width of its row. It relies on the grid having at least three
    // rows and three columns.
    m_rows.at(2)->setStretch(2, 1);
}

QLabel* CGuiApplicationStatus::label(int row, int column) const
{
    // Null when row or column lies outside the grid.
    return findChild<QLabel*>(QStringLiteral("m_pLabelV%1H%2").arg(column).arg(row), Qt::FindDirectChildrenOnly);
}

QString CGuiApplicationStatus::shownPixmap(const QLabel* label)
{
    return label ? label->property(kPixmapProperty).toString() : QString();
}

void CGuiApplicationStatus::showPixmap(QLabel* label, const QString& path)
{
    label->setPixmap(QPixmap(path));
    label->setProperty(kPixmapProperty, path);
}

void CGuiApplicationStatus::updateStatus(CAppStateDescriptor state, CComGeneratorStatus status)
{
    // Stored before any early return, because the notice timer, showNotice and setNoAnswerSince
    // redraw from these copies.
    m_state = state;
    m_status = status;
    showPixmap(m_pLabelPc, GUI_STATUS_PC_TOOL);
    if (state.getStateLayerOne() == kStateLayerOneDisconnected) {
        m_noAnswerSince = QDateTime();
        m_notice.clear();
        // Stopped so that a notice from the ended connection causes no later redraw.
        m_noticeTimer.stop();
        m_pLabelStatusText->setStyleSheet(QString());
        m_pLabelStatusText->setAccessibleDescription(QString());
        showPixmap(m_pLabelArrow, GUI_STATUS_ARROW_DISCONN);
        showPixmap(m_pLabelDevice, GUI_STATUS_DISCONN);
        // Ends the role error, which setUserRole leaves standing, so the next connection starts
        // with the normal style.
        m_userRoleError = false;
        m_pLabelUserRole->setStyleSheet(GUI_ROLE_STYLE_NORMAL);
        m_pLabelUserRole->setText(text("TOOL_EMPTY_STRING"));
        m_pLabelCaption->setText(text("TOOL_EMPTY_STRING"));
        m_pLabelStatusText->setText(text("TOOL_EMPTY_STRING"));
        m_pLabelStatusText->setWordWrap(true);
        m_pLabelStatusText->setAlignment(Qt::AlignLeft);
        return;
    }
    // In the start and reset states (0 and 3) the other labels keep what they showed last.
    if (state.getStateLayerOne() != kStateLayerOneConnected)
        return;
    // The role itself is not stored, so the label's text tells whether there is a role to caption.
    if (m_pLabelUserRole->text() != text("TOOL_EMPTY_STRING"))
        m_pLabelCaption->setText(text("TOOL_UR_CURR_USER"));
    // A notice takes over the status line alone; the pictures are still updated below.
    if (!m_notice.isEmpty()) {
        m_pLabelStatusText->setText(m_notice);
        m_pLabelStatusText->setAccessibleDescription(m_notice);
        m_pLabelStatusText->setStyleSheet(GUI_STATUS_NOTICE_STYLE);
        m_pLabelStatusText->setWordWrap(true);
    }
    // A valid time means the device has stopped answering. The return at the end of this block
    // skips the control pictures, so the last status received cannot show control as active.
    if (m_noAnswerSince.isValid()) {
        const QString line = noAnswerText(m_noAnswerSince);
        if (m_notice.isEmpty()) {
            m_pLabelStatusText->setText(line);
            m_pLabelStatusText->setAccessibleDescription(line);
            m_pLabelStatusText->setStyleSheet(GUI_STATUS_NO_ANSWER_STYLE);
        }
        showPixmap(m_pLabelArrow, GUI_STATUS_ARROW_DISCONN);
        const bool demo = state.getStateLayerTwo() == kStateLayerTwoConnectedDemo;
        showPixmap(m_pLabelDevice, demo ? GUI_STATUS_DEMO_PASSIVE : GUI_STATUS_DEV_PASSIVE);
        return;
    }
    // Undoes the style and description a notice or no-answer line left behind, and brings back the
    // text that setStatusText stored meanwhile.
    if (m_notice.isEmpty()) {
        m_pLabelStatusText->setStyleSheet(QString());
        m_pLabelStatusText->setAccessibleDescription(QString());
        m_pLabelStatusText->setText(m_statusText);
    }
    const bool active = status.isControlActive();
    switch (state.getStateLayerTwo()) {
    case kStateLayerTwoConnectedDemo:
        showPixmap(m_pLabelArrow, active ? GUI_STATUS_ARROW_ACTIVE : GUI_STATUS_ARROW_PASSIVE);
        showPixmap(m_pLabelDevice, active ? GUI_STATUS_DEMO_ACTIVE : GUI_STATUS_DEMO_PASSIVE);
        break;
    case kStateLayerTwoConnectedDevice:
        showPixmap(m_pLabelArrow, active ? GUI_STATUS_ARROW_ACTIVE : GUI_STATUS_ARROW_PASSIVE);
        showPixmap(m_pLabelDevice, active ? GUI_STATUS_DEV_ACTIVE : GUI_STATUS_DEV_PASSIVE);
        break;
    // Other layer-two values leave the arrow and device pictures as they were.
    default:
        break;
    }
}

void CGuiApplicationStatus::setUserRole(E_UserRole role)
{
    const QString name = CGuiTextHandler::getInstance()->getText(guiUserRoleTextKey(role));
    m_pLabelUserRole->setText(name);
    // After a role error the name still changes, but the error style stays until a disconnected
    // state is drawn.
    if (!m_userRoleError)
        m_pLabelUserRole->setStyleSheet(guiUserRoleIsPrivileged(role) ? GUI_ROLE_STYLE_PRIVILEGED : GUI_ROLE_STYLE_NORMAL);
    m_pLabelCaption->setText(name.isEmpty() ? text("TOOL_EMPTY_STRING") : text("TOOL_UR_CURR_USER"));
}

void CGuiApplicationStatus::setUserRoleError()
{
    m_userRoleError = true;
    m_pLabelUserRole->setStyleSheet(GUI_ROLE_STYLE_ERROR);
}

void CGuiApplicationStatus::setStatusText(const QString& statusText)
{
    m_statusText = statusText;
    // While a notice or no-answer line is on show the text is just stored; updateStatus displays
    // it once both are gone.
    if (!m_noAnswerSince.isValid() && m_notice.isEmpty())
        m_pLabelStatusText->setText(statusText);
}

void CGuiApplicationStatus::setNoAnswerSince(const QDateTime& lastAnswer)
{
    // An invalid time passes even when disconnected, since it clears the no-answer condition.
    if (m_state.getStateLayerOne() == kStateLayerOneDisconnected && lastAnswer.isValid())
        return; // nothing is connected that could answer
    m_noAnswerSince = lastAnswer;
    updateStatus(m_state, m_status);
}

QString CGuiApplicationStatus::noAnswerText(const QDateTime& lastAnswer)
{
    // The time fills the text's place marker in 24-hour form: a last answer at five past two in
    // the afternoon reads 14:05:00.
    return CGuiTextHandler::getInstance()
        ->getText(QStringLiteral("TOOL_NO_ANSWER_SINCE"))
        .arg(lastAnswer.toString(QStringLiteral("HH:mm:ss")));
}

void CGuiApplicationStatus::showNotice(const QString& notice)
{
    if (m_state.getStateLayerOne() != kStateLayerOneConnected)
        return; // no generator to tell about
    m_notice = notice;
    // Starting a running timer restarts it, so a notice that replaces another gets the full
    // kNoticeMs.
    m_noticeTimer.start();
    updateStatus(m_state, m_status);
}
