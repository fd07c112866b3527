#ifndef SDO_TIMEOUT_AID_H
#define SDO_TIMEOUT_AID_H

// Test aid of the controller programs: $KM09_SDO_TIMEOUT_MS (1 to 32767)
// is the SDO time-out in ms that the program's SDO clients start with
// (CSdoClient_setDefaultTimeout) and that every parameter transfer takes
// (CParameter_setSdoTimeout), for tests whose simulated slaves run in a
// process that a busy host starves. Unset or out of range: the defaults
// (100 ms) stay.
constexpr const char kSdoTimeoutAidVariable[] = "KM09_SDO_TIMEOUT_MS";

// Takes the variable's value, if any. Runs before the program's services
// are created.
void SdoTimeoutAid_take(void);

#endif
