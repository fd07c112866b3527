#ifndef I_SERVICE_INTERFACE_H
#define I_SERVICE_INTERFACE_H

// The operation table through which a service application layer reaches the
// interface object behind it (parameters, control access, data transfer).
// The implementing object embeds an IServiceInterface, points it at its
// operation table with IServiceInterface_Init and hands its address to
// CServiceApplicationLayer_setServiceInterface; every operation gets that
// address first. An implementation provides every slot.
//
// Values cross this table in host order; a string value (type 95) crosses
// it as its length byte followed by the characters. Value buffers are
// kServiceValueBufferSize bytes. The interface type passed is the calling
// application layer's own (InterfaceType); which interface id the
// implementing object uses is its own business.
//
// Result codes carried as item results (the implementing object's): the
// ItemResult values of ServiceProtocol.h (kItemRead read done or transfer
// opened, kItemDone write, control or transfer step done, the others
// refusals of parameter access, transfers and control access).

#include <cstdint>

struct IServiceInterface;

// Size of every value buffer that crosses this table: the largest value of a
// request (a length byte and 255 characters, or an object name of 255
// characters and its ending zero byte).
constexpr int kServiceValueBufferSize = 256;

// What a read of a parameter delivers: its value or one of its limits.
enum ServiceReadKind : std::int32_t {
    READ_VALUE = 0,
    READ_LOWER_LIMIT = 1,
    READ_UPPER_LIMIT = 2
};

struct IServiceInterfaceVtbl {
    // 1. No request arrived for the supervision time; ends an open transfer.
    void (*connectionTimeout)(IServiceInterface* me);
    // 2. The status byte that goes into byte 0 of every response.
    std::uint8_t (*getStatus)(IServiceInterface* me, std::int32_t interfaceType);
    // 3. Reads the value of index/subindex into value, its type code into
    // typeCode. kItemRead when a value was delivered, else the item result.
    int (*readParameter)(IServiceInterface* me, std::uint16_t index, std::uint8_t subindex,
                         std::uint8_t interfaceType, std::int32_t* typeCode, std::uint8_t* value);
    // 4. Writes the value of the type code to index/subindex; the item result
    // (kItemDone done).
    int (*writeParameter)(IServiceInterface* me, std::uint16_t index, std::uint8_t subindex,
                          std::uint8_t interfaceType, std::int32_t typeCode, const std::uint8_t* value);
    // 5., 6. Takes or gives back control access; the item result (kItemDone done).
    int (*requestControl)(IServiceInterface* me, std::int32_t interfaceType);
    int (*releaseControl)(IServiceInterface* me, std::int32_t interfaceType);
    // 7. One step of a transfer (ServiceTransferType 1..6). objectName: the
    // zero-ended name for the selects, else null. handle: in/out (0 in for
    // the selects). size: in/out for the selects (bytes), else null. The
    // item result (kItemRead opened by select read, kItemDone step done).
    int (*dataTransfer)(IServiceInterface* me, std::int32_t interfaceType, std::int32_t transferType,
                        const char* objectName, std::uint8_t* handle, std::uint32_t* size);
    // 8. Bytes that the next value of the handle occupies after its result
    // and type-code bytes; 0 when none is due.
    int (*getNextBlockSize)(IServiceInterface* me, std::int32_t interfaceType, std::uint8_t handle);
    // 9. Delivers the next value of the handle and leaves in blockFlag 2 when
    // more follow, 1 after the last. kItemRead when a value was delivered, else the
    // item result.
    int (*readBlock)(IServiceInterface* me, std::int32_t interfaceType, std::int32_t* typeCode,
                     std::uint8_t* value, std::uint8_t handle, std::int32_t* blockFlag);
    // 10. Takes one value for the handle; blockFlag 1 marks the value that
    // completes the transfer. kItemDone when taken, else the item result.
    int (*writeBlock)(IServiceInterface* me, std::int32_t interfaceType, std::int32_t* typeCode,
                      const std::uint8_t* value, std::uint8_t handle, std::int32_t* blockFlag);
    // 11. The link layer's state; 0: it could not open its device.
    void (*notifyLinkState)(IServiceInterface* me, std::int32_t linkState);
    // 12. Reads the lower (READ_LOWER_LIMIT) or upper (READ_UPPER_LIMIT)
    // limit of index/subindex in the parameter's type, as readParameter: 0
    // when a value was delivered (a parameter without limits delivers a zero
    // value of its type; a string an empty one), else the item result.
    int (*readLimit)(IServiceInterface* me, std::uint16_t index, std::uint8_t subindex,
                     std::int32_t which, std::uint8_t interfaceType, std::int32_t* typeCode,
                     std::uint8_t* value);
    // 13. Bytes that the value a read of index/subindex (kind: ServiceReadKind)
    // would deliver occupies after its result and type-code bytes (a string:
    // its length byte and characters); 0 when the read would deliver none.
    // Reads nothing and runs no observer: the application layer asks before
    // any item of a read request runs, so that a request whose answer would
    // pass 255 bytes is refused before it has any effect. A figure too large
    // can only refuse a request that would have fit; one too small lets the
    // read run and the answer become the error reply after all.
    int (*getReadSize)(IServiceInterface* me, std::uint16_t index, std::uint8_t subindex,
                       std::int32_t kind, std::uint8_t interfaceType);
};

