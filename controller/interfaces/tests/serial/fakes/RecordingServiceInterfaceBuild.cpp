// The recording service interface of the folder's fakes, built into this program too.
#include "fakes/RecordingServiceInterface.cpp"
