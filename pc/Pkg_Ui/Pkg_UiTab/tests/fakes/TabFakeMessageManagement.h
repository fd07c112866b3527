// A fake application management for the static message and event tabs,
// in the GUI thread like the real one and wired to the tabs the way the
// main window wires them: it plays a device with pending messages, a
// message history and an event history; the tabs' requests are answered
// inside their emits (the pending list by poll()). Saving writes one line
// per message or event, or throws the CSV writer's CException when told.
#pragma once

#include "Source_Com/CComEvent.h"
#include "Source_Com/CComMessage.h"

#include <QFileInfo>
#include <QObject>

class C_UiTabStaticEventLog;
class C_UiTabStaticMessageHistory;
class C_UiTabStaticPendingMessages;

class TabFakeMessageManagement : public QObject
{
    Q_OBJECT
public:
    void connectPending(C_UiTabStaticPendingMessages* tab);
    void connectHistory(C_UiTabStaticMessageHistory* tab);
    void connectEventLog(C_UiTabStaticEventLog* tab);

    // The device-status poll: the pending list as it stands.
    void poll() { emit signalShowMessageList(pending); }

    CComMessageList pending;
    CComMessageList history;
    CComEventList events;
    // A history read that fails answers with an empty list.
    bool historyReadFails = false;
    bool saveThrows = false;
    int resets = 0;
    int historyRequests = 0;
    int eventRequests = 0;
    // Lines written by the last save, and its file.
    QStringList savedLines;
    QString savedFile;

signals:
    void signalShowMessageList(CComMessageList messages);
    void signalShowMessageHistory(CComMessageList messages);
    void signalShowEventLog(CComEventList events);

public slots:
    void slotResetCurrentMessages();
    void slotSendRequestMessageHistory();
    void slotSendRequestEventLog();
    void slotSaveMessageListToCsvFile(QFileInfo file, CComMessageList* messages);
    void slotSaveEventListToCsvFile(QFileInfo file, CComEventList* events);

private:
    void write(const QFileInfo& file);
};

// A message or an event of the fake device.
CComMessage tabFakeMessage(int type, int id, quint64 seconds, int module = 0, int info = 0);
CComEvent tabFakeEvent(quint32 id, quint64 seconds, quint32 module = 0, quint32 function = 0);
