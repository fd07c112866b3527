// Application parameter values and lists: what travels between the GUI and
// the application management. A value remembers the tab and widget that
// asked for it, whether that widget may write it, and a status text that
// collects error notes; a list belongs to one tab and has a kind.
//
// Copy rules (kept on purpose): the copy constructor follows CComParamVal
// (limits sint32 zero) and starts with an empty status text; assignment
// copies every field. A list that stops sharing its entries keeps every
// field of them.
#pragma once

#include "Source_Com/CComParamVal.h"
#include "Source_Com/ComListDetach.h"

class CAppParamVal : public CComParamVal
{
public:
    // id -1, sub-id 1, empty value, error code 0, limits sint32 zero.
    CAppParamVal();
    CAppParamVal(int id, int subId);
    // Definition, value and error code; limits sint32 zero.
    explicit CAppParamVal(const CComParamVal& value);
    // Limits sint32 zero, status text empty; tab id, widget index and
    // writable copied.
    CAppParamVal(const CAppParamVal& other);
    // Every field.
    CAppParamVal& operator=(const CAppParamVal& other);
    ~CAppParamVal() override;

    int getTabId() const { return m_tabId; }
    void setTabId(int tabId) { m_tabId = tabId; }
    int getWidgetIndex() const { return m_widgetIndex; }
    void setWidgetIndex(int widgetIndex) { m_widgetIndex = widgetIndex; }
    bool isWritable() const { return m_writable; }
    void setWritable(bool writable) { m_writable = writable; }
    QString getStatusText() const { return m_statusText; }
    void setStatusText(const QString& text) { m_statusText = text; }
    void appendStatusText(const QString& text) { m_statusText += text; }

private:
    int m_tabId;
    int m_widgetIndex;
    bool m_writable;
    QString m_statusText;
};

Q_DECLARE_METATYPE(CAppParamVal)

COM_LIST_DETACH_KEEPS_ALL_FIELDS(CAppParamVal)

class CAppParamValList
{
public:
    // Kinds of list.
    enum E_ListKind {
        e_values = 0,
        e_lowerLimitsCyclic = 1,
        e_upperLimitsCyclic = 2,
        e_lowerLimitsOnce = 3,
        e_upperLimitsOnce = 4
    };

    // Tab id -1, no entries, kind 0.
    CAppParamValList();
    CAppParamValList(const CAppParamValList& other);
    // Clears, then copies tab id and kind and shares the entries.
    CAppParamValList& operator=(const CAppParamValList& other);
    virtual ~CAppParamValList();

    int getTabId() const { return m_tabId; }
    void setTabId(int tabId) { m_tabId = tabId; }
    int getListKind() const { return m_listKind; }
    void setListKind(int listKind) { m_listKind = listKind; }
    int count() const { return m_paramValues.size(); }

    // Appends a copy (copy constructor).
    void append(const CAppParamVal& value) { m_paramValues.append(value); }
    // The entry for reading (every field as stored); the default value for
    // an index outside the list.
    const CAppParamVal& getParamVal(int index) const;
    // The entry for modification (the list stops sharing first); the index
    // must lie inside the list.
    CAppParamVal& paramValAt(int index);
    // Removes the entry; an index outside the list changes nothing.
    void removeAt(int index);
    // Highest index whose id and sub-id match; -1 when none does.
    int indexOf(int id, int subId) const;
    // Tab id -1, no entries; the kind stays.
    void clear();
    // One CComParamVal per entry (copy constructor: limits sint32 zero).
    CComParamValList toComParamValList() const;
    // Applies a backend answer: kind 0 values, 3 lower limits, 4 upper
    // limits; failed items (or a failed operation) become notes
    // " MaxValueunknown - errCode: <hex>" in the entries' status texts.
    void applyAnswer(const CComParamValList& answer, int kind, int operationResult);
    // "\n*** " and the CComParamVal dump of each entry.
    QString toString() const;

private:
    int m_tabId;
    QList<CAppParamVal> m_paramValues;
    int m_listKind;
};

Q_DECLARE_METATYPE(CAppParamValList)
