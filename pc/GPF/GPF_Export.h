#ifndef GPF_GPF_EXPORT_H
#define GPF_GPF_EXPORT_H

// The functions libgpf.so exports (C linkage, the library's only visible
// symbols). Each call works on a handler of its own and keeps nothing
// afterwards, so calls may run in several threads at once. Results are
// e_GPF_ERROR codes. A record comes from create_paramFile and is destroyed
// by the caller (delete, through its virtual destructor).

#include <cstdint>

#include "GPF/paramFile.h"

#define GPF_EXPORT extern "C" __attribute__((visibility("default")))

// A new empty record owned by the caller.
GPF_EXPORT GPF::paramFile* create_paramFile();
// Reads a binary recipe into record (header assignment): 3 no path or no
// record; 5 incomplete (what was read is copied); other codes leave record
// untouched.
GPF_EXPORT std::int32_t readRcpBinFile(const char* path, GPF::paramFile* record);
// Reads a CSV recipe into record: as readRcpBinFile; a file without lines
// gives 0 and leaves record untouched.
GPF_EXPORT std::int32_t readRcpCsvFile(const char* path, GPF::paramFile* record);
// Reads a CSV parameter file into record when one is given: 3 no path; 6 a
// missing or empty file (record untouched); 5 incomplete (what was read is
// copied).
GPF_EXPORT std::int32_t readParamCsvFile(const char* path, GPF::paramFile* record);
// Writes record as a binary recipe: 3 no path, 1 no record (nothing
// touched), writer codes of paramFileHandler::writeFile.
GPF_EXPORT std::int32_t writeRcpToBin(const char* path, const GPF::paramFile* record);
// Writes record as a CSV recipe: as writeRcpToBin.
GPF_EXPORT std::int32_t writeRcpToCsv(const char* path, const GPF::paramFile* record);
// Reads a binary recipe and, only when that gives 0, writes it as CSV.
GPF_EXPORT std::int32_t convRcpBinToCsv(const char* source, const char* destination);
// Reads a CSV recipe and, only when that gives 0, writes it as binary.
GPF_EXPORT std::int32_t convRcpCsvToBin(const char* source, const char* destination);

#endif
