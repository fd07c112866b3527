#ifndef UPDATE_FILE_ACCESS_H
#define UPDATE_FILE_ACCESS_H

// Opening a component file for reading through the adapter's file device,
// as both file readers do.

#include <cstdint>

struct CAdapter;

// Opens path read-only through adapter (hardware 4) and takes its size.
// True with *fd and *size set; false when the open or the size fails (the
// file is then closed again).
bool updateOpenFile(CAdapter* adapter, const char* path, std::int32_t* fd, std::int32_t* size);

#endif
