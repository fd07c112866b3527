// The serial ports that the connection settings dialog offers: the device
// nodes of the serial families below a device folder, found by reading the
// folder only. No node is opened, so listing never touches the modem lines
// of attached equipment. The names come from the fixed stems below, never
// from a catalogue text.
//
// Families, in this order, each in ascending number: "ttyS<n>" (on-board
// ports), "ttyUSB<n>" (USB adapters), "ttyACM<n>" (USB modems),
// "pts/<n>" (pseudo-terminals, for simulated peers). An entry is the full
// path of the node (for "/dev": "/dev/ttyUSB0"), the name the serial link
// opens.
#pragma once

#include <QString>
#include <QStringList>

// The device folder of the machine.
constexpr const char kComPortDeviceFolder[] = "/dev";

// The serial ports below `deviceFolder`; empty when the folder cannot be read.
QStringList listComPorts(const QString& deviceFolder);

// The lister that CGuiDialogConnectionSettings::scanComPorts calls; tests
// install their own (null restores listComPorts on kComPortDeviceFolder).
using ComPortLister = QStringList (*)();
void setComPortLister(ComPortLister lister);
QStringList runComPortLister();
