/*
 * Shares one counted data block between handles and copies it when a sharing handle is about to
 * write. Every handle holds one count on its block; release gives it up and deletes the block with
 * the last one. Both setters call detach before they touch a list, so their changes stay out of
 * the blocks of other handles.
 */
#include "Source_App/CAppSmartStorageFingerprint.h"

#include "Source_Com/CComParamVal.h"

CAppSmartStorageFingerprintData::CAppSmartStorageFingerprintData()
    : ref(0), empty(true), serviceParameters(nullptr), userParameters(nullptr)
{
}

// The count starts at 0, not at the other's value, because no handle holds the new block yet;
// detach adds the first one.
CAppSmartStorageFingerprintData::CAppSmartStorageFingerprintData(const CAppSmartStorageFingerprintData& other)
    : ref(0)
    , empty(other.empty)
    , serviceParameters(other.serviceParameters ? new CComParamValList(*other.serviceParameters) : nullptr)
    , userParameters(other.userParameters ? new CComParamValList(*other.userParameters) : nullptr)
{
}

CAppSmartStorageFingerprintData::~CAppSmartStorageFingerprintData()
{
    delete serviceParameters;
    delete userParameters;
}

CAppSmartStorageFingerprint::CAppSmartStorageFingerprint() : m_pData(new CAppSmartStorageFingerprintData)
{
    m_pData->ref.ref();
}

CAppSmartStorageFingerprint::CAppSmartStorageFingerprint(const CAppSmartStorageFingerprint& other)
    : m_pData(other.m_pData)
{
    m_pData->ref.ref();
}

CAppSmartStorageFingerprint& CAppSmartStorageFingerprint::operator=(const CAppSmartStorageFingerprint& other)
{
    if (other.m_pData != m_pData) {
        // The new block is counted before the old one is released. Handles already on the same
        // block, self-assignment included, skip all of this.
        other.m_pData->ref.ref();
        release(m_pData);
        m_pData = other.m_pData;
    }
    return *this;
}

CAppSmartStorageFingerprint::~CAppSmartStorageFingerprint() { release(m_pData); }

void CAppSmartStorageFingerprint::release(CAppSmartStorageFingerprintData* data)
{
    if (!data->ref.deref())
        delete data;
}

void CAppSmartStorageFingerprint::detach()
{
    if (m_pData->ref.loadAcquire() == 1)
        return;
    // The copy is made while this handle's count still keeps the old block alive. With two sharing
    // handles the old count drops from 2 to 1 and the copy starts with 1.
    auto* own = new CAppSmartStorageFingerprintData(*m_pData);
    own->ref.ref();
    release(m_pData);
    m_pData = own;
}

void CAppSmartStorageFingerprint::setServiceParameters(CComParamValList* list)
{
    detach();
    if (m_pData->serviceParameters != list)
        delete m_pData->serviceParameters;
    m_pData->serviceParameters = list;
    m_pData->empty = false;
}

void CAppSmartStorageFingerprint::setUserParameters(CComParamValList* list)
{
    detach();
    if (m_pData->userParameters != list)
        delete m_pData->userParameters;
    m_pData->userParameters = list;
    m_pData->empty = false;
}
