// tests/support/main.cpp: every test binary's main: the machine wired as the program's start-up wires it, then the cases.
#include <gtest/gtest.h>

#include "platform/machine.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  WireMachine();
  return RUN_ALL_TESTS();
}
