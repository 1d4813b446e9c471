// demo/main.cpp: the program entry: the command line, every unit's start-up, the show.
#include <string>
#include <vector>

#include "demo/show.h"

int main(int argc, char** argv) {
  std::vector<std::string> parameters(argv + 1, argv + argc);
  Command = ParseCommandLine(parameters);
  RunStartup();
  MainSequence();
}
