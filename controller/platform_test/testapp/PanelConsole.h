#ifndef PANEL_CONSOLE_H
#define PANEL_CONSOLE_H

// The test firmware's console on a terminal. The panel's status line
// (CPanel.h) is shown there as one line rewritten in place: a carriage
// return, the text, the rest of the line cleared, and no line feed. Any
// other output of the program first ends that line with a line feed, so
// nothing runs into it and it is never overwritten: the console takes over
// the standard output (and the standard error when that is a terminal too)
// and writes both to their descriptors itself.
//
// Not installed (the output goes to a file or a pipe, or a test of the
// panel), the panel writes whole lines through the standard output.

// On a terminal, takes over the standard output and error as above: true
// when installed. Call once, before any other thread runs and before
// anything is written.
bool PanelConsole_install(void);
// True once installed.
bool PanelConsole_isInstalled(void);
// Rewrites the panel's line with text (no line feed in it) and leaves it
// open. Any thread; nothing when not installed.
void PanelConsole_showLine(const char* text);

#endif
