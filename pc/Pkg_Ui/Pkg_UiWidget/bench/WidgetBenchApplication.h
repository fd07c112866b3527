// The one application object of the widget benchmarks, made on first use
// and kept to the end of the process (Qt's thread storage outlives static
// destructors).
#pragma once

#include <QApplication>

inline QApplication& widgetBenchApplication()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
