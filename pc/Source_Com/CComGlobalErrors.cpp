/*
 * Turns the list of communication error codes into an array and enters it into the CSysErrorCodes
 * table on request.
 */
#include "Source_Com/CComGlobalErrors.h"

#include <atomic>

namespace {
struct NamedCode {
    int code;
    const char* key;
};

// Each COM_ERROR entry becomes its number and its name as text, so a new entry is registered and
// counted without a change here.
const NamedCode kNamedCodes[] = {
#define COM_ERROR(value, name) {value, #name},
#include "Source_Com/ComErrorCodes.def"
#undef COM_ERROR
};

std::atomic<bool> g_registered{false};
}

CComGlobalErrors::CComGlobalErrors(QObject* parent) : CSysErrorCodes(parent)
{
    qRegisterMetaType<E_ComErrorCode>("E_ComErrorCode");
}

CComGlobalErrors::~CComGlobalErrors() = default;

void CComGlobalErrors::initErrorCodes()
{
    if (g_registered.load())
        return;
    for (const NamedCode& named : kNamedCodes)
        addErrorCode(named.code, QString::fromLatin1(named.key));
    g_registered.store(true);
}

void CComGlobalErrors::registerErrorCodes() { initErrorCodes(); }

int CComGlobalErrors::namedCodeCount() { return int(sizeof(kNamedCodes) / sizeof(kNamedCodes[0])); }
