// tests/show/run_show.h: runs the show program in a child process and reads back what it wrote.
#pragma once
#include <string>
#include <vector>

// One line of the show's trace: the frame's scene and loop, the music and the ticks at its end.
struct TraceFrame {
  int Scene = 0, Loop = 0;
  int Pos = 0, Row = 0;
  int T = 0, F = 0, C = 0;
  int Key = 0, Shows = 0;
  std::string Note;
};

struct ShowRun {
  int ExitCode = -1;
  std::string Output;  // standard output
  std::vector<TraceFrame> Trace;
  std::string Errors;  // standard error
  bool HalfWritten = false;  // a ".part" file was left in the capture folder
};

// Runs the show with these parameters from a folder holding "data" (the generated data set's
// parent unless given); host holds CORVID_HOST words (a capture into a temporary folder and the
// trace are added unless host says "realtime"); corvid is the CORVID value (null: unset).
ShowRun RunShow(const std::vector<std::string>& parameters, const std::string& host, const char* corvid = nullptr,
                const std::string& workDir = "");

// The last line of a text, without its line end.
std::string LastLine(const std::string& text);
