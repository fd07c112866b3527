#ifndef CRTC_H
#define CRTC_H

// The real-time clock "/dev/rtc" on the device-file base; it has no hardware
// number of its own and is written by the clock device after the system
// clock was set. The clock is written in UTC.

#include "adapter/core/AdapterTypes.h"
#include "adapter/core/CDFile.h"
#include "adapter/core/Cfd.h"

struct CRtc {
    CDFile* itsCDFile;
    Cfd* itsCfd;
};

// Allocates and initialises (creates its CDFile); null on failure.
CRtc* CRtc_Create(Cfd* table);
// Destroys its CDFile (releasing its descriptor) and frees; null does nothing.
void CRtc_Destroy(CRtc* me);
CDFile* CRtc_getItsCDFile(const CRtc* me);

// Opens "/dev/rtc" write-only; the CDFile's descriptor or -1 ("CRtc
// allready opened!!!" while its reader runs).
AdapterFd CRtc_open(CRtc* me, const char* address, int callbackFlag);
// Closes it. 0 or -1.
int CRtc_close(CRtc* me, AdapterFd fd);
// The CDFile's descriptor, or -1.
AdapterFd CRtc_getFd(CRtc* me);
// Writes the board's current time into the real-time clock as UTC
// (RTC_SET_TIME, daylight-saving flag 0). The request's result, or -1.
int CRtc_setSysTimeToRtc(CRtc* me);

#endif
