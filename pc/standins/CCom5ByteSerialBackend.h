// Stand-in for the 5-byte serial backend: keeps the serial configuration it
// is given; every device operation answers 8.
#pragma once

#include "standins/StandinBackend.h"

class CCom5ByteSerialBackend : public CStandinSerialBackend
{
    Q_OBJECT
public:
    CCom5ByteSerialBackend() = default;
    ~CCom5ByteSerialBackend() override = default;
};
