// The description model of a visualisation definition, from the root down to
// the widget: devices by device-type id text, their software versions by
// integration level, the versions' tabs by id, the tabs' widgets and the
// versions' status indicators. Plain data classes; the parameter level is in
// CAppStorageParameter.h.
//
// Ownership: a device deletes its software versions (each once, however many
// levels it stands under), a tab its widgets and a widget its parameter.
// Conditions and variables die with their last holder, a fingerprint's block
// with its last handle. Nothing else is owned by its holder: the root keeps
// its devices (one device may stand under several ids), a version keeps its
// tabs, status indicator and device messages, a tab its universal entries and
// own parameters, a widget its text slot, a status indicator its parameter,
// and a replaced map entry is not deleted. releaseDescriptionModel frees a
// whole model. None of these classes is copied.
#pragma once

#include "Source_App/AppWidgetType.h"
#include "Source_App/CAppSmartStorageFingerprint.h"
#include "Source_App/CAppStorageCondition.h"
#include "Source_App/CAppStorageParameter.h"
#include "Source_App/CAppStorageVariable.h"
#include "Source_App/CStorageSvnInfo.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class CAppStorageDevMsgs; // the device messages of the error catalogue

// A device-type id that stands for "not entered"; addDev skips it.
constexpr int DEVICE_ID_NOT_ENTERED = 999;
// Column span of a widget whose description gives no usable span.
constexpr int WIDGET_COL_SPAN_NOT_GIVEN = 127;
constexpr int WIDGET_COL_SPAN_MAX = 3;

class CAppStorageUniversalInfo
{
public:
    CAppStorageUniversalInfo() = default;
    virtual ~CAppStorageUniversalInfo() = default;
    CAppStorageUniversalInfo(const CAppStorageUniversalInfo&) = delete;
    CAppStorageUniversalInfo& operator=(const CAppStorageUniversalInfo&) = delete;

    QString getName() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    QString getDescription() const { return m_description; }
    void setDescription(const QString& description) { m_description = description; }
    QString getValue() const { return m_value; }
    void setValue(const QString& value) { m_value = value; }

private:
    QString m_name;
    QString m_description;
    QString m_value;
};

class CAppStorageStatusInd
{
public:
    CAppStorageStatusInd() = default;
    virtual ~CAppStorageStatusInd() = default;
    CAppStorageStatusInd(const CAppStorageStatusInd&) = delete;
    CAppStorageStatusInd& operator=(const CAppStorageStatusInd&) = delete;

    void setDescription(const QString& description) { m_description = description; }
    // Not owned.
    void setParameter(CAppStorageParameter* parameter) { m_pParameter = parameter; }
    QString getDescription() const { return m_description; }
    CAppStorageParameter* getParameter() const { return m_pParameter; }

private:
    QString m_description;
    CAppStorageParameter* m_pParameter = nullptr;
};

class CAppStorageWidget
{
public:
    // Kind e_wt_None, keyword and description "-1", column span 1.
    CAppStorageWidget() = default;
    // Deletes the widget's parameter.
    virtual ~CAppStorageWidget();
    CAppStorageWidget(const CAppStorageWidget&) = delete;
    CAppStorageWidget& operator=(const CAppStorageWidget&) = delete;

    // Stores the keyword lower-cased; its kind, or e_wt_None for a keyword
    // that names none.
    void setKeyword(const QString& text);
    void setDescription(const QString& description) { m_description = description; }
    // Not owned.
    void setTextSlot(CAppStorageTextSlot* textSlot) { m_pTextSlot = textSlot; }
    // The widget takes the parameter over (a parameter set before is deleted).
    void setParameter(CAppStorageParameter* parameter);
    // 127 for a span <= 0, 3 for a span above 3, otherwise the span.
    void setPrefColSpan(int span);
    void addCondition(const CAppStorageConditionPtr& condition) { m_conditions.append(condition); }
    void addVariable(const CAppStorageVariablePtr& variable) { m_variables.append(variable); }

    E_WidgetType_t getType() const { return m_type; }
    QString getKeyword() const { return m_keyword; }
    QString getDescription() const { return m_description; }
    CAppStorageTextSlot* getTextSlot() const { return m_pTextSlot; }
    CAppStorageParameter* getParameter() const { return m_pParameter; }
    int getPrefColSpan() const { return m_prefColSpan; }
    const QList<CAppStorageConditionPtr>& getConditions() const { return m_conditions; }
    const QList<CAppStorageVariablePtr>& getVariables() const { return m_variables; }

