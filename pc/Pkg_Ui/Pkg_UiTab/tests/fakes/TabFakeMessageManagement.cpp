/*
 * Plays the application side for the static message and event tabs: each connect function links a
 * tab's button to a slot here, the answering signal to the tab's show slot, and the tab's save
 * request to a save slot. History and event requests are answered by emitting the stored list from
 * within the slot. Both save slots format their list into savedLines and then share write(), which
 * puts those lines into the file; the counters and the last save stay readable for the test.
 */
#include "TabFakeMessageManagement.h"

#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticEventLog.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticMessageHistory.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticPendingMessages.h"
#include "Source_App/CException.h"

#include <QFile>
#include <QTextStream>

void TabFakeMessageManagement::connectPending(C_UiTabStaticPendingMessages* tab)
{
    connect(tab, &C_UiTabStatic::signalStaticTabButtonAction, this, &TabFakeMessageManagement::slotResetCurrentMessages);
    connect(this, &TabFakeMessageManagement::signalShowMessageList, tab, &CGuiAbstractTabStaticMessage::slotShowMessages);
    // The slot is passed as text through SLOT(), so its signature must match the declaration in
    // the header; a mismatch still compiles and only shows when connecting.
    tab->connectSaveData(this, SLOT(slotSaveMessageListToCsvFile(QFileInfo, CComMessageList*)));
}

void TabFakeMessageManagement::connectHistory(C_UiTabStaticMessageHistory* tab)
{
    connect(tab, &C_UiTabStatic::signalStaticTabButtonAction, this,
            &TabFakeMessageManagement::slotSendRequestMessageHistory);
    connect(this, &TabFakeMessageManagement::signalShowMessageHistory, tab,
            &CGuiAbstractTabStaticMessage::slotShowMessages);
    tab->connectSaveData(this, SLOT(slotSaveMessageListToCsvFile(QFileInfo, CComMessageList*)));
}

void TabFakeMessageManagement::connectEventLog(C_UiTabStaticEventLog* tab)
{
    connect(tab, &C_UiTabStatic::signalStaticTabButtonAction, this, &TabFakeMessageManagement::slotSendRequestEventLog);
    connect(this, &TabFakeMessageManagement::signalShowEventLog, tab, &C_UiTabStaticEventLog::slotShowEvents);
    tab->connectSaveData(this, SLOT(slotSaveEventListToCsvFile(QFileInfo, CComEventList*)));
}

void TabFakeMessageManagement::slotResetCurrentMessages()
{
    // Leaves `pending` alone, so the next poll() shows the same messages unless the test changes
    // the list.
    ++resets;
}

void TabFakeMessageManagement::slotSendRequestMessageHistory()
{
    ++historyRequests;
    // A failing read still counts as a request and still emits, so to the tab it looks the same as
    // an empty history.
    emit signalShowMessageHistory(historyReadFails ? CComMessageList() : history);
}

void TabFakeMessageManagement::slotSendRequestEventLog()
{
    ++eventRequests;
    emit signalShowEventLog(events);
}

void TabFakeMessageManagement::write(const QFileInfo& file)
{
    // Kept before anything can fail, so after a throw or a failed open it names the file that was
    // attempted. The throw comes before the open, which leaves an existing file untouched.
    savedFile = file.filePath();
    if (saveThrows)
        throw CException(QStringLiteral("Pkg_File\\C_File"), QStringLiteral("genericOpen"), __LINE__, 20501,
                         QStringLiteral("Couldn't open _file ") + file.filePath());
    QFile out(file.filePath());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QTextStream stream(&out);
    for (const QString& line : savedLines)
        stream << line << '\n';
}

void TabFakeMessageManagement::slotSaveMessageListToCsvFile(QFileInfo file, CComMessageList* messages)
{
    savedLines.clear();
    for (int i = 0; i < messages->count(); ++i) {
        const CComMessage message = messages->getMessage(unsigned(i));
        // Rows count from 0 here: a first message with id 500 and type 2 becomes "0;500;2;".
        savedLines << QStringLiteral("%1;%2;%3;").arg(i).arg(message.getMessageId()).arg(message.getMessageType());
    }
    write(file);
}

void TabFakeMessageManagement::slotSaveEventListToCsvFile(QFileInfo file, CComEventList* list)
{
    savedLines.clear();
    // Unlike the message rows, events count from 1: a first event with id 7 becomes "1;7;".
    for (int i = 0; i < list->count(); ++i)
        savedLines << QStringLiteral("%1;%2;").arg(i + 1).arg(list->getEvent(i).getEventId());
    write(file);
}

CComMessage tabFakeMessage(int type, int id, quint64 seconds, int module, int info)
{
    CComMessage message;
    message.setMessageType(type);
    message.setMessageId(id);
    message.setTimeStamp(CComTim96{seconds, 0});
    message.setModuleId(module);
    message.setAdditionalInfo(info);
    return message;
}

CComEvent tabFakeEvent(quint32 id, quint64 seconds, quint32 module, quint32 function)
{
    CComEvent event;
    event.setEventId(id);
    event.setTimeStamp(CComTim96{seconds, 0});
    event.setModuleId(module);
    event.setFunctionId(function);
    return event;
}
