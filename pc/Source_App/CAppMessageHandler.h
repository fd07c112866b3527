// CMessageHandler: the one place where program errors become visible.
//
// Every CException ends in handleException, which drops codes that are no
// failure, muted codes (5, 260) and repeats of a code within the same or
// the next second, and sends every other one as a CGuiMessage (translated
// title, the code's text, the exception's report as details) through
// signalShowGuiMessage; the message is built (its texts looked up) and sent
// in the handler's thread, the GUI thread, from whichever thread the report
// came. A report dropped as a repeat goes to the debug output instead (one
// line with its details).
#pragma once

#include "Source_App/CException.h"
#include "Source_Gui/CGuiMessage.h"

#include <QList>
#include <QMap>
#include <QObject>

#include <mutex>

class CMessageHandler : public QObject
{
    Q_OBJECT
public:
    // The singleton, created on first use: registers the error codes of the
    // GUI and the communication layer and creates the data folder
    // (<home>/AppData/Local/Pulsaro_Vuvud). A folder that cannot be created
    // is reported (code 20509) once the event loop runs.
    static CMessageHandler* getInstance();
    // Deletes the singleton; the next getInstance creates a new one.
    static void deleteInstance();

    // receiver/slot ("1close()") are passed on in the message; bit 0 of
    // kind asks for the message to be shown; translatedTitle selects the
    // catalogue text of "TOOL_COMMON_ERROR" over the literal "Error".
    void handleException(const CException& exception, QObject* receiver = nullptr, const char* slot = "",
                         int kind = 3, bool translatedTitle = true);

    // The translated text of an error code's key; a code without key gives
    // the text handler's text for the empty key followed by the number.
    static QString getErrorText(int code);

    // Source of the current time in whole seconds since 1970 UTC (the
    // system clock when null); tests set their own.
    using SecondsSource = qint64 (*)();
    static void setSecondsSource(SecondsSource source);

signals:
    void signalShowGuiMessage(CGuiMessage message);

private:
    CMessageHandler();
    ~CMessageHandler() override;
    static qint64 nowSeconds();
    // Builds the message of a report and sends it; in the handler's thread.
    void showMessage(const CException& exception, QObject* receiver, const char* slot, bool translatedTitle);

    QList<int> m_mutedCodes;
    QMap<int, qint64> m_lastShown;
    std::mutex m_mutex; // guards m_mutedCodes and m_lastShown (a standard mutex: the thread checker sees it)
};
