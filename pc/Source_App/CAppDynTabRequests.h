// What the parameter dump of the application management asks of a dynamic
// tab: its id and its request list (every parameter the tab shows, built
// first when the tab has not built it yet) with the number of entries. The
// dynamic tab implements it; the management never owns a tab.
#pragma once

#include "Source_App/CAppParamVal.h"

class CAppDynTabRequests
{
public:
    virtual ~CAppDynTabRequests() = default;
    virtual int getTabId() const = 0;
    virtual qint32 getRequestCount() = 0;
    virtual CAppParamValList getRequestList() = 0;
};
