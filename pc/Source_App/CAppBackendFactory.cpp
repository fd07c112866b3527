/*
 * Keeps at most one communication backend and replaces it when new connection settings arrive. A
 * change runs in a fixed order: receivers are told that there is no backend, the old one is
 * stopped and deleted, then a new one is built, configured and announced. If the settings name no
 * backend, or building it fails, the object is left without one and the first announcement stands.
 */
#include "Source_App/CAppBackendFactory.h"

#include "Source_App/CAppConnectionSettingsConverter.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CException.h"
#include "Source_App/CAppTransferBorder.h"
#include "Source_App/CComDemoBackend.h"
#include "Source_Com/CCom5ByteSerialBackend.h"
#include "Source_Com/CComAsipEthernetBackend.h"
#include "Source_Com/CComAsipSerialBackend.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Com/CComVariableLengthSerialBackend.h"
#include "Source_Com/CComZR4400SerialBackend.h"

#include <memory>

namespace {

const char* const kBackendFactorySourceFile = "Source_App\\CAppBackendFactory";

// Creates and configures one backend type, which needs a default constructor and a matching
// setInterfaceConfiguration. The unique_ptr frees the object if configuring throws. An error code
// is not treated as a failure here: the backend is returned all the same, and the caller owns it
// and must check the result.
template <class Backend, class Configuration>
CComAbstractBackend* configured(const Configuration& configuration, E_ComErrorCode* result)
{
    auto backend = std::make_unique<Backend>();
    *result = backend->setInterfaceConfiguration(configuration);
    return backend.release();
}

} // namespace

CAppBackendFactory::CAppBackendFactory() : QObject(nullptr)
{
    CAppConnectionSettings::registerMetaType();
}

CAppBackendFactory::~CAppBackendFactory()
{
    // A running transfer is aborted and its thread awaited before the link
    // it borrows goes.
    AppTransferBorder::abortAwaitAndDelete(m_pBackend.data());
}

void CAppBackendFactory::slotChangeBackend(CAppConnectionSettings newConnectionSettings)
{
    // Sent before the deletion so that directly connected receivers can drop their pointer while
    // the old backend still exists.
    emit signalBackendChanged(nullptr);
    // Null when a receiver deleted it during the announcement.
    AppTransferBorder::abortAwaitAndDelete(m_pBackend.data());
    // Cleared before anything below can return or throw, so no early exit leaves a pointer to the
    // old backend.
    m_pBackend = nullptr;
    try {
        const int type = newConnectionSettings.getBackendType();
        // The cast lets one comparison reject both ends: -1 becomes 4294967295. It relies on
        // e_bt_AsipEthernet being the highest type, so a type numbered above it would be refused
        // here.
        if (static_cast<unsigned>(type) > CAppConnectionSettings::e_bt_AsipEthernet)
            throw CException(kBackendFactorySourceFile, "slotChangeBackend", __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE,
                             "Unknown backend type");
        // Choosing no backend is a normal request, so it ends without an error report.
        if (type == CAppConnectionSettings::e_bt_None)
            return;
        E_ComErrorCode result = TOOL_ERROR_COM_NONE;
        // Owned locally until it is known to be configured; the throw below then deletes a backend
        // whose configuration failed.
        std::unique_ptr<CComAbstractBackend> backend(createBackend(type, newConnectionSettings, &result));
        if (result != TOOL_ERROR_COM_NONE)
            throw CException(kBackendFactorySourceFile, "slotChangeBackend", __LINE__, result, QString());
        if (!backend)
            return;
        // Stored before the signal, so a receiver that deletes the backend or asks for another
        // change works on the current one.
        m_pBackend = backend.release();
        emit signalBackendChanged(m_pBackend.data());
    } catch (const CException& exception) {
        CMessageHandler::getInstance()->handleException(exception, nullptr, "", 3, true);
    } catch (...) {
    }
}

// Writes the result only when a backend is made, so the caller must set it beforehand. A type
// without a case gives null and leaves the result untouched.
CComAbstractBackend* CAppBackendFactory::createBackend(int backendType, const CAppConnectionSettings& settings,
                                                       E_ComErrorCode* result)
{
    const CComInterfaceEthernetConfiguration ethernet(settings.getIpAddress(), settings.getPort());
    switch (backendType) {
    // The demo simulates a device and grants any role without a log-on: it
    // never gets the address of a real one.
    case CAppConnectionSettings::e_bt_Demo:
        return configured<CComDemoBackend>(CComInterfaceEthernetConfiguration(), result);
    case CAppConnectionSettings::e_bt_AsipEthernet: return configured<CComAsipEthernetBackend>(ethernet, result);
    case CAppConnectionSettings::e_bt_AsipSerial:
        return configured<CComAsipSerialBackend>(createSerialConfiguration(settings), result);
    case CAppConnectionSettings::e_bt_5ByteSerial:
        return configured<CCom5ByteSerialBackend>(createSerialConfiguration(settings), result);
    case CAppConnectionSettings::e_bt_VlSerial:
        return configured<CComVariableLengthSerialBackend>(createSerialConfiguration(settings), result);
    case CAppConnectionSettings::e_bt_ZR4400Serial:
        return configured<CComZR4400SerialBackend>(createSerialConfiguration(settings), result);
    default: return nullptr;
    }
}

// Translates the stored settings into the serial configuration, shared by all four serial
// backends. Port name, generator type and integration level are passed on without the converter.
CComInterfaceSerialConfiguration CAppBackendFactory::createSerialConfiguration(CAppConnectionSettings settings) const
{
    const CAppConnectionSettingsConverter converter;
    CComInterfaceSerialConfiguration configuration;
    configuration.setBaudRate(converter.convertBaudRate(settings.getBaudRate()));
    configuration.setPortName(settings.getComPort());
    configuration.setDataBits(converter.convertDataSettings(settings.getDataSettings()));
    configuration.setFlowControl(converter.convertFlowControl(settings.getFlowControl()));
    configuration.setParity(converter.convertParity(settings.getParity()));
    configuration.setProtocolType(converter.convertSerialProtocolType(settings.getSerialProtocol()));
    configuration.setStopBits(converter.convertStopBit(settings.getStopBit()));
    // The generator type goes into two fields, here as it is and below as an unsigned number; a
    // change to one should consider the other.
    configuration.setSpareSetting(settings.getGeneratorType());
    configuration.setGeneratorType(static_cast<quint32>(settings.getGeneratorType()));
    configuration.setIntegrationLevel(settings.getGeneratorIntegrationLevel());
    return configuration;
}
