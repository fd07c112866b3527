// Reports of the configuration tabs to the message handler (no parent,
// empty extra text, message kind 3, shown): a failed connection, and a
// read or write of "state.ini" that did not succeed.
#pragma once

#include <QString>

void reportTabFailure(const QString& source, const QString& function, int line, int code);
// Nothing for TOOL_ERROR_SETTINGS_NONE; else reports the settings result.
void reportSettingsFailure(const QString& source, const QString& function, int line, int result);
