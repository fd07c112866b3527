/*
 * Answers CGuiTextHandler's lookups in tests from a file-wide table that the tests fill and clear
 * through free functions; the table is separate from the instance, so deleteInstance() leaves the
 * texts in place.
 */
#include "fakes/FakeTextHandler.h"

#include "Source_Gui/CGuiTextHandler.h"

#include <QHash>

namespace {
QHash<QString, QString> g_texts;  // GUI thread only
CGuiTextHandler* g_instance = nullptr;
}

void fakeTextHandlerSetText(const QString& key, const QString& text) { g_texts.insert(key, text); }

void fakeTextHandlerClear() { g_texts.clear(); }

CGuiTextHandler::CGuiTextHandler() = default;
CGuiTextHandler::~CGuiTextHandler() = default;

CGuiTextHandler* CGuiTextHandler::getInstance()
{
    if (!g_instance)
        g_instance = new CGuiTextHandler();
    return g_instance;
}

void CGuiTextHandler::deleteInstance()
{
    delete g_instance;
    // Without the null, getInstance() would hand out the deleted object instead of making a new
    // one.
    g_instance = nullptr;
}

QString CGuiTextHandler::getText(const QString& key) const
{
    if (key.startsWith(QLatin1String("##!!")))
        return key.mid(4);
    const auto it = g_texts.constFind(key);
    return it != g_texts.constEnd() ? *it : QStringLiteral("#!:") + key;
}
