/*
 * Makes a uniquely named folder under the system's temporary path, reads and writes files in it by
 * name, and deletes the whole tree on destruction.
 */
#ifndef GPF_TESTS_TEMPFOLDER_H
#define GPF_TESTS_TEMPFOLDER_H

// A temporary folder removed with its files when the object goes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "gpf-test-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards;
        // on failure dir_ stays empty and the expectation below fails the test.
        if (::mkdtemp(&pattern[0]) != nullptr) {
            dir_ = pattern;
        }
        EXPECT_FALSE(dir_.empty());
    }
    ~TempFolder() {
        std::error_code ignored;
        // The error_code overload reports failure without throwing a filesystem error out of the
        // destructor.
        std::filesystem::remove_all(dir_, ignored);
    }
    // A copy would delete the folder while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Writes the bytes into the named file; its path.
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path(name);
    }

    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

#endif
