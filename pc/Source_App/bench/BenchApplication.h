// The application object that the benchmarks of this program need (the
// text handler, the message handler), made once on first use.
#pragma once

#include <QCoreApplication>

inline void benchApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}
