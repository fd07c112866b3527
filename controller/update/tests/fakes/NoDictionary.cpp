// The network records use no parameter: the parameter manager that the
// singletons may create gets an empty dictionary.

#include "model/CParameterManager.h"

std::uint16_t CParameterDictionary_createParameters(CParameterManager* /*manager*/) { return 0; }
