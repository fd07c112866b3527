#ifndef SIM_GPIO_H
#define SIM_GPIO_H

// Model of the board's sysfs GPIO tree under "/sys/class/gpio": the files
// "export" and "unexport" and, for each line of the board (252, 250, 207),
// the folder "gpio<N>" with its "direction" and "value" files. The folders
// exist from the start, as if every line had been exported before (the
// firmware then unexports and exports a line again at every open); a line
// whose folder is removed cannot be exported (simGpioRemoveLine).
//
// The files are plain files that hold what was written last: the number in
// "export" and "unexport", "in", "low" or "high" in "direction", and the
// level character at the start of "value" (the firmware writes the level at
// the start of the file; the kernel's attribute takes it at any offset).

#include <string>

constexpr const char kSimGpioFolder[] = "/sys/class/gpio";
constexpr int kSimGpioLines[] = {252, 250, 207};

// Creates the tree under the root; files that exist are kept.
void simGpioPrepare(void);
// Puts the tree back to its start: every line folder present with direction
// "in" and value "0", "export" and "unexport" empty (test aid).
void simGpioReset(void);

// The board path of an attribute of a line: "/sys/class/gpio/gpio<N>/<attribute>".
std::string simGpioLinePath(int line, const char* attribute);
// The content of a line's "direction" file; empty when there is none.
std::string simGpioDirection(int line);
// The level at the start of a line's "value" file: 0, 1, or -1 when the file
// is missing or holds no level.
int simGpioLevel(int line);
// Drives an input: writes "0\n" or "1\n" into the line's "value" file.
void simGpioSetLevel(int line, int level);
// The content of "export" and "unexport".
std::string simGpioExportText(void);
std::string simGpioUnexportText(void);
// Removes the line's folder: exporting it no longer makes it appear.
void simGpioRemoveLine(int line);

#endif
