// Texts the parameter widgets show in place of a value.
#pragma once

#include <QString>

// A value that is not valid, or no value to show.
inline const QString kGuiInvalidValueText = QStringLiteral("#####");
// The text output's value that arrived not valid.
inline const QString kGuiInvalidTextValueText = QStringLiteral("####");