    // The 33 keywords of a description with the kinds they select.
    static const QMap<QString, int>& keywordMap();

private:
    E_WidgetType_t m_type = AppWidgetType::e_wt_None;
    QString m_keyword = QStringLiteral("-1");
    QString m_description = QStringLiteral("-1");
    int m_prefColSpan = 1;
    CAppStorageTextSlot* m_pTextSlot = nullptr;
    CAppStorageParameter* m_pParameter = nullptr;
    QList<CAppStorageConditionPtr> m_conditions;
    QList<CAppStorageVariablePtr> m_variables;
};

class CAppStorageTab
{
public:
    // Id, user role and module number -1, title and description "-1", both
    // access masks 0, time unit not nanoseconds.
    CAppStorageTab() = default;
    // Deletes the tab's widgets.
    virtual ~CAppStorageTab();
    CAppStorageTab(const CAppStorageTab&) = delete;
    CAppStorageTab& operator=(const CAppStorageTab&) = delete;

    void setId(int id) { m_id = id; }
    void setUserRole(int role) { m_userRole = role; }
    void setTitle(const QString& title) { m_title = title; }
    void setDescription(const QString& description) { m_description = description; }
    void setModuleNumber(int number) { m_moduleNumber = number; }
    void setAccessFlagsRead(quint16 flags) { m_accessFlagsRead = flags; }
    void setAccessFlagsWrite(quint16 flags) { m_accessFlagsWrite = flags; }
    // true: the tab's times are in nanoseconds.
    void setTimeUnit(bool nanoseconds) { m_timeUnit = nanoseconds; }

    // Each appends; the tab owns its widgets only.
    void addWidget(CAppStorageWidget* widget) { m_widgets.append(widget); }
    void addUniversalInfo(CAppStorageUniversalInfo* info) { m_universalInfos.append(info); }
    void addParameter(CAppStorageParameter* parameter) { m_parameters.append(parameter); }
    void addCondition(const CAppStorageConditionPtr& condition) { m_conditions.append(condition); }
    void addVariable(const CAppStorageVariablePtr& variable) { m_variables.append(variable); }

    int getId() const { return m_id; }
    int getUserRole() const { return m_userRole; }
    QString getTitle() const { return m_title; }
    QString getDescription() const { return m_description; }
    int getModuleNumber() const { return m_moduleNumber; }
    quint16 getAccessFlagsRead() const { return m_accessFlagsRead; }
    quint16 getAccessFlagsWrite() const { return m_accessFlagsWrite; }
    bool getTimeUnit() const { return m_timeUnit; }
    int getWidgetCount() const { return m_widgets.size(); }
    // The widget at `index` (0 .. getWidgetCount() - 1); an index outside
    // asserts in debug builds and gives null.
    CAppStorageWidget* getWidget(int index) const;
    const QList<CAppStorageUniversalInfo*>& getUniversalInfos() const { return m_universalInfos; }
    const QList<CAppStorageParameter*>& getParameters() const { return m_parameters; }
    const QList<CAppStorageConditionPtr>& getConditions() const { return m_conditions; }
    const QList<CAppStorageVariablePtr>& getVariables() const { return m_variables; }

private:
    int m_id = -1;
    int m_userRole = -1;
    QString m_title = QStringLiteral("-1");
    QString m_description = QStringLiteral("-1");
    int m_moduleNumber = -1;
    quint16 m_accessFlagsRead = 0;
    quint16 m_accessFlagsWrite = 0;
    bool m_timeUnit = false;
    QList<CAppStorageUniversalInfo*> m_universalInfos;
    QList<CAppStorageWidget*> m_widgets;
    QList<CAppStorageParameter*> m_parameters;
    QList<CAppStorageConditionPtr> m_conditions;
    QList<CAppStorageVariablePtr> m_variables;
};

class CAppStorageSwVersion
{
public:
    CAppStorageSwVersion() = default;
    virtual ~CAppStorageSwVersion() = default;
    CAppStorageSwVersion(const CAppStorageSwVersion&) = delete;
    CAppStorageSwVersion& operator=(const CAppStorageSwVersion&) = delete;

