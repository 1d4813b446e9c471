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
  int ExitCode = -1;  // 128 + the signal when one ended it
  int Signal = 0;     // the signal that ended it, 0 when it exited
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

// The same in two steps, for a test that acts on the running show: StartShow starts it (with
// OwnGroup in a process group of its own, whose number is its process id, as a shell's job),
// FinishShow waits for its end (killing it by its id after `deadlineSeconds`) and reads back what
// it wrote. `Errors` is the file its standard error goes to, readable while it runs.
struct ShowProcess {
  bool OwnGroup = false;
  int Pid = -1;
  std::string Folder;  // temporary: trace, standard output and error, the default capture
  std::string Errors;
  ~ShowProcess();
};
void StartShow(ShowProcess& show, const std::vector<std::string>& parameters, const std::string& host,
               const char* corvid = nullptr, const std::string& workDir = "");
ShowRun FinishShow(ShowProcess& show, int deadlineSeconds = 540);

// The last line of a text, without its line end.
std::string LastLine(const std::string& text);
