// Stand-in for the variable-length serial backend: keeps the serial configuration it
// is given; every device operation answers 8.
#pragma once

#include "standins/StandinBackend.h"

class CComVariableLengthSerialBackend : public CStandinSerialBackend
{
    Q_OBJECT
public:
    CComVariableLengthSerialBackend() = default;
    ~CComVariableLengthSerialBackend() override = default;
};
