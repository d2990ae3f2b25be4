#include "driver/kelmar.h"

#include "jobctl/xit.h"

void kelmar() { xit("KELMAR", 0); }
