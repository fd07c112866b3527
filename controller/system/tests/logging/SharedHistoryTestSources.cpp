// The logging manager's tests link the real logging manager, for which the
// system tests link a stand-in; they share the histories' test helpers and
// the stand-ins of the parameter read-back and the CANopen lines with the
// system tests.
#include "HistoryTestSupport.cpp"
#include "fakes/FakeParameterReadBack.cpp"
