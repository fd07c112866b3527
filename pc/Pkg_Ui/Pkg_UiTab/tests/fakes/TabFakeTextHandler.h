// Stand-in for the text handler: a catalogue that tests fill, with the real
// one's fallbacks for "##!!" keys, unknown keys and unknown device message
// codes.
#pragma once

#include <QString>

// Enters a catalogue text for a key.
void tabFakeTextHandlerSetText(const QString& key, const QString& text);
// Enters a device message text for a code of the error catalogue.
void tabFakeTextHandlerSetDevMsg(int code, const QString& text);
// Empties the catalogue (texts and device messages).
void tabFakeTextHandlerClear();
