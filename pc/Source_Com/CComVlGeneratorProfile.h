// The generator profiles of the variable-length protocol, written once as
// data (ComVlProfiles.def and the parameter tables ComVlTable*.def): per
// generator type and integration level the parameter table, the layout of
// the status word and the commands of the pending messages. Constant data;
// usable from any thread.
#pragma once

#include <QMap>
#include <QtGlobal>

constexpr int kVlAnyLevel = -1;

enum E_VlTable { e_vt_none, e_vt_10, e_vt_12, e_vt_13 };

// Flags from status word w and control owner:
//   A (types 10, 11): bit 7 = w7, bit 6 = w7, power = w4, bit 2 = w9;
//   B (type 13, type 12 at levels other than 0): bit 7 = w15,
//     bit 6 = w15 | w3, power = w12, bit 2 = w1;
//   B12Level0 (type 12 at level 0): as B but bit 6 = w15, bit 2 = !w15.
// Control active: owner 1, in every layout.
enum E_VlStatusLayout { e_vl_A, e_vl_B, e_vl_B12Level0 };

struct S_VlTableEntry {
    int command;
    int indexByte;
};

struct S_VlProfile {
    quint32 type;
    int level;
    E_VlTable table;
    E_VlStatusLayout layout;
    quint8 alarmCommand;
    int firstAlarm;
    quint8 warningCommand; // 0: the type reports no warnings
    int firstWarning;
};

// The profile of a type at an integration level; null for a type without
// one (no table, no status, no messages, no power switching).
const S_VlProfile* vlProfileFor(quint32 type, int level);
// Every catalogue row, in order.
const S_VlProfile* vlProfiles(int* count);
// The parameter table: parameter index to command and index byte; empty
// for e_vt_none.
QMap<int, S_VlTableEntry> vlParameterTable(E_VlTable table);
