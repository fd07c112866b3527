/*
 * Answers a connected tab's parameter requests by direct signal and slot calls, keeping each
 * request's tag and sender for the test to inspect.
 */
#include "fakes/FingerprintFakeManagement.h"

#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticFingerprint_Gui.h"

void FingerprintFakeManagement::connectTab(C_UiTabStaticFingerprint* tab)
{
    connect(tab, SIGNAL(signalRequestParamValues(CComParamDefList, int)), this,
            SLOT(slotGetParameters(CComParamDefList, int)));
    connect(this, SIGNAL(signalReceivedParameterList(CComParamValList, QObject*, int)), tab,
            SLOT(slotProcessParameterResponse(CComParamValList, QObject*, int)));
}

void FingerprintFakeManagement::slotGetParameters(CComParamDefList definitions, int additionalParam)
{
    requestTags.append(additionalParam);
    requesters.append(sender());
    CComParamValList answer;
    if (!transferRunning) {
        for (const CComParamDef& definition : definitions) {
            if (device.contains(definition.getId()))
                answer.append(device.value(definition.getId()));
        }
    }
    // Runs after the lookup, so it can also fill an answer that a running transfer left empty.
    if (tamper)
        tamper(answer, additionalParam);
    emit signalReceivedParameterList(answer, sender(), additionalParam);
}
