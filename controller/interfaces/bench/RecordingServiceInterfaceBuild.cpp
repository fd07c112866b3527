// The tests' recording service interface, built into the benchmark program
// so that both sides of the comparison call the same object.
#include "interfaces/tests/fakes/RecordingServiceInterface.cpp"
