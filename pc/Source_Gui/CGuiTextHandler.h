// The text handler: turns text keys into the texts of the selected
// language and device message codes into their catalogue texts. This header
// holds the part that the application core uses; the catalogues and their
// loading come with the text handler itself.
#pragma once

#include <QString>

class CGuiTextHandler
{
public:
    // The process-wide text handler, created on first use.
    static CGuiTextHandler* getInstance();
    // Deletes the text handler; the next getInstance creates a new one.
    static void deleteInstance();

    // A key beginning "##!!" gives the rest of the key; a key found in no
    // catalogue gives "#!:" followed by the key.
    QString getText(const QString& key) const;
    // The catalogue text of a device message code, else "Errorcode: "
    // followed by the code in lower-case hexadecimal.
    QString getDevMsgText(int code) const;

private:
    CGuiTextHandler();
    ~CGuiTextHandler();
};
