#include "Pkg_Connection/CGuiComPortList.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include <dirent.h>

namespace {

struct ComPortFamily {
    const char* subFolder; // below the device folder; empty for the folder itself
    const char* stem;
};

const ComPortFamily kComPortFamilies[] = {
    {"", "ttyS"},
    {"", "ttyUSB"},
    {"", "ttyACM"},
    {"pts", ""},
};

std::atomic<ComPortLister> g_lister{nullptr};

// The number after `stem` when `name` is the stem followed by decimal digits
// only (no sign, at most nine digits); -1 otherwise.
long comPortNumber(const char* name, const char* stem)
{
    const std::size_t stemLength = std::char_traits<char>::length(stem);
    if (std::char_traits<char>::compare(name, stem, stemLength) != 0)
        return -1;
    const char* digits = name + stemLength;
    if (*digits == '\0')
        return -1;
    long value = 0;
    int count = 0;
    for (const char* p = digits; *p; ++p, ++count) {
        if (*p < '0' || *p > '9' || count >= 9)
            return -1;
        value = value * 10 + (*p - '0');
    }
    return value;
}

// The numbers of the families' nodes in `folder` (one reading of the
// folder for all of them), each family's ascending; indexed like `stems`.
std::vector<std::vector<long>> familyNumbers(const QByteArray& folder, const std::vector<const char*>& stems)
{
    std::vector<std::vector<long>> numbers(stems.size());
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return numbers;
    while (const dirent* entry = ::readdir(dir)) {
        for (std::size_t i = 0; i < stems.size(); ++i) {
            const long number = comPortNumber(entry->d_name, stems[i]);
            if (number >= 0)
                numbers[i].push_back(number);
        }
    }
    ::closedir(dir);
    for (std::vector<long>& family : numbers)
        std::sort(family.begin(), family.end());
    return numbers;
}

} // namespace

QStringList listComPorts(const QString& deviceFolder)
{
    QStringList ports;
    // The families in their order; consecutive ones of one folder share a reading.
    const std::size_t familyCount = sizeof(kComPortFamilies) / sizeof(kComPortFamilies[0]);
    for (std::size_t first = 0; first < familyCount;) {
        const char* subFolder = kComPortFamilies[first].subFolder;
        std::vector<const char*> stems;
        std::size_t next = first;
        for (; next < familyCount && std::char_traits<char>::compare(kComPortFamilies[next].subFolder, subFolder,
                                                                      std::char_traits<char>::length(subFolder) + 1) == 0;
             ++next)
            stems.push_back(kComPortFamilies[next].stem);
        const QDir folder(*subFolder ? QDir(deviceFolder).filePath(QLatin1String(subFolder)) : deviceFolder);
        const std::vector<std::vector<long>> numbers = familyNumbers(QFile::encodeName(folder.path()), stems);
        for (std::size_t i = 0; i < stems.size(); ++i) {
            for (long number : numbers[i])
                ports << folder.filePath(QLatin1String(stems[i]) + QString::number(number));
        }
        first = next;
    }
    return ports;
}

void setComPortLister(ComPortLister lister) { g_lister = lister; }

QStringList runComPortLister()
{
    const ComPortLister lister = g_lister.load();
    return lister ? lister() : listComPorts(QLatin1String(kComPortDeviceFolder));
}
