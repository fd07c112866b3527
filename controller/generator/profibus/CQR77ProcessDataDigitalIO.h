#ifndef CQR77_PROCESS_DATA_DIGITAL_IO_H
#define CQR77_PROCESS_DATA_DIGITAL_IO_H

// One digital input or output of the Profibus process data: four values and
// the numbers of the parameters that mirror them. Values are read and written
// under the record's lock; channel and parameter numbers are fixed at
// creation and read without it.

#include <cstdint>

#include "framework/RiCOS.h"

struct CQR77ProcessDataDigitalIO {
    std::uint8_t channelIdent;
    std::uint16_t channelIdentIndex;
    std::uint16_t flag;
    std::uint16_t flagIndex;
    RiCOSMutex lock;
    std::uint32_t channel;
    std::uint16_t timeFactor;
    std::uint16_t timeFactorIndex;
    std::uint16_t timeValue;
    std::uint16_t timeValueIndex;
};

void CQR77ProcessDataDigitalIO_Init(CQR77ProcessDataDigitalIO* me, std::uint8_t channel, std::uint16_t channelIdentIndex, std::uint16_t timeValueIndex, std::uint16_t timeFactorIndex, std::uint16_t flagIndex, std::uint8_t channelIdent, std::uint16_t timeValue, std::uint16_t timeFactor, std::uint16_t flag);
// A zero-filled record run through the Init; null when out of memory.
CQR77ProcessDataDigitalIO* CQR77ProcessDataDigitalIO_Create(std::uint8_t channel, std::uint16_t channelIdentIndex, std::uint16_t timeValueIndex, std::uint16_t timeFactorIndex, std::uint16_t flagIndex, std::uint8_t channelIdent, std::uint16_t timeValue, std::uint16_t timeFactor, std::uint16_t flag);
// Releases the record's lock.
void CQR77ProcessDataDigitalIO_Cleanup(CQR77ProcessDataDigitalIO* me);
// Cleanup and free; null is ignored.
void CQR77ProcessDataDigitalIO_Destroy(CQR77ProcessDataDigitalIO* me);

// Locked value accessors; a setter keeps as many low bits as the field has,
// the exponent reads back sign-extended.
std::uint8_t CQR77ProcessDataDigitalIO_getChannelIdent(CQR77ProcessDataDigitalIO* me);
void CQR77ProcessDataDigitalIO_setChannelIdent(CQR77ProcessDataDigitalIO* me, std::int32_t value);
std::uint16_t CQR77ProcessDataDigitalIO_getFlag(CQR77ProcessDataDigitalIO* me);
void CQR77ProcessDataDigitalIO_setFlag(CQR77ProcessDataDigitalIO* me, std::int32_t value);
std::uint16_t CQR77ProcessDataDigitalIO_getTimeFactor(CQR77ProcessDataDigitalIO* me);
void CQR77ProcessDataDigitalIO_setTimeFactor(CQR77ProcessDataDigitalIO* me, std::int32_t value);
std::uint16_t CQR77ProcessDataDigitalIO_getTimeValue(CQR77ProcessDataDigitalIO* me);
void CQR77ProcessDataDigitalIO_setTimeValue(CQR77ProcessDataDigitalIO* me, std::int32_t value);

// Parameter numbers (no lock; fixed at creation).
std::uint16_t CQR77ProcessDataDigitalIO_getChannelIdentIndex(const CQR77ProcessDataDigitalIO* me);
std::uint16_t CQR77ProcessDataDigitalIO_getFlagIndex(const CQR77ProcessDataDigitalIO* me);
std::uint16_t CQR77ProcessDataDigitalIO_getTimeFactorIndex(const CQR77ProcessDataDigitalIO* me);
std::uint16_t CQR77ProcessDataDigitalIO_getTimeValueIndex(const CQR77ProcessDataDigitalIO* me);

#endif
