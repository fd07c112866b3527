// Registry of the program's own error codes (E_GuiErrorCodes, 20496 to
// 20852): enters each code with its text key into the table of
// CSysErrorCodes.
#pragma once

#include "Source_Com/CSysErrorCodes.h"

enum E_GuiErrorCodes : int {
#define GUI_ERROR(value, name) name = value,
#include "Source_Gui/GuiErrorCodes.def"
#undef GUI_ERROR
};

// A language without both of its catalogue files (no text key).
constexpr int kGuiLanguageFilesMissing = 20759;
// The application management's thread is not running after its start (no
// text key).
constexpr int kGuiThreadNotRunning = 20706;

class CGuiErrorCodes : public CSysErrorCodes
{
    Q_OBJECT
public:
    explicit CGuiErrorCodes(QObject* parent = nullptr);
    ~CGuiErrorCodes() override;

    // Enters the 88 codes; a second call enters the same keys again.
    void initErrorCodes() override;

    // Number of codes in the catalogue.
    static int codeCount();
};
