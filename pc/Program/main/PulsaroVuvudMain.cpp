// Entry of Pulsaro_Vuvud.
#include "Program/CApplication.h"

int main(int argc, char** argv) { return applicationMain(argc, argv); }
