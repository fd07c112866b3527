// The older names of the catalogue fixtures (testsupport/TestTextCatalog.h)
// for the window tests: the texts go to the real text handler.
#pragma once

#include "testsupport/TestTextCatalog.h"

inline void tabFakeTextHandlerSetText(const QString& key, const QString& text)
{
    testTextsSet(key, text);
}

inline void tabFakeTextHandlerSetDevMsg(int code, const QString& text)
{
    testTextsSetDevMsg(code, text);
}

inline void tabFakeTextHandlerClear()
{
    testTextsClear();
}