struct IServiceInterface {
    const IServiceInterfaceVtbl* vtbl;
};

// Points the record at its operation table. 0 done; 1 when the record or
// the table is null or a slot is missing (the record is then left without a
// table, which the application layer treats as no interface).
int IServiceInterface_Init(IServiceInterface* me, const IServiceInterfaceVtbl* vtbl);
// 1 when the record has a complete table.
int IServiceInterface_isUsable(const IServiceInterface* me);

inline void IServiceInterface_connectionTimeout(IServiceInterface* me) { me->vtbl->connectionTimeout(me); }
inline std::uint8_t IServiceInterface_getStatus(IServiceInterface* me, std::int32_t interfaceType) {
    return me->vtbl->getStatus(me, interfaceType);
}
inline int IServiceInterface_readParameter(IServiceInterface* me, std::uint16_t index, std::uint8_t subindex,
                                           std::uint8_t interfaceType, std::int32_t* typeCode,
                                           std::uint8_t* value) {
    return me->vtbl->readParameter(me, index, subindex, interfaceType, typeCode, value);
}
inline int IServiceInterface_writeParameter(IServiceInterface* me, std::uint16_t index, std::uint8_t subindex,
                                            std::uint8_t interfaceType, std::int32_t typeCode,
                                            const std::uint8_t* value) {
    return me->vtbl->writeParameter(me, index, subindex, interfaceType, typeCode, value);
}
inline int IServiceInterface_requestControl(IServiceInterface* me, std::int32_t interfaceType) {
    return me->vtbl->requestControl(me, interfaceType);
}
inline int IServiceInterface_releaseControl(IServiceInterface* me, std::int32_t interfaceType) {
    return me->vtbl->releaseControl(me, interfaceType);
}
inline int IServiceInterface_dataTransfer(IServiceInterface* me, std::int32_t interfaceType,
                                          std::int32_t transferType, const char* objectName,
                                          std::uint8_t* handle, std::uint32_t* size) {
    return me->vtbl->dataTransfer(me, interfaceType, transferType, objectName, handle, size);
}
inline int IServiceInterface_getNextBlockSize(IServiceInterface* me, std::int32_t interfaceType,
                                              std::uint8_t handle) {
    return me->vtbl->getNextBlockSize(me, interfaceType, handle);
}
inline int IServiceInterface_readBlock(IServiceInterface* me, std::int32_t interfaceType, std::int32_t* typeCode,
                                       std::uint8_t* value, std::uint8_t handle, std::int32_t* blockFlag) {
    return me->vtbl->readBlock(me, interfaceType, typeCode, value, handle, blockFlag);
}
inline int IServiceInterface_writeBlock(IServiceInterface* me, std::int32_t interfaceType, std::int32_t* typeCode,
                                        const std::uint8_t* value, std::uint8_t handle, std::int32_t* blockFlag) {
    return me->vtbl->writeBlock(me, interfaceType, typeCode, value, handle, blockFlag);
}
inline void IServiceInterface_notifyLinkState(IServiceInterface* me, std::int32_t linkState) {
    me->vtbl->notifyLinkState(me, linkState);
}
inline int IServiceInterface_readLimit(IServiceInterface* me, std::uint16_t index, std::uint8_t subindex,
                                       std::int32_t which, std::uint8_t interfaceType, std::int32_t* typeCode,
                                       std::uint8_t* value) {
    return me->vtbl->readLimit(me, index, subindex, which, interfaceType, typeCode, value);
}
inline int IServiceInterface_getReadSize(IServiceInterface* me, std::uint16_t index, std::uint8_t subindex,
                                         std::int32_t kind, std::uint8_t interfaceType) {
    return me->vtbl->getReadSize(me, index, subindex, kind, interfaceType);
}

#endif
