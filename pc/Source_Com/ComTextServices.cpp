/*
 * Forwards text requests to replaceable functions held in two atomic pointers. Both start at the
 * fallbacks and a null is never stored, so lookups call them without a check.
 */
#include "Source_Com/ComTextServices.h"

#include "Source_Com/CSysErrorCodes.h"

#include <atomic>

namespace {
QString fallbackErrorText(int code) { return QStringLiteral("#!:") + CSysErrorCodes::getErrorKey(code); }

QString fallbackDevMsgText(int code) { return QStringLiteral("Errorcode: ") + QString::number(code, 16); }

std::atomic<QString (*)(int)> g_errorText{&fallbackErrorText};
std::atomic<QString (*)(int)> g_devMsgText{&fallbackDevMsgText};
}

void comSetTextServices(const ComTextServices& services)
{
    // The pointers are swapped one after the other; a concurrent reader may briefly meet a new one
    // beside an old one.
    g_errorText.store(services.errorText ? services.errorText : &fallbackErrorText);
    g_devMsgText.store(services.devMsgText ? services.devMsgText : &fallbackDevMsgText);
}

QString comErrorText(int code) { return g_errorText.load()(code); }

QString comDevMsgText(int code) { return g_devMsgText.load()(code); }
