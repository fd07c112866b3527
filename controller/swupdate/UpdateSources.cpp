/*
 * Brings an update archive to its fixed place in the update folder, from a USB stick or a TFTP
 * server, and clears that folder. Both fetches follow the same path: read the text parameters,
 * check them, and only then build commands from them. A text that fails its check ends the fetch
 * with 1 and a console line. The commands use board paths, while the folder is listed here through
 * its host path.
 */
#include "swupdate/UpdateSources.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "base/CDataType.h"
#include "model/CParameterManager.h"
#include "sim/SimBoard.h"
#include "sim/SimCommand.h"
#include "update/CGenericSoftwareUpdaterRecord.h"
#include "update/UpdateDefs.h"

namespace {

constexpr std::uint16_t kParamUsbFile = 23;         // KM09_SWUPDATE_USBFILE
constexpr std::uint16_t kParamTftpFile = 24;        // KM09_SWUPDATE_TFTPFILE
constexpr std::uint16_t kParamTftpServerIp = 25;    // KM09_SWUPDATE_TFTPSERVERIP
// Four numbers of three digits and three dots: 4 * 3 + 3 = 15.
constexpr std::size_t kIPv4TextMax = 15;            // "255.255.255.255"

// The set has no '/' and no space, so an accepted name stays a single entry directly below the
// mount point.
bool plainCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-' || c == '+';
}

}  // namespace

int updateIsPlainFileName(const std::string& name, std::size_t max) {
    // A leading '-' could be taken for an option by the command that gets the name; a leading '.'
    // would let "." and ".." through.
    if (name.empty() || name.size() > max || name[0] == '-' || name[0] == '.') {
        return 0;
    }
    return std::all_of(name.begin(), name.end(), plainCharacter) ? 1 : 0;
}

int updateIsIPv4Address(const std::string& text) {
    in_addr address{};
    return text.size() <= kIPv4TextMax && inet_pton(AF_INET, text.c_str(), &address) == 1 ? 1 : 0;
}

bool updateReadTextParameter(CGenericSoftwareUpdater* me, std::uint16_t index, std::string* text) {
    // The value is a fixed block with the text at its start and the text's length in a byte of its
    // own. The length is capped at kVectorMaxLength, so a larger length byte cannot make the copy
    // run past the text area.
    std::uint8_t value[kVectorSize] = {};
    if (CParameterManager_getValue(me->itsCParameterManager, index, 1, value, sizeof value) != 0) {
        return false;
    }
    const std::size_t length = std::min<std::size_t>(value[kVectorLengthByte], kVectorMaxLength);
    text->assign(reinterpret_cast<const char*>(value), length);
    return true;
}

int CGenericSoftwareUpdater_fetchFromUsbStick(CGenericSoftwareUpdater* me) {
    std::string name;
    // The read comes first in the condition, since name is filled only when it succeeds. The
    // printed name is cut to the limit, because an overlong one also ends up here.
    if (!updateReadTextParameter(me, kParamUsbFile, &name) || updateIsPlainFileName(name, kUsbArchiveNameMax) != 1) {
        std::printf("CGenericSoftwareUpdater: USB archive name refused: %.*s\n",
                    static_cast<int>(kUsbArchiveNameMax), name.c_str());
        return 1;
    }
    // The answer is not evaluated: if the file system cannot be used, the mount fails and decides
    // the result.
    simRunCommand({"modprobe", "vfat"});
    int failed = simRunCommand({"mount", kUsbStickDevice, kUsbStickMountPoint}) != 0 ? 1 : 0;
    if (failed == 0) {
        failed = simRunCommand({"cp", std::string(kUsbStickMountPoint) + "/" + name, kUpdateArchivePath}) != 0 ? 1 : 0;
    }
    // Runs after a failed copy too, otherwise the stick would stay mounted. Its own answer does
    // not change the result.
    simRunCommand({"umount", kUsbStickMountPoint});
    return failed;
}

int CGenericSoftwareUpdater_fetchFromTftpServer(CGenericSoftwareUpdater* me) {
    std::string name;
    std::string server;
    if (!updateReadTextParameter(me, kParamTftpFile, &name) || updateIsPlainFileName(name, kTftpArchiveNameMax) != 1) {
        std::printf("CGenericSoftwareUpdater: TFTP archive name refused: %.*s\n",
                    static_cast<int>(kTftpArchiveNameMax), name.c_str());
        return 1;
    }
    // Prints up to 16 characters on refusal, one more than an address can have, so that an
    // overlong text can be recognised as such.
    if (!updateReadTextParameter(me, kParamTftpServerIp, &server) || updateIsIPv4Address(server) != 1) {
        std::printf("CGenericSoftwareUpdater: TFTP server refused (no IPv4 address): %.*s\n",
                    static_cast<int>(kIPv4TextMax + 1), server.c_str());
        return 1;
    }
    return simRunCommand({"tftp", "-g", "-r", name, "-l", kUpdateArchivePath, server}) != 0 ? 1 : 0;
}

void CGenericSoftwareUpdater_removeUpdateFiles(CGenericSoftwareUpdater* me) {
    CGenericSoftwareUpdater_removeUpdateFilesExcept(me, "");
}

void CGenericSoftwareUpdater_removeUpdateFilesExcept(CGenericSoftwareUpdater* /*me*/, const std::string& kept) {
    std::vector<std::string> files;
    std::error_code error;
    // A folder that cannot be opened sets error and yields no entries, so the function ends
    // without running a command.
    for (const auto& entry : std::filesystem::directory_iterator(simBoardPath(kUpdateFolderPath), error)) {
        // Rebuilt as a board path, because the command runner and kept both use that form, such as
        // "./UpdateFiles/System.tar.bz2".
        const std::string file = std::string(kUpdateFolderPath) + "/" + entry.path().filename().string();
        if (!entry.is_directory() && file != kept) {
            files.push_back(file);
        }
    }
    if (files.empty()) {
        return;
    }
    // A folder is listed in no particular order; sorting makes the command the same for the same
    // content.
    std::sort(files.begin(), files.end());
    std::vector<std::string> remove = {"rm", "-f"};
    remove.insert(remove.end(), files.begin(), files.end());
    simRunCommand(remove);
}
