#ifndef FAKE_PARAMETER_MANAGER_H
#define FAKE_PARAMETER_MANAGER_H

// Stand-in for the parameter manager as parameters see it: flags, the remote
// switch and an index map for linked parameters. install() makes it the
// manager interface of all parameters; adopt() gives it a parameter.

#include <cstdint>
#include <map>

#include "model/CParameter.h"

struct FakeParameterManager {
    std::uint8_t writeProtectFlags = 0;
    std::uint16_t logActivationFlags = 0;
    int remoteAccessEnabled = 1;
    std::map<std::uint16_t, CParameter*> parameters;
    int internalReads = 0;

    CParameterManager* handle() { return reinterpret_cast<CParameterManager*>(this); }
    // Enters the parameter under its index and becomes its manager.
    void adopt(CParameter* parameter);

    static void install();    // interface of this fake for every parameter
    static void uninstall();  // no manager interface
};

#endif
