// The process-wide table from error code to text key.
//
// Each registry of error codes (communication core, GUI) derives from
// CSysErrorCodes and enters its codes in initErrorCodes(). The table is
// filled during start-up, before its readers run, and never emptied.
#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class CSysErrorCodes : public QObject
{
    Q_OBJECT
public:
    explicit CSysErrorCodes(QObject* parent = nullptr);
    ~CSysErrorCodes() override;

    // Enters the codes of the registering class; nothing in the base.
    virtual void initErrorCodes();

    // Enters code -> textKey; a code already present gets the new key.
    // Returns 0 for a new code, -1 when a key was replaced.
    static int addErrorCode(int code, const QString& textKey);

    // The text key of a code, empty when the code has none.
    static QString getErrorKey(int code);

    // A copy of the whole table, ordered by code.
    static QMap<int, QString> getErrorCodes();
};
