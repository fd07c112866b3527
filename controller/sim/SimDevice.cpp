/*
 * Routes ioctl requests to a registered handler or to the kernel by the identity of the open file.
 * Registration fills a table keyed by board path. Each request searches that table under the mutex
 * and calls the handler it found with that entry's model pointer.
 */
#include "sim/SimDevice.h"

#include <sys/ioctl.h>
#include <sys/stat.h>

#include <map>
#include <mutex>

#include "sim/SimBoard.h"

namespace {

struct Model {
    SimIoctlHandler handler;
    void* model;
};

std::mutex g_simDeviceModelsMutex;               // guards g_simDeviceModels
std::map<std::string, Model> g_simDeviceModels;  // by board path

}  // namespace

void simDeviceRegister(const std::string& boardPath, SimIoctlHandler handler, void* model) {
    std::lock_guard<std::mutex> lock(g_simDeviceModelsMutex);
    g_simDeviceModels[boardPath] = Model{handler, model};
}

void simDeviceUnregister(const std::string& boardPath) {
    std::lock_guard<std::mutex> lock(g_simDeviceModelsMutex);
    g_simDeviceModels.erase(boardPath);
}

int simDeviceIoctl(int osFd, unsigned long request, void* argument) {
    struct stat opened {};
    if (fstat(osFd, &opened) == 0) {
        Model found{nullptr, nullptr};
        {
            std::lock_guard<std::mutex> lock(g_simDeviceModelsMutex);
            for (const auto& entry : g_simDeviceModels) {
                struct stat modelled {};
                // Device and inode numbers together identify a file, so the descriptor matches
                // however it was opened; a path with no file is passed over.
                if (stat(simBoardPath(entry.first).c_str(), &modelled) == 0 &&
                    modelled.st_dev == opened.st_dev && modelled.st_ino == opened.st_ino) {
                    found = entry.second;
                    break;
                }
            }
        }
        // Called with the mutex released, so a handler may itself register or unregister; its
        // model must outlive requests under way.
        if (found.handler != nullptr) {
            return found.handler(found.model, request, argument);
        }
    }
    return ioctl(osFd, request, argument);
}
