/*
 * Implements CGuiTextHandler on two in-memory tables, one of texts by key and one of device
 * messages by code, which tests fill and clear through the free functions. The tables live outside
 * the instance, so they outlast deleteInstance(). One mutex guards both tables and the instance
 * pointer.
 */
#include "TabFakeTextHandler.h"

#include "Source_App/CAppStorageDevErrors.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QHash>
#include <mutex>

namespace {
std::mutex g_tabTextMutex; // a standard mutex, which the thread checker sees
QHash<QString, QString> g_tabTexts;
QHash<int, QString> g_tabDevMsgs;
CGuiTextHandler* g_tabTextInstance = nullptr;
}

void tabFakeTextHandlerSetText(const QString& key, const QString& text)
{
    std::lock_guard<std::mutex> lock(g_tabTextMutex);
    g_tabTexts.insert(key, text);
}

void tabFakeTextHandlerSetDevMsg(int code, const QString& text)
{
    std::lock_guard<std::mutex> lock(g_tabTextMutex);
    g_tabDevMsgs.insert(code, text);
}

void tabFakeTextHandlerClear()
{
    std::lock_guard<std::mutex> lock(g_tabTextMutex);
    g_tabTexts.clear();
    g_tabDevMsgs.clear();
}

CGuiTextHandler::CGuiTextHandler() = default;
CGuiTextHandler::~CGuiTextHandler() = default;

CGuiTextHandler* CGuiTextHandler::getInstance()
{
    std::lock_guard<std::mutex> lock(g_tabTextMutex);
    if (!g_tabTextInstance)
        g_tabTextInstance = new CGuiTextHandler();
    return g_tabTextInstance;
}

void CGuiTextHandler::deleteInstance()
{
    std::lock_guard<std::mutex> lock(g_tabTextMutex);
    delete g_tabTextInstance;
    g_tabTextInstance = nullptr;
}

QString CGuiTextHandler::getText(const QString& key) const
{
    // A marked key carries its own text: "##!!Start" gives "Start" without a lookup.
    if (key.startsWith(QLatin1String("##!!")))
        return key.mid(4);
    std::lock_guard<std::mutex> lock(g_tabTextMutex);
    const QString text = g_tabTexts.value(key);
    // A key stored with an empty text counts as absent too and comes back marked, as in
    // "#!:LABEL_SAVE".
    return text.isEmpty() ? QStringLiteral("#!:") + key : text;
}

CAppStorageDevMsg CGuiTextHandler::getDevMsg(int code) const
{
    CAppStorageDevMsg message;
    message.setId(code);
    std::lock_guard<std::mutex> lock(g_tabTextMutex);
    const auto it = g_tabDevMsgs.constFind(code);
    // The fallback is unsigned hex: 20501 gives "Errorcode: 5015", -1 gives "Errorcode: ffffffff".
    message.setText(it != g_tabDevMsgs.constEnd() ? it.value()
                                                  : QStringLiteral("Errorcode: ") + QString::number(quint32(code), 16));
    return message;
}

QString CGuiTextHandler::getDevMsgText(int code) const
{
    // Takes no lock itself, as getDevMsg() locks the same non-recursive mutex.
    return getDevMsg(code).getText();
}
