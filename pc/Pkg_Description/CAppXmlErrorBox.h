// CAppXmlErrorBox: the modal "XML Error" warning box with which the
// description-file readers report a malformed file before they raise their
// exception. The box is shown through a replaceable presenter, so that a
// test (or a program without windows) answers it instead of a person; the
// default presenter runs a real QMessageBox (no parent, one OK button) and
// returns when it is closed. GUI thread only.
#pragma once

#include <QString>

#include <functional>

class CAppXmlErrorBox
{
public:
    // Receives the box's title and text and returns once it is answered.
    using Presenter = std::function<void(const QString& title, const QString& text)>;

    // The title every such box carries.
    static QString title();
    // "Error at <path> line <line>, column <column>:\n<message>."
    static QString text(const QString& path, qint64 line, qint64 column, const QString& message);

    // Shows the box through the installed presenter; returns when closed.
    static void show(const QString& text);

    // Installs `presenter` and returns the one it replaces; an empty one
    // brings back the default QMessageBox.
    static Presenter setPresenter(Presenter presenter);

private:
    CAppXmlErrorBox() = delete;
};
