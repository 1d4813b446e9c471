// platform/machine.h: the machine's wiring: every call that runs from a lower room to a higher one, made in one table.
#pragma once

// Connects the rooms of the machine, in the order of its table (platform/machine.cpp): the sound
// card plugs into the PC, the timer follows the sound system's clock and brings the scripted tick
// keys, the monitor watches the adapter, the machine's notes end the capture's progress line, and
// the sound system with its timer stops at the program's end. The devices come up at their first
// use (EnsureMachine). The program's start-up calls it first, and so does the tests' main; a
// second call does nothing.
void WireMachine();
