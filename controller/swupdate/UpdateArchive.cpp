/*
 * Reads update archives through the loaded archive library, unpacks them into a staging folder and
 * moves the result into place. One walk over the members serves both listing and unpacking: it
 * checks a member's name and type, then its declared size, and only then hands it to the caller's
 * step. Unpacking walks the archive twice, first to check the whole list and then to write, so a
 * bad last member is found while the disk is still untouched. Failures come back as a result code
 * with a readable reason in *why. Moving into the target is a separate step for the caller, to be
 * run once unpacking has succeeded.
 */
#include "swupdate/UpdateArchive.h"

#include "swupdate/ArchiveLibrary.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;

// Serves both as the library's block size when opening and as the buffer size for member data.
constexpr std::size_t kReadBlock = 64 * 1024;
constexpr mode_t kAnyExecute = S_IXUSR | S_IXGRP | S_IXOTH;

// The library's functions are reached through a pointer, so the closer has to carry it. unique_ptr
// calls the closer only for a non-null archive, so the null results of openArchive never get to
// readFree.
struct ArchiveCloser {
    const ArchiveLibrary* lib;
    void operator()(archive* a) const { lib->readFree(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

// The library's message for the last failure on a, or otherwise.
std::string errorText(const ArchiveLibrary& lib, archive* a, const char* otherwise) {
    const char* text = lib.errorString(a);
    return text != nullptr ? text : otherwise;
}

// Only bzip2 and tar are enabled on the reader, so a zip file or a gzip-compressed tar is not
// recognised. A null result means that *why has been set.
ArchivePtr openArchive(const ArchiveLibrary& lib, const std::string& path, std::string* why) {
    ArchivePtr a(lib.readNew(), ArchiveCloser{&lib});
    if (!a) {
        *why = "no memory for the archive reader";
        return ArchivePtr(nullptr, ArchiveCloser{&lib});
    }
    lib.supportFilterBzip2(a.get());
    lib.supportFormatTar(a.get());
    // The message belongs to the reader, so it is copied into *why before the return frees that
    // reader.
    if (lib.openFilename(a.get(), path.c_str(), kReadBlock) != ARCHIVE_OK) {
        *why = path + ": " + errorText(lib, a.get(), "unreadable");
        return ArchivePtr(nullptr, ArchiveCloser{&lib});
    }
    return a;
}

// Why a member must not be unpacked; empty when it may.
std::string refusal(const ArchiveLibrary& lib, archive_entry* entry) {
    const char* raw = lib.entryPathname(entry);
    // A std::string must not be built from a null pointer, so a missing name becomes an empty one
    // and is refused just below.
    const std::string name = raw != nullptr ? raw : "";
    if (name.empty()) {
        return "a member without a name";
    }
    if (name[0] == '/') {
        return "absolute member name " + name;
    }
    // The comparison goes by whole path components: "bin/../x" is refused, while "a..b" is an
    // ordinary name and passes.
    for (const auto& part : fs::path(name)) {
        if (part == "..") {
            return "member name with '..': " + name;
        }
    }
    // A hard link can show up with the type of a plain file, so the type test below would not be
    // enough to catch it.
    if (lib.entryHardlink(entry) != nullptr || lib.entrySymlink(entry) != nullptr) {
        return "link member " + name;
    }
    const mode_t type = lib.entryFiletype(entry);
    if (type != AE_IFREG && type != AE_IFDIR) {
        return "member " + name + " is neither a file nor a folder";
    }
    return "";
}

// The division drops any remainder; the bounds printed here are whole MiB, so 64 * 1024 * 1024
// gives "64 MiB".
std::string mib(std::uint64_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

// The bytes of an archive counted against the bounds.
struct ArchiveBudget {
    std::size_t members = 0;
    std::uint64_t total = 0;

    // Why one more member, of the size its header gives, is past a bound;
    // empty when it is not.
    std::string admit(const ArchiveLibrary& lib, archive_entry* entry) {
        // Needs a member that refusal has accepted, because the name is used here without a null
        // check.
        const std::string name = lib.entryPathname(entry);
        // Counts before comparing: with a limit of 4096 the 4096th member still passes and the
        // 4097th is refused.
        if (++members > kUpdateArchiveMemberCountLimit) {
            return "too many members: more than " + std::to_string(kUpdateArchiveMemberCountLimit);
        }
        // A member with no declared size, or a negative one, counts as 0 here; writeMember counts
        // the bytes that really come out.
        const la_int64_t declared = lib.entrySizeIsSet(entry) != 0 ? lib.entrySize(entry) : 0;
        const std::uint64_t size = declared > 0 ? static_cast<std::uint64_t>(declared) : 0;
        if (size > kUpdateArchiveMemberBytesLimit) {
            return "member " + name + " too large: " + std::to_string(size) + " bytes, more than " +
                   mib(kUpdateArchiveMemberBytesLimit);
        }
        // The sum cannot overflow: a member is at most 64 MiB by now and the earlier total at most
        // 128 MiB. Three members of 50 MiB give 50, 100 and then 150 MiB, so the third is refused.
        total += size;
        if (total > kUpdateArchiveTotalBytesLimit) {
            return "members too large together: more than " + mib(kUpdateArchiveTotalBytesLimit);
        }
        return "";
    }
};

// Walks the members; for each accepted one calls take (which may read its
// data). eArchiveOk or the failure (eArchiveUnreadable also when the
// archive library cannot be loaded).
template <typename Take>
int walk(const std::string& path, std::string* why, Take take) {
    const ArchiveLibrary* lib = archiveLibrary(why);
    if (lib == nullptr) {
        return eArchiveUnreadable;
    }
    ArchivePtr a = openArchive(*lib, path, why);
    if (!a) {
        return eArchiveUnreadable;
    }
    ArchiveBudget budget;
    archive_entry* entry = nullptr;
    for (;;) {
        // Moving to the next header skips whatever data of the previous member was not read, so a
        // take that ignores the data is fine.
        const int status = lib->nextHeader(a.get(), &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        // A warning still delivers a usable header, so the walk goes on; other states end it.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            *why = path + ": " + errorText(*lib, a.get(), "damaged");
            return eArchiveUnreadable;
        }
        // This must come before the budget check, which relies on the name being present.
        const std::string refused = refusal(*lib, entry);
        if (!refused.empty()) {
            *why = refused;
            return eArchiveDamaged;
        }
        const std::string tooLarge = budget.admit(*lib, entry);
        if (!tooLarge.empty()) {
            *why = tooLarge;
            return eArchiveTooLarge;
        }
        // A result other than eArchiveOk ends the walk and is passed on unchanged, so take has to
        // set *why itself.
        const int taken = take(*lib, a.get(), entry);
        if (taken != eArchiveOk) {
            return taken;
        }
    }
    return eArchiveOk;
}

// Writes one member below staging, counting its bytes into *written (all
// members so far) against the bounds.
int writeMember(const ArchiveLibrary& lib, archive* a, archive_entry* entry, const fs::path& staging,
                std::uint64_t* written, std::string* why) {
    // Joining with an absolute right-hand path would discard staging altogether; relative_path
    // keeps the target below it.
    const fs::path target = staging / fs::path(lib.entryPathname(entry)).relative_path();
    std::error_code error;
    if (lib.entryFiletype(entry) == AE_IFDIR) {
        fs::create_directories(target, error);
        if (error) {
            *why = target.string() + ": " + error.message();
            return eArchiveWriteFailed;
        }
        return eArchiveOk;
    }
    // An archive may list a file without its folder, so the parent is made here. If that fails,
    // the stream below does not open and the failure is reported there.
    fs::create_directories(target.parent_path(), error);
    // When a name occurs twice in the archive, the later member replaces the earlier one, though
    // the bytes of both count towards the total.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) {
        *why = target.string() + ": cannot be written";
        return eArchiveWriteFailed;
    }
    std::vector<char> block(kReadBlock);
    std::uint64_t memberBytes = 0;
    for (;;) {
        const la_ssize_t count = lib.readData(a, block.data(), block.size());
        if (count < 0) {
            *why = std::string("member ") + lib.entryPathname(entry) + ": " + errorText(lib, a, "damaged");
            return eArchiveUnreadable;
        }
        if (count == 0) {
            break;
        }
        memberBytes += static_cast<std::uint64_t>(count);
        *written += static_cast<std::uint64_t>(count);
        // Checked before the block is written, so bytes past a bound do not reach the file. The
        // header's size cannot be relied on for this, as it may be absent.
        if (memberBytes > kUpdateArchiveMemberBytesLimit || *written > kUpdateArchiveTotalBytesLimit) {
            *why = std::string("member ") + lib.entryPathname(entry) + " unpacks past " +
                   mib(memberBytes > kUpdateArchiveMemberBytesLimit ? kUpdateArchiveMemberBytesLimit
                                                                    : kUpdateArchiveTotalBytesLimit);
            return eArchiveTooLarge;
        }
        out.write(block.data(), count);
    }
    // Closing flushes the buffered rest, so a full disk may show only now; the stream is tested
    // after the close for that reason.
    out.close();
    if (!out) {
        *why = target.string() + ": write failed";
        return eArchiveWriteFailed;
    }
    // One execute bit for anybody is enough: 0710 becomes 0755, while 0640 becomes 0644.
    const bool executable = (lib.entryPerm(entry) & kAnyExecute) != 0;
    ::chmod(target.c_str(), executable ? 0755 : 0644);
    return eArchiveOk;
}

}  // namespace

int updateArchiveList(const std::string& archive, std::vector<std::string>* names, std::string* why) {
    names->clear();
    return walk(archive, why, [&](const ArchiveLibrary& lib, struct archive*, archive_entry* entry) {
        // The name can be taken as it is, since walk calls this only after refusal has accepted
        // the member. After a failure, names holds the members accepted up to that point.
        names->push_back(lib.entryPathname(entry));
        return static_cast<int>(eArchiveOk);
    });
}

int updateArchiveExtract(const std::string& archive, const std::string& staging, std::string* why) {
    std::vector<std::string> names;
    int result = updateArchiveList(archive, &names, why);  // nothing is written before the whole list passed
    if (result != eArchiveOk) {
        return result;
    }
    std::error_code error;
    fs::remove_all(staging, error);
    fs::create_directories(staging, error);
    if (error) {
        *why = staging + ": " + error.message();
        return eArchiveWriteFailed;
    }
    // Lives outside the lambda because the total has to run on across members.
    std::uint64_t written = 0;
    // The second walk opens the archive again and repeats the checks with a new budget.
    result = walk(archive, why, [&](const ArchiveLibrary& lib, struct archive* a, archive_entry* entry) {
        return writeMember(lib, a, entry, fs::path(staging), &written, why);
    });
    if (result != eArchiveOk) {
        fs::remove_all(staging, error);
    }
    return result;
}

int updateMoveInto(const std::string& staging, const std::string& target, std::string* why) {
    std::error_code error;
    std::vector<fs::path> files;
    // The paths are collected before anything is moved, because renaming entries during the
    // iteration would leave it open which of them the iterator still visits. Only plain files are
    // gathered, so a folder without files is not carried over.
    for (fs::recursive_directory_iterator it(staging, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file()) {
            files.push_back(it->path());
        }
    }
    if (error) {
        *why = staging + ": " + error.message();
        return -1;
    }
    for (const fs::path& file : files) {
        // With staging "/s" and target "/t", the file "/s/bin/run" goes to "/t/bin/run". A rename
        // does not work across file systems, so both folders have to be on the same one.
        const fs::path destination = fs::path(target) / fs::relative(file, staging);
        fs::create_directories(destination.parent_path(), error);
        if (!error) {
            fs::rename(file, destination, error);  // replaces the file there in one step
        }
        if (error) {
            *why = destination.string() + ": " + error.message();
            return -1;
        }
    }
    // The files are in place by now, so a staging folder that cannot be removed does not turn the
    // result into a failure.
    fs::remove_all(staging, error);
    return 0;
}
