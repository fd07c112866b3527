// The number texts of the data log's CSV lines, written straight into a
// character buffer.
#pragma once

// Bytes a number text below can take at most.
constexpr int kCsvNumberTextMax = 32;

// Writes value as printf's "%g" writes it (six significant digits, trailing
// zeros of the fraction and a bare point dropped, the exponent form below
// 1e-4 and from 1e6 on; "nan", "inf" as std::to_chars writes them) at out,
// which holds kCsvNumberTextMax bytes, and returns the end of the text.
// The usual magnitudes take a short path of their own; the text is the same
// as std::to_chars(general, 6) gives for every value.
char* csvGeneralNumber(char* out, double value);
