/*
 * Makes uniquely named temporary folders for tests and removes them with their contents. A board
 * root creates its folder below the current base and hands it to the simulated board, which then
 * resolves the board paths of the file helpers. A scope redirects that base through an environment
 * variable, so it has to exist before the folders it should contain.
 */
#include "testsupport/TestBoardRoot.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim/SimBoard.h"

namespace {

constexpr const char kTestTmpDirVariable[] = "KM09_TEST_TMPDIR";

void removeTree(const std::string& dir) {
    if (!dir.empty()) {
        // With an error code, a failed removal is ignored instead of thrown, which would end the
        // program when a destructor calls this.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
}

}  // namespace

std::string testTempBase(void) {
    const char* scoped = std::getenv(kTestTmpDirVariable);
    if (scoped != nullptr && scoped[0] != '\0') {
        return scoped;
    }
    return std::filesystem::temp_directory_path().string();
}

std::string testMakeTempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::path(testTempBase()) / (prefix + "-XXXXXX")).string();
    // mkdtemp overwrites the six X in place, hence the writable buffer.
    const char* made = mkdtemp(pattern.data());
    return made != nullptr ? made : "";
}

TestBoardRoot::TestBoardRoot(const std::string& prefix) : dir_(testMakeTempFolder(prefix)) {
    simBoardSetRoot(dir_);
}

TestBoardRoot::~TestBoardRoot() { removeTree(dir_); }

void TestBoardRoot::writeFile(const std::string& boardPath, const std::string& content) {
    std::ofstream out(simBoardPath(boardPath), std::ios::binary | std::ios::trunc);
    out << content;
}

std::string TestBoardRoot::readFile(const std::string& boardPath) {
    std::ifstream in(simBoardPath(boardPath), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TestTempScope::TestTempScope() {
    const char* scoped = std::getenv(kTestTmpDirVariable);
    if (scoped != nullptr && scoped[0] != '\0') {
        return;  // a child of the scope's owner
    }
    owned_ = testMakeTempFolder("km09-scope");
    if (!owned_.empty()) {
        setenv(kTestTmpDirVariable, owned_.c_str(), 1);
    }
}

TestTempScope::~TestTempScope() {
    if (!owned_.empty()) {
        // Unset first, so that no later folder is sought below the removed one.
        unsetenv(kTestTmpDirVariable);
        removeTree(owned_);
    }
}
