#ifndef TEST_BOARD_ROOT_H
#define TEST_BOARD_ROOT_H

// Temporary folders of the tests, removed afterwards, and the board root in
// one of them.

#include <string>

// The folder tests make their temporary folders in: $KM09_TEST_TMPDIR when
// set (see TestTempScope), else the system's temporary folder.
std::string testTempBase(void);

// A fresh empty folder below testTempBase() named "<prefix>-XXXXXX"; ""
// when it could not be made.
std::string testMakeTempFolder(const std::string& prefix);

// A fresh board root in a temporary folder for one test (simBoardSetRoot);
// removed with everything in it when the object goes.
class TestBoardRoot {
public:
    explicit TestBoardRoot(const std::string& prefix = "km09-board");
    ~TestBoardRoot();
    TestBoardRoot(const TestBoardRoot&) = delete;
    TestBoardRoot& operator=(const TestBoardRoot&) = delete;

    // The root as made (before simBoardSetRoot made it canonical).
    const std::string& dir() const { return dir_; }

    // Writes or reads a whole file at a board path.
    static void writeFile(const std::string& boardPath, const std::string& content);
    static std::string readFile(const std::string& boardPath);

private:
    std::string dir_;
};

// A process that ends without running destructors (a death-test child that
// leaves by _exit) cannot remove what it made. A TestTempScope made in the
// test (a fixture member) names a folder of its own in $KM09_TEST_TMPDIR, so
// that the temporary folders of the test and of its death-test children
// (which inherit the variable) are made inside it, and removes it with
// everything in it when it goes. In a child, where the variable is set
// already, it does nothing.
class TestTempScope {
public:
    TestTempScope();
    ~TestTempScope();
    TestTempScope(const TestTempScope&) = delete;
    TestTempScope& operator=(const TestTempScope&) = delete;

private:
    std::string owned_;  // empty in a child
};

#endif
