// The text of the fingerprint result report: a header that names the
// device, then one section per parameter set with its failure rows in
// fixed-width columns. Plain functions over texts; any thread.
#pragma once

#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/FingerprintMasterFile.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

struct FingerprintReportSection {
    QString title;
    // One entry per failure row: its five texts (failure, id, description,
    // expected and actual value), as the result table shows them.
    QList<QStringList> rows;
};

// Column widths of the report's five columns.
extern const char FINGERPRINT_REPORT_WIDTHS[];

// The fields left-aligned, each padded with blanks to its width (a longer
// text is not cut); every field 20 wide when the widths do not fit the
// field count.
QString fingerprintReportLine(const QStringList& fields);

// The whole report with LF line ends, ending with one line end: the header
// (written at `now`, naming `identity`), then the sections in ascending
// order of their titles (equal titles keep their order); `columnTitles`
// are the six titles of the result tables, of which the first is left out.
QString fingerprintReportText(const QDateTime& now, const FingerprintIdentity& identity,
                              const QStringList& columnTitles, QList<FingerprintReportSection> sections);
