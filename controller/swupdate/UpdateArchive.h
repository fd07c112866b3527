#ifndef UPDATE_ARCHIVE_H
#define UPDATE_ARCHIVE_H

// Update archives (bzip2-compressed tar files) read in-process with
// libarchive, loaded when the first archive is handled (ArchiveLibrary.h):
// the member list is checked before anything is unpacked, and unpacking
// goes into a fresh staging folder only. A member with an absolute
// name or a ".." component, and every member that is not a plain file or a
// folder (symbolic and hard links, devices, pipes, sockets), refuses the
// whole archive as damaged. Paths here are host paths (the callers map
// board paths with simBoardPath).

#include <cstdint>
#include <string>
#include <vector>

// The bounds of an update archive, for both firmwares' updaters, well above
// the largest real archive (the controller's program, some 5 MiB, with the
// modules' DSP and logic images): the bytes of one member, of all members
// together, and the number of members. The member list is checked against
// them before anything is written (the sizes the headers give), and every
// byte is counted again while it is written; past a bound the archive is
// refused as too large and whatever was written goes.
constexpr std::uint64_t kUpdateArchiveMemberBytesLimit = 64ull * 1024 * 1024;
constexpr std::uint64_t kUpdateArchiveTotalBytesLimit = 128ull * 1024 * 1024;
constexpr std::size_t kUpdateArchiveMemberCountLimit = 4096;

enum UpdateArchiveResult : int {
    eArchiveOk = 0,
    eArchiveUnreadable = -1,   // missing, not a bzip2-compressed tar file, or cut short (or no
                               // archive library to read it)
    eArchiveDamaged = -2,      // a member that must not be unpacked
    eArchiveWriteFailed = -3,  // the staging folder could not be written
    eArchiveTooLarge = -4      // past one of the bounds above
};

// The names of the archive's members in archive order, checked member by
// member and against the bounds (the header sizes). eArchiveOk, or the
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
