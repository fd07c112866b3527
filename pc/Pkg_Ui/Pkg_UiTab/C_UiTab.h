// C_UiTab: the widget base of every tab page that the main window shows in
// its task pages: the generated tabs (C_UiTabDynamic, kind 1), the static
// tabs (C_UiTabStatic, kind 2) and the tabs derived from it directly (kind
// 0). It carries what the main window handles alike on every tab:
// identifier, title (key and translated text), description, kind, the
// user-role word, the read and write masks (one bit per user role: operator
// 0, service 1, factory 2, developer 4), the write-access flag, the
// input-enable flag and the description record the tab was built from, and
// the hooks the main window calls when the language, the user role, the
// control of the device or the generator's power changes.
//
// Input state: both flags start set. setWriteAccess changes the
// write-access flag; only a tab's own enableInputWidgets and
// disableInputWidgets change the input-enable flag (the base's do nothing).
//
// The tab owns nothing but its texts; the storage tab belongs to the
// description. GUI thread only.
#pragma once

#include <QString>
#include <QWidget>

class CAppStorageTab;

class C_UiTab : public QWidget
{
    Q_OBJECT
public:
    // The kinds of tab.
    enum E_TabKind {
        e_tk_Other = 0,   // derived from C_UiTab directly
        e_tk_Dynamic = 1, // C_UiTabDynamic
        e_tk_Static = 2   // C_UiTabStatic
    };

    // Identifier, role word and masks 0, texts empty (title key null), kind
    // 0, both flags set, no storage tab; takes no focus.
    explicit C_UiTab(QWidget* parent = nullptr);
    ~C_UiTab() override;

    // The description record the tab was built from (not owned), or null.
    virtual CAppStorageTab* getAppStorageTab() const;
    virtual void setAppStorageTab(CAppStorageTab* storageTab);
    // Nothing in the base.
    virtual void activate();
    virtual void disableInputWidgets();
    virtual void enableInputWidgets();
    virtual void setInputsLocked(bool locked);
    // A hidden tab switches its updates off until it is shown again (its
    // widgets take none while nobody sees them); a shown tab is left alone.
    void holdUpdatesWhileHidden();

    void setTabId(int tabId) { m_tabId = tabId; }
    int getTabId() const { return m_tabId; }
    void setUserRole(int userRole) { m_userRole = userRole; }
    int getUserRole() const { return m_userRole; }
    void setDescription(const QString& description) { m_description = description; }
    QString getDescription() const { return m_description; }
    // Stores the key and sets the title to its translation.
    void setTitleKey(const QString& key);
    QString getTitleKey() const { return m_titleKey; }
    // The translated title, the tab's caption in its tab widget.
    QString getTitle() const { return m_title; }
    int getTabKind() const { return m_tabKind; }
    void setReadAccessFlags(quint16 flags) { m_readAccessFlags = flags; }
    quint16 getReadAccessFlags() const { return m_readAccessFlags; }
    void setWriteAccessFlags(quint16 flags) { m_writeAccessFlags = flags; }
    quint16 getWriteAccessFlags() const { return m_writeAccessFlags; }
    // Nothing when `grant` is the flag held; otherwise the flag takes it;
    // withdrawing runs disableInputWidgets, granting runs
    // enableInputWidgets only while the input-enable flag is set.
    void setWriteAccess(bool grant);
    bool hasWriteAccess() const { return m_writeAccess; }
    bool isInputEnabled() const { return m_inputEnabled; }

public slots:
    // Sets the title again to the translation of the title key.
    virtual void slotRetranslate();

protected:
    void setTabKind(int kind) { m_tabKind = kind; }
    void setInputEnabled(bool enabled) { m_inputEnabled = enabled; }
    // A tab takes no updates while it is hidden (holdUpdatesWhileHidden on
    // every hide not made by the window system) and takes them again when
    // it is shown, whatever its own show and hide handlers do.
    bool event(QEvent* event) override;
    // Passed on to QWidget.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_tabId = 0;
    int m_userRole = 0;
    QString m_description;
    QString m_title;
    QString m_titleKey;
    int m_tabKind = e_tk_Other;
    bool m_inputEnabled = true;
    bool m_writeAccess = true;
    quint16 m_readAccessFlags = 0;
    quint16 m_writeAccessFlags = 0;
    CAppStorageTab* m_pAppStorageTab = nullptr;
};
