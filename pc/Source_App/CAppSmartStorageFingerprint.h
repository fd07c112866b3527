// CAppSmartStorageFingerprint: the fingerprint of a description's software
// version, its service and user parameter sets. A cheap-to-copy handle over
// one reference-counted data block that copies share until one of them is
// written (copy on write).
//
// The block owns its two lists: a stored list is deleted with the block or
// when another list replaces it, and a copy on write copies the lists into
// lists of its own. The count changes atomically, so handles that share a
// block may be copied and dropped on different threads; one handle is
// written by one thread at a time.
#pragma once

#include <QAtomicInt>

class CComParamValList;

class CAppSmartStorageFingerprintData
{
public:
    CAppSmartStorageFingerprintData();
    // A block with the other's flag and copies of the lists it has.
    explicit CAppSmartStorageFingerprintData(const CAppSmartStorageFingerprintData& other);
    CAppSmartStorageFingerprintData& operator=(const CAppSmartStorageFingerprintData&) = delete;
    virtual ~CAppSmartStorageFingerprintData();

    QAtomicInt ref;                 // handles sharing the block
    bool empty;                     // no parameter set stored yet
    CComParamValList* serviceParameters;
    CComParamValList* userParameters;
};

class CAppSmartStorageFingerprint
{
public:
    // A fresh block: empty, no lists.
    CAppSmartStorageFingerprint();
    CAppSmartStorageFingerprint(const CAppSmartStorageFingerprint& other);
    CAppSmartStorageFingerprint& operator=(const CAppSmartStorageFingerprint& other);
    virtual ~CAppSmartStorageFingerprint();

    bool isEmpty() const { return m_pData->empty; }
    // The stored sets; null when absent. Owned by the fingerprint.
    const CComParamValList* getServiceParameters() const { return m_pData->serviceParameters; }
    const CComParamValList* getUserParameters() const { return m_pData->userParameters; }

    // Store a set (the fingerprint takes it over) and clear the empty flag;
    // a shared block is first copied, so other handles keep their sets.
    void setServiceParameters(CComParamValList* list);
    void setUserParameters(CComParamValList* list);

    // Handles sharing this one's block, this one included.
    int shareCount() const { return m_pData->ref.loadAcquire(); }

private:
    void detach();
    static void release(CAppSmartStorageFingerprintData* data);

    CAppSmartStorageFingerprintData* m_pData;
};
