/*
 * Answers text lookups from a table in memory that tests fill and clear through two free
 * functions. One mutex guards both the table and the handler, which is created on first request;
 * deleting the handler leaves the texts in place.
 */
#include "FakeTextHandler.h"

#include "Source_Gui/CGuiTextHandler.h"

#include <QHash>
#include <mutex>

namespace {
std::mutex g_mutex;  // a standard mutex, which the thread checker sees
QHash<QString, QString> g_texts;
CGuiTextHandler* g_instance = nullptr;
}

void fakeTextHandlerSetText(const QString& key, const QString& text)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_texts.insert(key, text);
}

void fakeTextHandlerClear()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_texts.clear();
}

CGuiTextHandler::CGuiTextHandler() = default;
CGuiTextHandler::~CGuiTextHandler() = default;

CGuiTextHandler* CGuiTextHandler::getInstance()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_instance)
        g_instance = new CGuiTextHandler();
    return g_instance;
}

void CGuiTextHandler::deleteInstance()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    delete g_instance;
    g_instance = nullptr;
}

QString CGuiTextHandler::getText(const QString& key) const
{
    // The prefix marks literal text: "##!!Start" gives "Start" without a lookup.
    if (key.startsWith(QLatin1String("##!!")))
        return key.mid(4);
    std::lock_guard<std::mutex> lock(g_mutex);
    const QString text = g_texts.value(key);
    // A missing key and an empty text look alike: for key "A" both give "#!:A".
    return text.isEmpty() ? QStringLiteral("#!:") + key : text;
}

QString CGuiTextHandler::getDevMsgText(int code) const
{
    return QStringLiteral("Errorcode: ") + QString::number(code, 16);
}
