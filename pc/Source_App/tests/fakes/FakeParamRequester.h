// A requester of parameter values, as the fingerprint tab is one: its
// signal reaches the management's slot directly, so that the management
// can name it as the sender of the request.
#pragma once

#include "Source_Com/CComParamDef.h"
#include "Source_Com/CComParamVal.h"

#include <QObject>

class FakeParamRequester : public QObject
{
    Q_OBJECT
signals:
    void signalRequestParamValues(CComParamDefList requestValues, int additionalParameter);
};
