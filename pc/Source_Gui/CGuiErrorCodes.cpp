/*
 * Expands GuiErrorCodes.def into a constant table of codes and keys and hands each row to
 * addErrorCode of the base class. The enum expands the same list, so a new entry reaches enum,
 * table and codeCount together.
 */
#include "Source_Gui/CGuiErrorCodes.h"

namespace {
struct NamedCode {
    int code;
    const char* key;
};

const NamedCode kCodes[] = {
#define GUI_ERROR(value, name) {value, #name},
#include "Source_Gui/GuiErrorCodes.def"
#undef GUI_ERROR
};
}

CGuiErrorCodes::CGuiErrorCodes(QObject* parent) : CSysErrorCodes(parent) {}

CGuiErrorCodes::~CGuiErrorCodes() = default;

void CGuiErrorCodes::initErrorCodes()
{
    for (const NamedCode& named : kCodes)
        addErrorCode(named.code, QString::fromLatin1(named.key));
}

int CGuiErrorCodes::codeCount() { return int(sizeof(kCodes) / sizeof(kCodes[0])); }
