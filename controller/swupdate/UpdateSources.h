#ifndef UPDATE_SOURCES_H
#define UPDATE_SOURCES_H

// Where an update archive comes from: the USB stick and the TFTP server,
// and the emptying of the update folder. Every command goes to the board's
// command runner as an argument vector. The archive names of parameters 23
// and 24 and the server address of parameter 25 come from outside (service
// and customer interfaces): a name must be a plain file name (letters,
// digits, '.', '_', '-', '+'; not starting with '-' or '.'), the address a
// dotted IPv4 address; anything else, and anything longer than its limit,
// is refused before any command runs.

#include <cstddef>
#include <string>

struct CGenericSoftwareUpdater;

// Longest archive names: TFTP 48 characters; USB stick 150, what the copy
// command line of 198 characters leaves for it.
constexpr std::size_t kTftpArchiveNameMax = 48;
constexpr std::size_t kUsbArchiveNameMax = 150;
// Where the archive goes, and the USB stick's device and mount point.
constexpr const char kUpdateArchivePath[] = "./UpdateFiles/System.tar.bz2";
constexpr const char kUpdateFolderPath[] = "./UpdateFiles";
constexpr const char kUsbStickDevice[] = "/dev/sda1";
constexpr const char kUsbStickMountPoint[] = "/mnt/usb-stick";

// 1 when name is a plain file name of at most max characters.
int updateIsPlainFileName(const std::string& name, std::size_t max);
// 1 when text is a dotted IPv4 address.
int updateIsIPv4Address(const std::string& text);

// The text of a string parameter (data type 95) at level 7; false when it
// cannot be read.
bool updateReadTextParameter(CGenericSoftwareUpdater* me, std::uint16_t index, std::string* text);

// Copies the archive named by parameter 23 from the USB stick: "modprobe
// vfat", "mount /dev/sda1 /mnt/usb-stick", the copy (only when mounted),
// "umount /mnt/usb-stick" always. 0 copied; 1 refused or failed.
int CGenericSoftwareUpdater_fetchFromUsbStick(CGenericSoftwareUpdater* me);
// Fetches the archive named by parameter 24 from the server of parameter
// 25 ("tftp -g -r NAME -l ./UpdateFiles/System.tar.bz2 ADDRESS"). There is
// no built-in server. 0 fetched; 1 refused or failed.
int CGenericSoftwareUpdater_fetchFromTftpServer(CGenericSoftwareUpdater* me);
// Removes the files of ./UpdateFiles ("rm -f" with each file, the firmware
// expanding the folder's content itself); the answer is not evaluated.
void CGenericSoftwareUpdater_removeUpdateFiles(CGenericSoftwareUpdater* me);
// The same, keeping the file of that board path (the archive of an upload
// under way).
void CGenericSoftwareUpdater_removeUpdateFilesExcept(CGenericSoftwareUpdater* me, const std::string& kept);

#endif
