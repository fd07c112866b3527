// Stand-in of the CSV export writer until the data-file package comes: a
// header with the device (type, integration level, software version) and
// one ';'-separated line per message or event. The file is complete when
// the call returns. A file that cannot be opened or written raises a
// CException (20501) after the file is closed. Goes when its part comes.
#pragma once

#include "Source_Com/CComEvent.h"
#include "Source_Com/CComMessage.h"
#include "standins/csv/CAppDataToCsvInfo.h"

class CAppDataToCsvAdapter
{
public:
    // A null list raises a CException (20751).
    static void writeMessageList(const CAppDataToCsvInfo& info, const CComMessageList* messages);
    static void writeEventList(const CAppDataToCsvInfo& info, const CComEventList* events);
};
