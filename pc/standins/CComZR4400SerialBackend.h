// Stand-in for the ZR4400 serial backend: keeps the serial configuration it
// is given; every device operation answers 8.
#pragma once

#include "standins/StandinBackend.h"

class CComZR4400SerialBackend : public CStandinSerialBackend
{
    Q_OBJECT
public:
    CComZR4400SerialBackend() = default;
    ~CComZR4400SerialBackend() override = default;
};
