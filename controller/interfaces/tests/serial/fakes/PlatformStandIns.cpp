// The generator's stand-ins for the CANopen master, the CANopen network
// managers and the interface manager, which the parameter manager reaches;
// built into this program until those subsystems are in the platform.
#include "generator/standins/CANopenFrontStandIn.cpp"
#include "generator/standins/InterfaceManagerStandIn.cpp"
#include "generator/standins/NetworkManagerStandIn.cpp"
