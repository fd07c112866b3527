#ifndef C_ACCESS_CODE_CALCULATOR_H
#define C_ACCESS_CODE_CALCULATOR_H

// The access-code calculator of the interfaces' log-on, as the package
// singletons create it. The calculator implements these operations.

struct CAccessCodeCalculator;

// A new calculator (it needs no start); null when out of memory.
CAccessCodeCalculator* CAccessCodeCalculator_Create(void);
// Frees the calculator. Null does nothing.
void CAccessCodeCalculator_Destroy(CAccessCodeCalculator* me);

// The calculator, created on first use; null when out of memory.
CAccessCodeCalculator* CAccessCodeCalculator_getInstance(void);

#endif
