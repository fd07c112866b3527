// The status area of the main window's left frame: three rows of labels
// with the connection as three symbols (PC, arrow, device or demo device),
// one status text line, and the current user role with its caption. Fed by
// the main window; emits nothing and takes no input. While the generator
// does not answer, the link and the status line say so.
#pragma once

#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Gui/CAppStateDescriptor.h"
#include "Source_Gui/GuiUserRoles.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QString>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

// Style sheets of the user-role label.
inline const QString GUI_ROLE_STYLE_NORMAL =
    QStringLiteral("color: rgb(245,245,255); font: bold \"Arial\"; font-size: 11px;");
inline const QString GUI_ROLE_STYLE_PRIVILEGED = QStringLiteral("color: rgb(255,165,00);");
inline const QString GUI_ROLE_STYLE_ERROR = QStringLiteral("background-color: rgb(255,64,64);");

// The connection symbols.
inline const QString GUI_STATUS_PC_TOOL = QStringLiteral(":/resources/pixmaps/status_sym_pc_tool.png");
inline const QString GUI_STATUS_ARROW_DISCONN = QStringLiteral(":/resources/pixmaps/status_sym_arrow_disconn.png");
inline const QString GUI_STATUS_DISCONN = QStringLiteral(":/resources/pixmaps/status_sym_disconn.png");
inline const QString GUI_STATUS_ARROW_ACTIVE = QStringLiteral(":/resources/pixmaps/status_sym_arrow_conn_active.png");
inline const QString GUI_STATUS_ARROW_PASSIVE = QStringLiteral(":/resources/pixmaps/status_sym_arrow_conn_passive.png");
inline const QString GUI_STATUS_DEMO_ACTIVE = QStringLiteral(":/resources/pixmaps/status_sym_demo_conn_active.png");
inline const QString GUI_STATUS_DEMO_PASSIVE = QStringLiteral(":/resources/pixmaps/status_sym_demo_conn_passive.png");
inline const QString GUI_STATUS_DEV_ACTIVE = QStringLiteral(":/resources/pixmaps/status_sym_dev_conn_active.png");
inline const QString GUI_STATUS_DEV_PASSIVE = QStringLiteral(":/resources/pixmaps/status_sym_dev_conn_passive.png");

// The status line while it shows a notice.
inline const QString GUI_STATUS_NOTICE_STYLE =
    QStringLiteral("color: rgb(0,0,0); background-color: rgb(255,200,60); font-weight: bold;");

// The status line while the generator does not answer.
inline const QString GUI_STATUS_NO_ANSWER_STYLE =
    QStringLiteral("color: rgb(255,255,255); background-color: rgb(200,40,40); font-weight: bold;");

class CGuiApplicationStatus : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRows = 3;
    static constexpr int kColumns = 3;
    static constexpr int kSymbolSize = 40;

    explicit CGuiApplicationStatus(QWidget* parent = nullptr);
    ~CGuiApplicationStatus() override;

    // Disconnected (layer one 1): disconnected symbols, role, caption and
    // status line emptied, the role error mark cleared. Connected (2):
    // caption when a role is shown, the stored status text, and for layer
    // two 201 (demo) or 202 (device) the active or passive symbols by the
    // status's control flag. The PC symbol is shown in every case.
    void updateStatus(CAppStateDescriptor state, CComGeneratorStatus status);
    // The role's name; privileged colour for service, factory and developer
    // unless the error mark is set.
    void setUserRole(E_UserRole role);
    // Red role label until the next disconnected state.
    void setUserRoleError();
    // Stores the text and shows it at once; while the generator is silent,
    // once it answers again.
    void setStatusText(const QString& text);
    // A valid time: the generator has not answered since then. The link
    // shows broken, the device passive, and the status line (its text and
    // accessible description) "No answer from the generator since
    // hh:mm:ss" until an invalid time or the disconnected state ends it.
    void setNoAnswerSince(const QDateTime& lastAnswer);
    bool showsNoAnswer() const { return m_noAnswerSince.isValid(); }
    // A passing notice (a command that was not sent): the status line (its
    // text and accessible description) shows it for kNoticeMs, then what it
    // showed before; a newer notice replaces it, the disconnected state ends
    // it.
    void showNotice(const QString& notice);
    QString notice() const { return m_notice; }
    static constexpr int kNoticeMs = 5000;

    // The label of row `row`, column `column` ("m_pLabelV<column>H<row>").
    QLabel* label(int row, int column) const;
    // The resource path of the picture last shown in a symbol label.
    static QString shownPixmap(const QLabel* label);

private:
    // The text of the no-answer line for the time.
    static QString noAnswerText(const QDateTime& lastAnswer);
    void initLayout();
    void showPixmap(QLabel* label, const QString& path);
    QString text(const char* key) const;

    QLabel* m_pLabelPc = nullptr;
    QLabel* m_pLabelArrow = nullptr;
    QLabel* m_pLabelDevice = nullptr;
    QLabel* m_pLabelStatusText = nullptr;
    QLabel* m_pLabelUserRole = nullptr;
    QLabel* m_pLabelCaption = nullptr;
    QString m_statusText;
    QString m_notice;
    QTimer m_noticeTimer;
    QDateTime m_noAnswerSince;
    CAppStateDescriptor m_state;
    CComGeneratorStatus m_status;
    bool m_userRoleError = false;
    QList<QHBoxLayout*> m_rows;
    QVBoxLayout* m_pVLayout = nullptr;
};
