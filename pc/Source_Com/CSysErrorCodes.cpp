/*
 * Keeps one table for all registries behind static functions; adding a known code replaces its
 * key.
 */
#include "Source_Com/CSysErrorCodes.h"

namespace {
// Built on first use, so codes can be added even during static initialisation. Access to the map
// takes no lock.
QMap<int, QString>& errorTable()
{
    static QMap<int, QString> table;
    return table;
}
}

CSysErrorCodes::CSysErrorCodes(QObject* parent) : QObject(parent) {}

CSysErrorCodes::~CSysErrorCodes() = default;

void CSysErrorCodes::initErrorCodes() {}

int CSysErrorCodes::addErrorCode(int code, const QString& textKey)
{
    QMap<int, QString>& table = errorTable();
    auto it = table.find(code);
    if (it != table.end()) {
        it.value() = textKey;
        return -1;
    }
    table.insert(code, textKey);
    return 0;
}

QString CSysErrorCodes::getErrorKey(int code) { return errorTable().value(code); }

QMap<int, QString> CSysErrorCodes::getErrorCodes() { return errorTable(); }
