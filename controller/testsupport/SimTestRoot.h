#ifndef SIM_TEST_ROOT_H
#define SIM_TEST_ROOT_H

// A fresh board root in a temporary folder for one test; removed afterwards.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "sim/SimBoard.h"

class SimTestRoot {
public:
    SimTestRoot() {
        std::string pattern = (std::filesystem::temp_directory_path() / "km09-board-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        dir_ = made != nullptr ? made : "";
        simBoardSetRoot(dir_);
    }
    ~SimTestRoot() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    SimTestRoot(const SimTestRoot&) = delete;
    SimTestRoot& operator=(const SimTestRoot&) = delete;

    // The root as given (before simBoardSetRoot made it canonical).
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

#endif
