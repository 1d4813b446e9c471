// demo/main.cpp: the program entry: the command line, every unit's start-up, the show.
#include <cstdio>
#include <string>
#include <vector>

#include "demo/show.h"
#include "gfx/options.h"
#include "platform/pc/output.h"

// Answers help and version requests before any start-up; otherwise parses, prints notes that stop
// nothing, and runs the show.
int main(int argc, char** argv) {
  std::vector<std::string> parameters(argv + 1, argv + argc);
  if (const std::string text = InformationRequested(parameters); !text.empty()) {
    WriteOut(text);
    return 0;
  }
  // Must come before the show starts, because StartMusic reads Command.Setup to choose between
  // setup screen and detection.
  Command = ParseCommandLine(parameters);
  for (const std::string& note : CommandLineNotes(parameters))
    std::fprintf(stderr, "corvid-demo: %s\n", note.c_str());
  for (const std::string& note : UnknownOptionWords(EnvironmentValue("CORVID"))) {
    std::fprintf(stderr, "CORVID: %s\n", note.c_str());
  }
  RunStartup();
  MainSequence();
}
