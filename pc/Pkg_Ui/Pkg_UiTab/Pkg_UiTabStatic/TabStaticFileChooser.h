// The save-file dialog of the static tabs behind a seam: the program asks
// QFileDialog::getSaveFileName; tests install a chooser that answers at
// once (an empty name stands for a cancelled dialog). GUI thread only.
#pragma once

#include <QString>

#include <functional>

class QWidget;

using TabStaticSaveFileChooser =
    std::function<QString(QWidget* parent, const QString& caption, const QString& startPath, const QString& filter)>;

// The chosen file name, empty when cancelled.
QString tabStaticChooseSaveFile(QWidget* parent, const QString& caption, const QString& startPath,
                                const QString& filter);
// Installs `chooser` and returns the one it replaces; an empty one brings
// back the file dialog.
TabStaticSaveFileChooser tabStaticSetSaveFileChooser(TabStaticSaveFileChooser chooser);
