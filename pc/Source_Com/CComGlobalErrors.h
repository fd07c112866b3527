// Registry of the communication error codes: enters every named
// E_ComErrorCode value with its name as text key into the table of
// CSysErrorCodes.
#pragma once

#include "Source_Com/CSysErrorCodes.h"
#include "Source_Com/ComErrorCodes.h"

class CComGlobalErrors : public CSysErrorCodes
{
    Q_OBJECT
public:
    // Also registers E_ComErrorCode as the meta type "E_ComErrorCode".
    explicit CComGlobalErrors(QObject* parent = nullptr);
    ~CComGlobalErrors() override;

    // Enters the 145 named codes once per process; later calls do nothing.
    void initErrorCodes() override;
    // The same as initErrorCodes().
    void registerErrorCodes();

    // Number of named codes in the catalogue.
    static int namedCodeCount();
};
