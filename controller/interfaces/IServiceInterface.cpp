/*
 * Guards the operation table: a record either gets a table with every slot filled or none, since
 * the inline calls in the header use the slots unchecked.
 */
#include "interfaces/IServiceInterface.h"

int IServiceInterface_isUsable(const IServiceInterface* me) {
    if (me == nullptr || me->vtbl == nullptr) {
        return 0;
    }
    const IServiceInterfaceVtbl* t = me->vtbl;
    return (t->connectionTimeout != nullptr && t->getStatus != nullptr && t->readParameter != nullptr &&
            t->writeParameter != nullptr && t->requestControl != nullptr && t->releaseControl != nullptr &&
            t->dataTransfer != nullptr && t->getNextBlockSize != nullptr && t->readBlock != nullptr &&
            t->writeBlock != nullptr && t->notifyLinkState != nullptr && t->readLimit != nullptr &&
            t->getReadSize != nullptr)
               ? 1
               : 0;
}

int IServiceInterface_Init(IServiceInterface* me, const IServiceInterfaceVtbl* vtbl) {
    if (me == nullptr) {
        return 1;
    }
    // Stored before the check because isUsable looks at the record; a failed check takes it out
    // again.
    me->vtbl = vtbl;
    if (!IServiceInterface_isUsable(me)) {
        me->vtbl = nullptr;
        return 1;
    }
    return 0;
}
