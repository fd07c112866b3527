// A description model as text: one line per object, indented by level, in
// a stable order (devices by id text, versions by lowest level, tabs by id,
// everything else in file order or by position), every field the reader
// fills. For the checking tool and for comparing a read against a golden
// text.
#pragma once

#include <QString>

class CAppStorageVisuDef;

QString dumpDescriptionModel(const CAppStorageVisuDef& model);
