#ifndef UIO_INFO_H
#define UIO_INFO_H

// The record of one user-space I/O (UIO) device as read from its sysfs
// folder "/sys/class/uio/uio<N>" (board paths, under the board root), shared
// by the interrupt devices and the Profibus chip device.

constexpr int kUioTextSize = 64;  // text fields: first line, up to 63 characters
constexpr const char kUioClassDir[] = "/sys/class/uio";
constexpr const char kUioDevicePrefix[] = "/dev/uio";

struct UioInfo {
    unsigned long eventCount;  // value of the "event" file
    char name[kUioTextSize];   // first line of the "name" file
    char version[kUioTextSize];
    unsigned long map0Address;  // maps/map0/addr and size (devices with maps)
    unsigned long map0Size;
    int map0Mapped;  // 1 once map 0 is mapped
    unsigned long map1Address;
    unsigned long map1Size;
    int map1Mapped;
    int fd;  // descriptor of "/dev/uio<N>", -1 when closed
};

// Clears the 64-byte buffer and reads the first line (at most 63
// characters, newline removed) of the board file. 0; -1 when the file cannot
// be opened ("lineFromFile: Error: fopen() failed"); -2 when no line can be
// read ("lineFromFile: Error: fgets() failed").
int uioLineFromFile(const char* boardPath, char* buffer);

// Resets the record: zero-filled, fd -1.
void uioInfoClear(UioInfo* info);

#endif
