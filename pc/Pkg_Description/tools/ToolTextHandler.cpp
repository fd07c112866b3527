// The text handler of the command-line tools: they load no language
// catalogue, so a key is shown as it stands ("##!!" texts without their
// mark) and a device message by its code.
#include "Source_Gui/CGuiTextHandler.h"

#include <mutex>

namespace {
std::mutex g_mutex; // guards g_instance
CGuiTextHandler* g_instance = nullptr;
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
    return key.startsWith(QLatin1String("##!!")) ? key.mid(4) : key;
}

QString CGuiTextHandler::getDevMsgText(int code) const
{
    return QStringLiteral("Errorcode: ") + QString::number(code, 16);
}
