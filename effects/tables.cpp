// effects/tables.cpp: byte tables (stand-in until the effects land).
#include "effects/tables.h"
