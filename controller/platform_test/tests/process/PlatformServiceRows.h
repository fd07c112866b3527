// ctrl_platform's rows as a service tool meets them through the service
// port, in a level-5 session that holds control access: values read, the
// limits that the two limit services answer, and writes done or refused by
// range, by level and by the write-protect flags, which no session may set
// or lift. One table for the controller's process test (raw frames) and
// the PC library's test against the program; each row's values are typed
// from the platform's dictionary, not read from its code.
#pragma once

#include <cstdint>

#include "base/CDataType.h"
#include "interfaces/ServiceProtocol.h"

namespace platformrows {

enum PlatformRowOperation { kRowRead, kRowWrite, kRowLowerLimit, kRowUpperLimit };

struct PlatformServiceRow {
    PlatformRowOperation operation;
    std::uint16_t index;     // subindex 1
    std::int32_t type;       // data type code of the value
    std::uint32_t value;     // written, or expected
    int result;              // the item's result (ItemResult)
};

inline constexpr PlatformServiceRow kPlatformServiceRows[] = {
    // the last values of the access test's runs (the set point and the
    // actual value move under the panel and the simulator)
    {kRowRead, 1100, UINT32, 2, kItemRead},
    {kRowRead, 1105, UINT32, 19, kItemRead},
    {kRowRead, 2005, UINT16, 0, kItemRead},
    {kRowRead, 451, UINT8, 0, kItemRead},
    {kRowRead, 9999, UINT16, 0, kItemNoSuchParameter},
    {kRowLowerLimit, 1001, UINT16, 0, kItemRead},
    {kRowUpperLimit, 1001, UINT16, 1000, kItemRead},
    {kRowLowerLimit, 1204, UINT32, 123, kItemRead},
    {kRowUpperLimit, 1204, UINT32, 432, kItemRead},
    {kRowUpperLimit, 2000, UINT16, 65335, kItemRead},
    {kRowLowerLimit, 551, UINT32, 9600, kItemRead},
    {kRowUpperLimit, 551, UINT32, 115200, kItemRead},
    {kRowUpperLimit, 3000, IND, 0, kItemRead},  // no limits: a zero of the type
    // by range
    {kRowWrite, 1204, UINT32, 122, kItemAccessFailed},
    {kRowWrite, 1204, UINT32, 432, kItemDone},
    {kRowWrite, 1001, UINT16, 1001, kItemAccessFailed},
    {kRowWrite, 2000, UINT16, 65336, kItemAccessFailed},
    {kRowWrite, 2000, UINT16, 65335, kItemDone},
    // by level: writable above the session's level only
    {kRowWrite, 2005, UINT16, 1, kItemAccessFailed},
    // the write-protect flags (the set point's lock mask is 9): no session
    // sets them, whatever its level, so the set point stays writable
    {kRowWrite, 451, UINT8, 9, kItemAccessFailed},
    {kRowWrite, 451, UINT8, 1, kItemAccessFailed},
    {kRowWrite, 1001, UINT16, 505, kItemDone},
};

}  // namespace platformrows
