// Number lists: texts such as "1,3-5" (the integration levels a description
// applies to) turned into the set of numbers they name.
#pragma once

#include <QList>
#include <QString>

// A range names at most this many numbers; a larger one is refused.
constexpr int kNumberListMaxRangeSize = 65536;

// The numbers of `text`, each once, in no defined order. `separator` splits
// the parts (blanks are removed and empty parts dropped when the text holds
// a separator; a text without one is one part as it stands), `rangeMark`
// splits a range "first-last". `*valid` (when given) is cleared by a part
// that is no decimal number, by a malformed range ("5-3", "-5", "1-2-3")
// and by a range of more than kNumberListMaxRangeSize numbers; such a part
// adds nothing. The searches for the marks ignore letter case.
QList<int> parseNumberList(const QString& text, bool* valid, const QString& separator, const QString& rangeMark);