    QString getVersion() const { return m_version; }
    void setVersion(const QString& version) { m_version = version; }
    QList<int> getIntegrationLevels() const { return m_integrationLevels; }
    void setIntegrationLevels(const QList<int>& levels) { m_integrationLevels = levels; }
    QString getDescription() const { return m_description; }
    void setDescription(const QString& description) { m_description = description; }
    CAppSmartStorageFingerprint getFingerprint() const { return m_fingerprint; }
    void setFingerprint(const CAppSmartStorageFingerprint& fingerprint) { m_fingerprint = fingerprint; }
    // Not owned.
    CAppStorageStatusInd* getStatusIndicator() const { return m_pStatusIndicator; }
    void setStatusIndicator(CAppStorageStatusInd* indicator) { m_pStatusIndicator = indicator; }
    CAppStorageDevMsgs* getDeviceMessages() const { return m_pDeviceMessages; }
    void setDeviceMessages(CAppStorageDevMsgs* messages) { m_pDeviceMessages = messages; }
    // Tab id to tab (not owned); an entry under an id already present is
    // replaced.
    QMap<int, CAppStorageTab*>& getTabs() { return m_tabs; }
    const QMap<int, CAppStorageTab*>& getTabs() const { return m_tabs; }
    void insertTab(CAppStorageTab* tab) { m_tabs.insert(tab->getId(), tab); }

private:
    QString m_version;
    QList<int> m_integrationLevels;
    QString m_description;
    CAppSmartStorageFingerprint m_fingerprint;
    CAppStorageStatusInd* m_pStatusIndicator = nullptr;
    QMap<int, CAppStorageTab*> m_tabs;
    CAppStorageDevMsgs* m_pDeviceMessages = nullptr;
};

class CAppStorageDev
{
public:
    // Device type -1, name "0", no software version.
    CAppStorageDev() = default;
    // Deletes each of its software versions once.
    virtual ~CAppStorageDev();
    CAppStorageDev(const CAppStorageDev&) = delete;
    CAppStorageDev& operator=(const CAppStorageDev&) = delete;

    QString getName() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    int getDeviceType() const { return m_deviceType; }
    void setDeviceType(int type) { m_deviceType = type; }
    // Integration level to software version.
    const QMap<int, CAppStorageSwVersion*>& getSwVersions() const { return m_swVersions; }

    // Enters the version under `level`, replacing an entry there.
    void insertSwVersion(int level, CAppStorageSwVersion* version);
    // insertSwVersion for each level, in list order.
    void addSwVersion(const QList<int>& levels, CAppStorageSwVersion* version);
    // The version of the lowest level, or null.
    CAppStorageSwVersion* getFirstSwVersion() const;
    // The levels under which `version` stands as ranges ("0-2, 5"); empty
    // for null or a version under no level.
    QString getIntegrationLevelText(CAppStorageSwVersion* version) const;
    // One level text per distinct version, sorted by code units; with
    // `outVersions`, that list is emptied and gets the versions in the order
    // the texts were made (not sorted).
    QStringList getSwVersionTexts(QList<CAppStorageSwVersion*>* outVersions = nullptr) const;

private:
    int m_deviceType = -1;
    QString m_name = QStringLiteral("0");
    QMap<int, CAppStorageSwVersion*> m_swVersions;
};

class CAppStorageVisuDef
{
public:
    CAppStorageVisuDef() = default;
    // Keeps its devices (see releaseDescriptionModel).
    virtual ~CAppStorageVisuDef() = default;
    CAppStorageVisuDef(const CAppStorageVisuDef&) = delete;
    CAppStorageVisuDef& operator=(const CAppStorageVisuDef&) = delete;

    // Enters the device under the id text, replacing an entry with that
    // text; nothing for the id DEVICE_ID_NOT_ENTERED. A text that is no
    // number is entered as it stands.
    void addDev(const QString& idText, CAppStorageDev* dev);
    // The device of the smallest id text (text order: "10" before "5"), or
    // null.
    CAppStorageDev* getFirstDev() const;
    const QMap<QString, CAppStorageDev*>& getDevices() const { return m_devices; }

    CStorageSvnInfo& svnInfo() { return m_svnInfo; }
    const CStorageSvnInfo& svnInfo() const { return m_svnInfo; }
    qint16 getAuthCode() const { return m_authCode; }
    void setAuthCode(qint16 code) { m_authCode = code; }
    // One byte per number of the dotted version, first number highest.
    qint32 getVersion() const { return m_version; }
    void setVersion(qint32 version) { m_version = version; }
    // Whether the file's checksum was checked and found right (set by the
    // reader's checkAuthenticity); the access check evaluates the
    // conditions of a checked description only.
    bool isChecksumVerified() const { return m_checksumVerified; }
    void setChecksumVerified(bool verified) { m_checksumVerified = verified; }

private:
    CStorageSvnInfo m_svnInfo;
    bool m_checksumVerified = false;
    qint16 m_authCode = 0;
    qint32 m_version = 0;
    QMap<QString, CAppStorageDev*> m_devices;
};

// Deletes a whole model and everything reachable from it, each object once:
// the root, its devices with their versions, the versions' tabs with their
// widgets and parameters, status indicators with their parameters,
// universal entries, text slots, value entries and the bits of slots. Device
// messages are left to the error catalogue, and objects no longer in the
// model (replaced map entries) to whoever replaced them. Null does nothing.
void releaseDescriptionModel(CAppStorageVisuDef* root);
