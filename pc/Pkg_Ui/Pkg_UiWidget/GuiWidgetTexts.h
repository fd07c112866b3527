// Texts the parameter widgets show in place of a value.
#pragma once

#include <QString>
#include <QStringList>

// A value that is not valid, or no value to show.
inline const QString kGuiInvalidValueText = QStringLiteral("#####");
// The text output's value that arrived not valid.
inline const QString kGuiInvalidTextValueText = QStringLiteral("####");

// A catalogue text with %1, %2, ... replaced by `args` in turn; a text
// without them (the text handler's fallback for a missing key) stays as it
// is, without the warning QString::arg gives.
inline QString guiWidgetFill(QString text, const QStringList& args)
{
    for (int i = args.size(); i >= 1; --i)
        text.replace(QLatin1Char('%') + QString::number(i), args.at(i - 1));
    return text;
}
