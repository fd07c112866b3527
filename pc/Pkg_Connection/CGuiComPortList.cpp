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

// The numbers of the family's nodes in `folder`, ascending.
std::vector<long> familyNumbers(const QByteArray& folder, const char* stem)
{
    std::vector<long> numbers;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return numbers;
    while (const dirent* entry = ::readdir(dir)) {
        const long number = comPortNumber(entry->d_name, stem);
        if (number >= 0)
            numbers.push_back(number);
    }
    ::closedir(dir);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

} // namespace

QStringList listComPorts(const QString& deviceFolder)
{
    QStringList ports;
    for (const ComPortFamily& family : kComPortFamilies) {
        QString folder = deviceFolder;
        if (*family.subFolder)
            folder = QDir(deviceFolder).filePath(QLatin1String(family.subFolder));
        for (long number : familyNumbers(QFile::encodeName(folder), family.stem))
            ports << QDir(folder).filePath(QLatin1String(family.stem) + QString::number(number));
    }
    return ports;
}

void setComPortLister(ComPortLister lister) { g_lister = lister; }

QStringList runComPortLister()
{
    const ComPortLister lister = g_lister.load();
    return lister ? lister() : listComPorts(QLatin1String(kComPortDeviceFolder));
}
