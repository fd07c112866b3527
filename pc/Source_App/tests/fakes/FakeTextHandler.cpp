/*
 * Implements CGuiTextHandler's members over an in-memory table, so code under test gets
 * predictable texts without a text file. Tests fill and clear the table through the two free
 * functions; it outlives deleteInstance, because it does not belong to the instance.
 */
#include "FakeTextHandler.h"

#include "Source_Gui/CGuiTextHandler.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {
// Guards both the table and the instance pointer. It is not recursive, so no function may call
// another locking one while holding it.
QMutex g_mutex;
QHash<QString, QString> g_texts;
CGuiTextHandler* g_instance = nullptr;
}

void fakeTextHandlerSetText(const QString& key, const QString& text)
{
    QMutexLocker lock(&g_mutex);
    g_texts.insert(key, text);
}

void fakeTextHandlerClear()
{
    QMutexLocker lock(&g_mutex);
    g_texts.clear();
}

CGuiTextHandler::CGuiTextHandler() = default;
CGuiTextHandler::~CGuiTextHandler() = default;

CGuiTextHandler* CGuiTextHandler::getInstance()
{
    QMutexLocker lock(&g_mutex);
    if (!g_instance)
        g_instance = new CGuiTextHandler();
    return g_instance;
}

void CGuiTextHandler::deleteInstance()
{
    QMutexLocker lock(&g_mutex);
    delete g_instance;
    g_instance = nullptr;
}

QString CGuiTextHandler::getText(const QString& key) const
{
    // Text behind this prefix is already final and is returned without a lookup.
    if (key.startsWith(QLatin1String("##!!")))
        return key.mid(4);
    QMutexLocker lock(&g_mutex);
    const QString text = g_texts.value(key);
    // An empty stored text counts as missing, so the key shows up behind the marker.
    return text.isEmpty() ? QStringLiteral("#!:") + key : text;
}

QString CGuiTextHandler::getDevMsgText(int code) const
{
    // The code is shown in hexadecimal: 26 gives "Errorcode: 1a".
    return QStringLiteral("Errorcode: ") + QString::number(code, 16);
}
