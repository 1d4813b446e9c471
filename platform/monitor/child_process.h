// platform/monitor/child_process.h: a program run beside the show: started without a shell in a process group of its own, fed and waited for with deadlines, ended with the show.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The full name of a program found on PATH ("" when it is on none of its folders).
std::string FindOnPath(const char* program);

// One run of a program: its process, the pipe its input goes into, the pipe its output and
// errors come back from, line by line.
struct ChildProcess {
  pid_t Pid = -1;
  int Input = -1;   // our end of its standard input (-1: none)
  int Output = -1;  // our end of its standard output and error
  std::string Pending;  // a line not yet complete
  uint64_t Heard = 0;   // bytes read from it: it still says something
  std::function<void(std::string line)> Line;  // each line it writes, without its line end
};

// Starts the program (args[0] is its path) with its standard input from a pipe of ours (or
// /dev/null) and its output and errors into another, both of our ends non-blocking. No shell:
// the arguments reach it as they are. It runs in a process group of its own, whose id is its own:
// the terminal's Ctrl+C and hang-up reach the show and not the program. It is killed when the show
// ends, however the show ends. False, with errno set, when it cannot be started.
bool StartChild(const std::vector<std::string>& args, bool pipeInput, std::function<void(std::string)> line,
                ChildProcess& child);

// Closes a descriptor of ours and marks it closed.
void CloseFd(int& fd);

// Reads what the output pipe holds now, line by line; closes it at its end.
void ReadChildOutput(ChildProcess& c);

// A program that takes no byte, says nothing and uses no processor time for this long is stuck.
constexpr auto ChildStuckAfter = std::chrono::seconds(10);

// How bytes went into the program.
enum class Fed { Whole, Gone, Stuck, Stopped };
// Writes the bytes into the program's input while reading its output, so that neither side can
// wait on the other. A program that no longer reads or is stuck is given up; so is one that does
// not take the bytes within `grace` once `stopRequested` says yes (a signal has come).
Fed FeedChild(ChildProcess& c, const uint8_t* data, size_t size, bool (*stopRequested)(),
              std::chrono::steady_clock::duration grace);

// Waits for the program to end, its input closed; `meanwhile` runs a few times a second. A
// program that is stuck is ended with its group. Returns its exit status as waitpid gives it;
// `stuck` says it was ended.
int WaitForChild(ChildProcess& c, const std::function<void()>& meanwhile, bool& stuck);

// Ends the program and its group at once, collects it and closes our ends of its pipes.
void AbandonChild(ChildProcess& c);

// "exit code 1", "ended by signal 9"; whether it ended with exit code 0.
std::string ExitText(int status);
bool Succeeded(int status);
