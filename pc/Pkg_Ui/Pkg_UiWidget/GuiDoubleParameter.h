// What the two double-parameter fields share: a 32-bit device value kept in
// two consecutive 16-bit parameters, the own parameter (id n) holding the
// upper half and its partner (id n + 1, same sub-id) the lower half. The
// halves are combined as the parameter's type says: unsigned types give an
// unsigned number, signed types a signed one. GUI thread only.
#pragma once

#include "Source_App/CAppParamVal.h"

namespace GuiDoubleParameter {
// sint16, uint16, sint32 and uint32 carry halves; no other type does.
bool isHalfType(CComVariant::E_Type type);
// The request for the partner of the own parameter: id + 1, the sub-id, a
// zero value of the type (the type the device is read with), limits sint32
// 0, error code 0.
CAppParamVal partnerRequest(int ownId, int ownSubId, CComVariant::E_Type type);
// An answer that carries the partner's value: id own + 1, the own sub-id
// and an error code that reports success.
bool isPartnerAnswer(const CAppParamVal& answer, int ownId, int ownSubId);
// The lower 16 bits of a half.
quint32 halfBits(const CComVariant& half);
// The halves combined: type unsigned, 0 to 4294967295; signed, the 32 bits
// as a signed number.
double combined(const CComVariant& high, const CComVariant& low, CComVariant::E_Type type);
// The number shown for a device value: value x scale (0 counts as 1),
// rounded to `decimals` places, halves away from zero.
double shownNumber(double value, double scale, int decimals);
}
