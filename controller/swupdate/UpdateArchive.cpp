#include "swupdate/UpdateArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kReadBlock = 64 * 1024;
constexpr mode_t kAnyExecute = S_IXUSR | S_IXGRP | S_IXOTH;

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

ArchivePtr openArchive(const std::string& path, std::string* why) {
    ArchivePtr a(archive_read_new());
    if (!a) {
        *why = "no memory for the archive reader";
        return nullptr;
    }
    archive_read_support_filter_bzip2(a.get());
    archive_read_support_format_tar(a.get());
    if (archive_read_open_filename(a.get(), path.c_str(), kReadBlock) != ARCHIVE_OK) {
        *why = path + ": " + (archive_error_string(a.get()) != nullptr ? archive_error_string(a.get()) : "unreadable");
        return nullptr;
    }
    return a;
}

// Why a member must not be unpacked; empty when it may.
std::string refusal(archive_entry* entry) {
    const char* raw = archive_entry_pathname(entry);
    const std::string name = raw != nullptr ? raw : "";
    if (name.empty()) {
        return "a member without a name";
    }
    if (name[0] == '/') {
        return "absolute member name " + name;
    }
    for (const auto& part : fs::path(name)) {
        if (part == "..") {
            return "member name with '..': " + name;
        }
    }
    if (archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr) {
        return "link member " + name;
    }
    const mode_t type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR) {
        return "member " + name + " is neither a file nor a folder";
    }
    return "";
}

std::string mib(std::uint64_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

// The bytes of an archive counted against the bounds.
struct ArchiveBudget {
    std::size_t members = 0;
    std::uint64_t total = 0;

    // Why one more member, of the size its header gives, is past a bound;
    // empty when it is not.
    std::string admit(archive_entry* entry) {
        const std::string name = archive_entry_pathname(entry);
        if (++members > kUpdateArchiveMemberCountLimit) {
            return "too many members: more than " + std::to_string(kUpdateArchiveMemberCountLimit);
        }
        const la_int64_t declared = archive_entry_size_is_set(entry) != 0 ? archive_entry_size(entry) : 0;
        const std::uint64_t size = declared > 0 ? static_cast<std::uint64_t>(declared) : 0;
        if (size > kUpdateArchiveMemberBytesLimit) {
            return "member " + name + " too large: " + std::to_string(size) + " bytes, more than " +
                   mib(kUpdateArchiveMemberBytesLimit);
        }
        total += size;
        if (total > kUpdateArchiveTotalBytesLimit) {
            return "members too large together: more than " + mib(kUpdateArchiveTotalBytesLimit);
        }
        return "";
    }
};

// Walks the members; for each accepted one calls take (which may read its
// data). eArchiveOk or the failure.
template <typename Take>
int walk(const std::string& path, std::string* why, Take take) {
    ArchivePtr a = openArchive(path, why);
    if (!a) {
        return eArchiveUnreadable;
    }
    ArchiveBudget budget;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(a.get(), &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            *why = path + ": " + (archive_error_string(a.get()) != nullptr ? archive_error_string(a.get()) : "damaged");
            return eArchiveUnreadable;
        }
        const std::string refused = refusal(entry);
        if (!refused.empty()) {
            *why = refused;
            return eArchiveDamaged;
        }
        const std::string tooLarge = budget.admit(entry);
        if (!tooLarge.empty()) {
            *why = tooLarge;
            return eArchiveTooLarge;
        }
        const int taken = take(a.get(), entry);
        if (taken != eArchiveOk) {
            return taken;
        }
    }
    return eArchiveOk;
}

// Writes one member below staging, counting its bytes into *written (all
// members so far) against the bounds.
int writeMember(archive* a, archive_entry* entry, const fs::path& staging, std::uint64_t* written,
                std::string* why) {
    const fs::path target = staging / fs::path(archive_entry_pathname(entry)).relative_path();
    std::error_code error;
    if (archive_entry_filetype(entry) == AE_IFDIR) {
        fs::create_directories(target, error);
        if (error) {
            *why = target.string() + ": " + error.message();
            return eArchiveWriteFailed;
        }
        return eArchiveOk;
    }
    fs::create_directories(target.parent_path(), error);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) {
        *why = target.string() + ": cannot be written";
        return eArchiveWriteFailed;
    }
    std::vector<char> block(kReadBlock);
    std::uint64_t memberBytes = 0;
    for (;;) {
        const la_ssize_t count = archive_read_data(a, block.data(), block.size());
        if (count < 0) {
            *why = std::string("member ") + archive_entry_pathname(entry) + ": " +
                   (archive_error_string(a) != nullptr ? archive_error_string(a) : "damaged");
            return eArchiveUnreadable;
        }
        if (count == 0) {
            break;
        }
        memberBytes += static_cast<std::uint64_t>(count);
        *written += static_cast<std::uint64_t>(count);
        if (memberBytes > kUpdateArchiveMemberBytesLimit || *written > kUpdateArchiveTotalBytesLimit) {
            *why = std::string("member ") + archive_entry_pathname(entry) + " unpacks past " +
                   mib(memberBytes > kUpdateArchiveMemberBytesLimit ? kUpdateArchiveMemberBytesLimit
                                                                    : kUpdateArchiveTotalBytesLimit);
            return eArchiveTooLarge;
        }
        out.write(block.data(), count);
    }
    out.close();
    if (!out) {
        *why = target.string() + ": write failed";
        return eArchiveWriteFailed;
    }
    const bool executable = (archive_entry_perm(entry) & kAnyExecute) != 0;
    ::chmod(target.c_str(), executable ? 0755 : 0644);
    return eArchiveOk;
}

}  // namespace

int updateArchiveList(const std::string& archive, std::vector<std::string>* names, std::string* why) {
    names->clear();
    return walk(archive, why, [&](struct archive*, archive_entry* entry) {
        names->push_back(archive_entry_pathname(entry));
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
    std::uint64_t written = 0;
    result = walk(archive, why, [&](struct archive* a, archive_entry* entry) {
        return writeMember(a, entry, fs::path(staging), &written, why);
    });
    if (result != eArchiveOk) {
        fs::remove_all(staging, error);
    }
    return result;
}

int updateMoveInto(const std::string& staging, const std::string& target, std::string* why) {
    std::error_code error;
    std::vector<fs::path> files;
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
    fs::remove_all(staging, error);
    return 0;
}
