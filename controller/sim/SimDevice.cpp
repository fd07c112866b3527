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

std::mutex g_modelsMutex;               // guards g_models
std::map<std::string, Model> g_models;  // by board path

}  // namespace

void simDeviceRegister(const std::string& boardPath, SimIoctlHandler handler, void* model) {
    std::lock_guard<std::mutex> lock(g_modelsMutex);
    g_models[boardPath] = Model{handler, model};
}

void simDeviceUnregister(const std::string& boardPath) {
    std::lock_guard<std::mutex> lock(g_modelsMutex);
    g_models.erase(boardPath);
}

int simDeviceIoctl(int osFd, unsigned long request, void* argument) {
    struct stat opened {};
    if (fstat(osFd, &opened) == 0) {
        Model found{nullptr, nullptr};
        {
            std::lock_guard<std::mutex> lock(g_modelsMutex);
            for (const auto& entry : g_models) {
                struct stat modelled {};
                if (stat(simBoardPath(entry.first).c_str(), &modelled) == 0 &&
                    modelled.st_dev == opened.st_dev && modelled.st_ino == opened.st_ino) {
                    found = entry.second;
                    break;
                }
            }
        }
        if (found.handler != nullptr) {
            return found.handler(found.model, request, argument);
        }
    }
    return ioctl(osFd, request, argument);
}
