#ifndef OVERSIZED_UPDATE_ARCHIVES_H
#define OVERSIZED_UPDATE_ARCHIVES_H

// Update archives past the bounds of the updaters (swupdate/UpdateArchive.h),
// written by the tests with libarchive as a stream: the members' zeros go
// through the bzip2 filter block by block, so a member of 256 MiB costs no
// memory and the archive stays a few KiB. Header only; the test program
// links libarchive (through km_swupdate).

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <string>
#include <vector>

struct OversizedArchiveCase {
    const char* what;
    std::size_t members;      // named "m<n>.bin"
    std::uint64_t bytesEach;  // zeros
    const char* reason;       // a part of the refusal's reason
};

// The archives the updaters must refuse whole, for the bound of one member
// (kUpdateArchiveMemberBytesLimit, with a total bound of less than three
// members): one member of 256 MiB, one member a byte past the member
// bound, members within it but past the total bound together, and 100,000
// tiny members.
inline std::vector<OversizedArchiveCase> oversizedArchiveCases(std::uint64_t memberLimit) {
    return {
        {"one member of 256 MiB", 1, 256ull * 1024 * 1024, "too large"},
        {"one member a byte past the bound", 1, memberLimit + 1, "too large"},
        {"members past the total bound together", 3, memberLimit - 1, "together"},
        {"100,000 tiny members", 100000, 1, "too many members"},
    };
}

// Writes the archive of that case at the host path, behind a first member
// "UpdateFileDefinition.xml" with the given text (so that a refusal cannot
// come from a missing definition). True when written.
inline bool writeOversizedArchive(const std::string& path, const OversizedArchiveCase& c,
                                  const std::string& definition) {
    archive* a = archive_write_new();
    archive_write_add_filter_bzip2(a);
    archive_write_set_filter_option(a, "bzip2", "compression-level", "1");
    archive_write_set_format_ustar(a);
    bool ok = archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
    std::vector<char> zeros(1 << 20, 0);
    auto member = [&](const std::string& name, std::uint64_t size, const char* text) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(size));
        ok = ok && archive_write_header(a, entry) == ARCHIVE_OK;
        if (text != nullptr) {
            ok = ok && archive_write_data(a, text, size) == static_cast<la_ssize_t>(size);
        }
        for (std::uint64_t left = text != nullptr ? 0 : size; ok && left > 0;) {
            const std::size_t n = left < zeros.size() ? static_cast<std::size_t>(left) : zeros.size();
            ok = archive_write_data(a, zeros.data(), n) == static_cast<la_ssize_t>(n);
            left -= n;
        }
        archive_entry_free(entry);
    };
    member("UpdateFileDefinition.xml", definition.size(), definition.c_str());
    for (std::size_t i = 0; ok && i < c.members; ++i) {
        member("m" + std::to_string(i) + ".bin", c.bytesEach, nullptr);
    }
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

#endif
