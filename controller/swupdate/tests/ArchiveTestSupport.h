/*
 * Turns a list of members into a real compressed tar file, so that tests can feed the install both
 * good archives and ones it has to refuse. The kind of each member decides which header fields are
 * set and whether data follows. Paths are host paths, so callers map board paths first.
 */
#ifndef ARCHIVE_TEST_SUPPORT_H
#define ARCHIVE_TEST_SUPPORT_H

// Update archives written by the tests with libarchive: plain files,
// folders, and the members an archive must not carry.

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>
#include <vector>

enum MemberKind { kFile, kFolder, kSymlink, kHardlink, kDevice };

struct Member {
    std::string name;
    MemberKind kind;
    // Unused for folders and devices.
    std::string content;  // data of a file, target of a link
};

// Writes a bzip2-compressed tar archive (gzip when asked) at the host path.
inline void writeArchive(const std::string& path, const std::vector<Member>& members, bool gzip = false) {
    archive* a = archive_write_new();
    if (gzip) {
        archive_write_add_filter_gzip(a);
    } else {
        archive_write_add_filter_bzip2(a);
    }
    archive_write_set_format_pax_restricted(a);
    // A failed assertion returns from this function only, which must be void for that; the calling
    // test goes on.
    ASSERT_EQ(ARCHIVE_OK, archive_write_open_filename(a, path.c_str()));
    for (const Member& m : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, m.name.c_str());
        archive_entry_set_perm(entry, 0644);
        switch (m.kind) {
            case kFile:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_size(entry, static_cast<la_int64_t>(m.content.size()));
                break;
            case kFolder:
                archive_entry_set_filetype(entry, AE_IFDIR);
                archive_entry_set_perm(entry, 0755);
                break;
            case kSymlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, m.content.c_str());
                break;
            case kHardlink:
                // In tar a hard link is a regular entry that names an earlier member and carries
                // no data of its own.
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_hardlink(entry, m.content.c_str());
                break;
            case kDevice:
                archive_entry_set_filetype(entry, AE_IFCHR);
                archive_entry_set_rdev(entry, makedev(1, 3));
                break;
        }
        archive_write_header(a, entry);
        // Data may follow only where the header announced a size, which is the case for files
        // alone.
        if (m.kind == kFile) {
            archive_write_data(a, m.content.data(), m.content.size());
        }
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

#endif
