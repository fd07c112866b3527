#ifndef UPDATE_ARCHIVE_H
#define UPDATE_ARCHIVE_H

// Update archives (bzip2-compressed tar files) read in-process with
// libarchive: the member list is checked before anything is unpacked, and
// unpacking goes into a fresh staging folder only. A member with an absolute
// name or a ".." component, and every member that is not a plain file or a
// folder (symbolic and hard links, devices, pipes, sockets), refuses the
// whole archive as damaged. Paths here are host paths (the callers map
// board paths with simBoardPath).

#include <string>
#include <vector>

enum UpdateArchiveResult : int {
    eArchiveOk = 0,
    eArchiveUnreadable = -1,  // missing, not a bzip2-compressed tar file, or cut short
    eArchiveDamaged = -2,     // a member that must not be unpacked
    eArchiveWriteFailed = -3  // the staging folder could not be written
};

// The names of the archive's members in archive order. eArchiveOk, or the
// failure with *why naming it.
int updateArchiveList(const std::string& archive, std::vector<std::string>* names, std::string* why);

// Checks the whole member list, then unpacks the archive into staging,
// which is removed and made anew first. Files get mode 0644 (0755 where
// any execute bit was set), folders 0755. On a failure staging is removed
// again. eArchiveOk or the failure with *why.
int updateArchiveExtract(const std::string& archive, const std::string& staging, std::string* why);

// Moves every file of staging to the same place below target (folders made
// as needed), each by one rename that replaces the file there, then
// removes staging. 0, or -1 with *why (files moved so far stay moved).
int updateMoveInto(const std::string& staging, const std::string& target, std::string* why);

#endif
