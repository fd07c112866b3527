// The error catalogue of one language: per device type, the texts of the
// device's messages (text, effect, reason, solution lines) by message id.
// Device records and software versions are those of the description model
// (CAppStorageVisuDef.h); of a version only the description and its device
// messages are used here, all under integration level 0.
//
// Ownership: the catalogue owns every device record it was given (each is
// freed once however many numbers it stands under, also when it no longer
// stands under any), with their software versions and the versions' device
// messages. Whoever takes a version's device messages from a catalogue
// uses them only while the catalogue lives.
#pragma once

#include "Source_App/CStorageSvnInfo.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class CAppStorageDev;
class CAppStorageSwVersion;

class CAppStorageDevMsg
{
public:
    CAppStorageDevMsg() = default;
    CAppStorageDevMsg(const CAppStorageDevMsg&) = default;
    CAppStorageDevMsg& operator=(const CAppStorageDevMsg&) = default;
    virtual ~CAppStorageDevMsg() = default;

    void setId(int id) { m_id = id; }
    int getId() const { return m_id; }
    void setText(const QString& text) { m_text = text; }
    QString getText() const { return m_text; }
    void setEffect(const QString& effect) { m_effect = effect; }
    QString getEffect() const { return m_effect; }
    void setReason(const QString& reason) { m_reason = reason; }
    QString getReason() const { return m_reason; }
    void setSolutions(const QStringList& solutions) { m_solutions = solutions; }
    QStringList getSolutions() const { return m_solutions; }
    // The line at `index`; empty for an index outside 0 .. count - 1.
    QString getSolution(int index) const { return m_solutions.value(index); }
    int getSolutionCount() const { return m_solutions.size(); }

private:
    int m_id = -1;
    QString m_text;
    QString m_effect;
    QString m_reason;
    QStringList m_solutions;
};

// The messages of one software version by id; owns them.
class CAppStorageDevMsgs
{
public:
    CAppStorageDevMsgs() = default;
    virtual ~CAppStorageDevMsgs();
    CAppStorageDevMsgs(const CAppStorageDevMsgs&) = delete;
    CAppStorageDevMsgs& operator=(const CAppStorageDevMsgs&) = delete;

    // Enters `message` under its id; a message stored there before is freed.
    void insertMessage(CAppStorageDevMsg* message);
    // The message with `id`, or null.
    const CAppStorageDevMsg* findMessage(int id) const { return m_messages.value(id, nullptr); }
    const QMap<int, CAppStorageDevMsg*>& messages() const { return m_messages; }

private:
    QMap<int, CAppStorageDevMsg*> m_messages;
};

class CAppStorageDevErrors
{
public:
    CAppStorageDevErrors() = default;
    // Frees every device record it was given, with its versions and their
    // device messages.
    virtual ~CAppStorageDevErrors();
    CAppStorageDevErrors(const CAppStorageDevErrors&) = delete;
    CAppStorageDevErrors& operator=(const CAppStorageDevErrors&) = delete;

    // Enters `dev` under `id`, replacing the entry there; the catalogue
    // takes the record over.
    void addDev(int id, CAppStorageDev* dev);
    // The record under `id`, or null.
    CAppStorageDev* findDev(int id) const { return m_devices.value(id, nullptr); }
    const QMap<int, CAppStorageDev*>& getDevices() const { return m_devices; }

    CStorageSvnInfo& svnInfo() { return m_svnInfo; }
    const CStorageSvnInfo& svnInfo() const { return m_svnInfo; }
    // Windows language id; -1 until read.
    int getLocale() const { return m_locale; }
    void setLocale(int locale) { m_locale = locale; }
    QString getVersion() const { return m_version; }
    void setVersion(const QString& version) { m_version = version; }

private:
    CStorageSvnInfo m_svnInfo;
    QMap<int, CAppStorageDev*> m_devices;
    QList<CAppStorageDev*> m_owned; // every record given, once
    int m_locale = -1;
    QString m_version;
};

// Frees a software version of an error catalogue with its device messages;
// null does nothing.
void releaseErrorCatalogVersion(CAppStorageSwVersion* version);
