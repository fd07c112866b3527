/*
 * Answers text lookups from an in-memory map that tests fill. One mutex guards the map and the
 * instance, which getInstance() creates on first use; the count of lookups from other threads is
 * atomic, so it is raised before the lock is taken.
 */
#include "FakeTextHandler.h"

#include "Source_Gui/CGuiTextHandler.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>
#include <atomic>
#include <mutex>

namespace {
std::mutex g_mutex;  // a standard mutex, which the thread checker sees
QHash<QString, QString> g_texts;
CGuiTextHandler* g_instance = nullptr;
std::atomic<int> g_offThread{0};

void countLookup()
{
    // Without an application object there is no thread to compare with, so nothing is counted.
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        ++g_offThread;
}
}

int fakeTextHandlerLookupsOffTheGuiThread() { return g_offThread.load(); }

void fakeTextHandlerSetText(const QString& key, const QString& text)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_texts.insert(key, text);
}

void fakeTextHandlerClear()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_texts.clear();
    g_offThread = 0;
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
    countLookup();
    // The marker is four characters long: "##!!Stop" gives "Stop" without a look at the map.
    if (key.startsWith(QLatin1String("##!!")))
        return key.mid(4);
    std::lock_guard<std::mutex> lock(g_mutex);
    const QString text = g_texts.value(key);
    // A text stored as empty counts as missing, so key "A" gives "#!:A".
    return text.isEmpty() ? QStringLiteral("#!:") + key : text;
}

QString CGuiTextHandler::getDevMsgText(int code) const
{
    countLookup();
    // Plain base 16: code 255 gives "Errorcode: ff".
    return QStringLiteral("Errorcode: ") + QString::number(code, 16);
}
