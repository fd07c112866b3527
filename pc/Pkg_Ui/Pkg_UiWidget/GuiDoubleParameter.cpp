/*
 * Stateless steps that turn two 16-bit halves into one number for display. partnerRequest asks for
 * the lower half and isPartnerAnswer recognises the reply by the same id arithmetic, so the two
 * must change together. combined joins the halves through halfBits; shownNumber scales and rounds.
 */
#include "Pkg_Ui/Pkg_UiWidget/GuiDoubleParameter.h"

#include "Source_Com/ComErrorCodes.h"

#include <cmath>

namespace GuiDoubleParameter {
bool isHalfType(CComVariant::E_Type type)
{
    return type == CComVariant::sint16 || type == CComVariant::uint16 || type == CComVariant::sint32 ||
           type == CComVariant::uint32;
}

CAppParamVal partnerRequest(int ownId, int ownSubId, CComVariant::E_Type type)
{
    CAppParamVal request(ownId + 1, ownSubId);
    request.setValue(CComVariant(type));
    request.setLowerLimit(CComVariant(qint32(0), CComVariant::sint32));
    request.setUpperLimit(CComVariant(qint32(0), CComVariant::sint32));
    request.setErrorCode(0);
    return request;
}

bool isPartnerAnswer(const CAppParamVal& answer, int ownId, int ownSubId)
{
    return answer.getId() == ownId + 1 && answer.getSubId() == ownSubId && comIsSuccess(answer.getErrorCode());
}

quint32 halfBits(const CComVariant& half)
{
    const quint32 bits = CComVariant::isSignedType(half.getType()) ? static_cast<quint32>(half.toSint32())
                                                                   : half.toUint32();
    // The mask drops the sign extension of a negative half: -2 arrives as 0xFFFFFFFE, whose upper
    // bits would overwrite the high half in combined().
    return bits & 0xFFFFu;
}

double combined(const CComVariant& high, const CComVariant& low, CComVariant::E_Type type)
{
    const quint32 bits = (halfBits(high) << 16) | halfBits(low);
    // Halves 0xFFFF and 0xFFFE give -2 when signed, 4294967294 when unsigned.
    if (CComVariant::isSignedType(type))
        return static_cast<double>(static_cast<qint32>(bits));
    return static_cast<double>(bits);
}

double shownNumber(double value, double scale, int decimals)
{
    const double p = std::pow(10.0, decimals < 0 ? 0 : decimals);
    const double y = value * (scale == 0.0 ? 1.0 : scale) * p;
    return std::round(y) / p;
}
}
