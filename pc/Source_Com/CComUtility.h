// Empty class of the communication layer; nothing creates one.
#pragma once

class CComUtility
{
public:
    CComUtility() = default;
    virtual ~CComUtility() = default;
};
