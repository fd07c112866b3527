// Stand-in for the tab base: identifier, user-role word, title, kind,
// access masks, write access and the hooks the main window calls on every
// tab. C_UiTabStatic fixes the kind to 2 and adds the action button's
// signal. Goes when the tab base comes.
#pragma once

#include <QString>
#include <QWidget>

class CAppStorageTab;

class C_UiTab : public QWidget
{
    Q_OBJECT
public:
    // Tab kinds.
    static constexpr int kKindOther = 0;
    static constexpr int kKindGenerated = 1;
    static constexpr int kKindStatic = 2;

    explicit C_UiTab(QWidget* parent = nullptr);
    ~C_UiTab() override;

    void setTabId(int id) { m_tabId = id; }
    int getTabId() const { return m_tabId; }
    void setUserRole(int role) { m_userRole = role; }
    int getUserRole() const { return m_userRole; }
    void setDescription(const QString& text) { m_description = text; }
    QString getDescription() const { return m_description; }
    // Stores the key and sets the title to its translation.
    void setTitleKey(const QString& key);
    QString getTitle() const { return m_title; }
    int getTabKind() const { return m_kind; }
    void setReadAccessFlags(quint16 mask) { m_readAccess = mask; }
    quint16 getReadAccessFlags() const { return m_readAccess; }
    void setWriteAccessFlags(quint16 mask) { m_writeAccess = mask; }
    quint16 getWriteAccessFlags() const { return m_writeAccess; }
    // On a change: withdrawn disables the inputs, granted enables them when
    // the input-enable flag is set.
    void setWriteAccess(bool grant);

    virtual CAppStorageTab* getAppStorageTab() { return m_pStorageTab; }
    virtual void setAppStorageTab(CAppStorageTab* tab) { m_pStorageTab = tab; }
    virtual void activate() {}
    virtual void disableInputWidgets() {}
    virtual void enableInputWidgets() {}
    virtual void setInputsLocked(bool) {}

signals:
    void signalSetCurrentTabIdentifier(int id);

public slots:
    // Translates the title key again.
    virtual void slotRetranslate();

protected:
    int m_kind = kKindOther;
    bool m_inputEnabled = true;

private:
    int m_tabId = 0;
    int m_userRole = 0;
    QString m_description;
    QString m_title;
    QString m_titleKey;
    bool m_writeAccessFlag = true;
    quint16 m_readAccess = 0;
    quint16 m_writeAccess = 0;
    CAppStorageTab* m_pStorageTab = nullptr;
};

class C_UiTabStatic : public C_UiTab
{
    Q_OBJECT
public:
    explicit C_UiTabStatic(QWidget* parent = nullptr);

signals:
    // The tab's action button was used.
    void signalStaticTabButtonAction();
};
