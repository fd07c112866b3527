// The file dialogs of the file buttons behind a seam: the program asks
// QFileDialog (an open dialog for a file to read, a save dialog for a file
// to write); tests install a chooser that answers at once (an empty name
// stands for a cancelled dialog). GUI thread only.
#pragma once

#include <QString>

#include <functional>

class QWidget;

// `save`: a save dialog (the file is to be written), else an open dialog.
using WidgetFileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& startPath,
                                                const QString& filter, bool save)>;

// The chosen file name, empty when cancelled.
QString widgetChooseFile(QWidget* parent, const QString& caption, const QString& startPath, const QString& filter,
                         bool save);
// Installs `chooser` and returns the one it replaces; an empty one brings
// back the file dialogs.
WidgetFileChooser widgetSetFileChooser(WidgetFileChooser chooser);
