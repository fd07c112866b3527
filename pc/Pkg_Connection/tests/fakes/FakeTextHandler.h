// Stand-in for the text handler until the real one is built: a catalogue
// that tests fill, with the real one's fallbacks for "##!!" keys, unknown
// keys and unknown device message codes.
#pragma once

#include <QString>

// Enters a catalogue text for a key.
void fakeTextHandlerSetText(const QString& key, const QString& text);
// Empties the catalogue (and the count below).
void fakeTextHandlerClear();
// Lookups made outside the application's (the GUI) thread since the last clear.
int fakeTextHandlerLookupsOffTheGuiThread();
