/*
 * Keeps a table of device models by board path and finds the one behind an open descriptor by
 * comparing file identity, so the name it was opened under does not matter.
 */
#include "sim/SimMemoryMap.h"

#include <sys/stat.h>

#include <map>
#include <mutex>

#include "sim/SimBoard.h"

namespace {

struct SimMemoryMapModel {
    SimMapHandler handler;
    void* model;
};

std::mutex g_modelsMutex;               // guards g_models
std::map<std::string, SimMemoryMapModel> g_models;  // by board path

}  // namespace

void simMapRegister(const std::string& boardPath, SimMapHandler handler, void* model) {
    std::lock_guard<std::mutex> lock(g_modelsMutex);
    g_models[boardPath] = SimMemoryMapModel{handler, model};
}

void simMapUnregister(const std::string& boardPath) {
    std::lock_guard<std::mutex> lock(g_modelsMutex);
    g_models.erase(boardPath);
}

int simMapWindow(int osFd, std::size_t length, off_t offset, SimWindow* window) {
    struct stat opened {};
    if (window == nullptr || fstat(osFd, &opened) != 0) {
        return 0;
    }
    SimMemoryMapModel found{nullptr, nullptr};
    {
        std::lock_guard<std::mutex> lock(g_modelsMutex);
        for (const auto& entry : g_models) {
            struct stat modelled {};
            // Device and inode number together identify a file; a registered path whose file does
            // not exist fails stat and is passed over.
            if (stat(simBoardPath(entry.first).c_str(), &modelled) == 0 && modelled.st_dev == opened.st_dev &&
                modelled.st_ino == opened.st_ino) {
                found = entry.second;
                break;
            }
        }
    }
    if (found.handler == nullptr) {
        return 0;
    }
    // The handler runs on a copied entry with the mutex released, so it may call simMapRegister
    // without a deadlock.
    return found.handler(found.model, length, offset, window) == 0 ? 1 : -1;
}
