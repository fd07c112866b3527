/*
 * Builds the text of the XML error warning and hands it to one process-wide presenter function,
 * which setPresenter swaps.
 */
#include "Pkg_Description/CAppXmlErrorBox.h"

#include <QMessageBox>

namespace {
void showMessageBox(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
    box.exec();
}

CAppXmlErrorBox::Presenter& presenter()
{
    static CAppXmlErrorBox::Presenter installed = showMessageBox;
    return installed;
}
}

QString CAppXmlErrorBox::title() { return QStringLiteral("XML Error"); }

QString CAppXmlErrorBox::text(const QString& path, qint64 line, qint64 column, const QString& message)
{
    // A single arg() call fills all four places in one pass, so a "%1" inside the path or message
    // stays literal.
    return QStringLiteral("Error at %1 line %2, column %3:\n%4.")
        .arg(path, QString::number(line), QString::number(column), message);
}

void CAppXmlErrorBox::show(const QString& text) { presenter()(title(), text); }

CAppXmlErrorBox::Presenter CAppXmlErrorBox::setPresenter(Presenter replacement)
{
    // Copied out first, because the assignment below overwrites the shared static.
    Presenter previous = presenter();
    presenter() = replacement ? std::move(replacement) : Presenter(showMessageBox);
    return previous;
}
