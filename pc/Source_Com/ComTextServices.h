// Texts that the communication records show but that higher packages own:
// the translated text of a program error code (the message handler) and
// the text of a device message code (the text handler). The application
// core registers its functions at start-up; until then the records use the
// fallbacks below.
#pragma once

#include <QString>

struct ComTextServices {
    // Translated text of an error code of the code-to-key table.
    QString (*errorText)(int code);
    // Text of a device message code from the device's catalogues.
    QString (*devMsgText)(int code);
};

// Replaces the registered functions; a null member restores its fallback.
void comSetTextServices(const ComTextServices& services);

// The error code's text: the registered function, else "#!:" followed by
// the code's text key.
QString comErrorText(int code);
// The device message's text: the registered function, else "Errorcode: "
// followed by the code in lower-case hexadecimal.
QString comDevMsgText(int code);
