// The text handler for the GUI kit's tests: a key gives the text set for it
// here, else "#!:" followed by the key; "##!!" keys give the rest of the key.
#pragma once

#include <QString>

void fakeTextHandlerSetText(const QString& key, const QString& text);
void fakeTextHandlerClear();
