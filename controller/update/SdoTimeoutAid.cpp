/*
 * Turns one environment variable into the time-out of both SDO paths, so that clients and
 * parameter transfers agree.
 */
#include "update/SdoTimeoutAid.h"

#include <cstdlib>

#include "model/CParameter.h"
#include "update/CSdoClient.h"

void SdoTimeoutAid_take(void) {
    const char* text = std::getenv(kSdoTimeoutAidVariable);
    if (text == nullptr || *text == '\0') {
        return;
    }
    char* end = nullptr;
    const long ms = std::strtol(text, &end, 10);
    // Trailing text such as "250ms" leaves end before the terminator and is refused.
    if (*end == '\0' && ms > 0 && ms <= kSdoClientLongestTimeout) {
        CSdoClient_setDefaultTimeout(static_cast<int>(ms));
        CParameter_setSdoTimeout(static_cast<int>(ms));
    }
}
