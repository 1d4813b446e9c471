// tests/show/run_show.cpp: fork and exec of the show with its environment, its output and trace collected.
#include "tests/show/run_show.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/support.h"

// Only a child not yet waited for is killed and reaped, so a test that stops early leaves no
// process behind. The folder is removed after that, with an error code so that the destructor
// doesn't throw.
ShowProcess::~ShowProcess() {
  if (Pid > 0) {
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
  }
  std::error_code ec;
  if (!Folder.empty()) std::filesystem::remove_all(Folder, ec);
}

void StartShow(ShowProcess& show, const std::vector<std::string>& parameters, const std::string& host,
               const char* corvid, const std::string& workDir) {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvid-show-XXXXXX").string();
  // mkdtemp writes the final name over the X's, which is why the pattern is a modifiable string.
  show.Folder = mkdtemp(pattern.data());
  const std::string trace = show.Folder + "/trace.txt";
  const std::string out = show.Folder + "/stdout.txt";
  const std::string err = show.Errors = show.Folder + "/stderr.txt";
  const std::string capture = show.Folder + "/capture";
  std::string words = host;
  const size_t rt = words.find("realtime");
  const bool realTime = rt != std::string::npos;
  // Eight is the length of "realtime": the word is for this helper and is cut out, so "realtime
  // adapter=vga" passes on " adapter=vga" with no capture.
  if (realTime) words.erase(rt, 8);
  const std::string hostValue =
      "monitor=headless trace=" + trace + (realTime ? " " : " capture=" + capture + " ") + words;
  const std::string dataParent =
      workDir.empty() ? std::filesystem::path(CORVID_DATA_DIR).parent_path().string() : workDir;

  pid_t pid = fork();
  if (pid == 0) {
    if (show.OwnGroup) setpgid(0, 0);
    if (chdir(dataParent.c_str()) != 0) _exit(126);
    // The child leaves with _exit so that it neither flushes stdio buffers copied from the test
    // nor runs its exit handlers. 126 means the setup failed, 127 that execv did.
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) _exit(126);
    setenv("CORVID_HOST", hostValue.c_str(), 1);
    unsetenv("CORVID_DATA");  // the data set is the one in the folder the show runs from
    if (corvid) setenv("CORVID", corvid, 1);
    else unsetenv("CORVID");
    std::vector<char*> argv;
    // argv[0] is the program itself, so the show's own parameters start at 1; execv needs the
    // closing null.
    argv.push_back(const_cast<char*>(CORVID_DEMO_BINARY));
    for (const std::string& p : parameters) argv.push_back(const_cast<char*>(p.c_str()));
    argv.push_back(nullptr);
    execv(CORVID_DEMO_BINARY, argv.data());
    _exit(127);
  }
  // With the parent's call too, the group exists when StartShow returns, even if the child hasn't
  // run yet.
  if (show.OwnGroup) setpgid(pid, pid);  // either side may come first
  show.Pid = pid;
}

ShowRun FinishShow(ShowProcess& show, int deadlineSeconds) {
  const std::string trace = show.Folder + "/trace.txt";
  const std::string out = show.Folder + "/stdout.txt";
  const std::string capture = show.Folder + "/capture";
  ShowRun run;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(deadlineSeconds);
  // With WNOHANG, waitpid gives 0 while the child runs, so the deadline is looked at about every
  // 20 ms.
  while (waitpid(show.Pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(show.Pid, SIGKILL);
      // This wait blocks until the killed child is reaped and fills status, which then gives
      // Signal 9 and ExitCode 137.
      waitpid(show.Pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The process id is free for reuse once reaped, so the destructor must not kill it.
  show.Pid = -1;
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.Output = ReadFileBytes(out);
  run.Errors = ReadFileBytes(show.Errors);
  std::error_code ec;
  // A run without a capture folder sets ec and skips the loop instead of throwing.
  for (auto it = std::filesystem::recursive_directory_iterator(capture, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().extension() == ".part") run.HalfWritten = true;
  }
  std::istringstream lines(ReadFileBytes(trace));
  std::string line;
  while (std::getline(lines, line)) {
    TraceFrame fr;
    char note[64] = "";
    // %63s leaves room for the final zero in note. Fields that a short line doesn't reach keep
    // their defaults.
    std::sscanf(line.c_str(), "scene %d loop %d pos %d row %d t %d f %d c %d key %d shows %d %63s", &fr.Scene,
                &fr.Loop, &fr.Pos, &fr.Row, &fr.T, &fr.F, &fr.C, &fr.Key, &fr.Shows, note);
    // A lone "-" in the trace stands for an empty note.
    fr.Note = note[0] == '-' && note[1] == 0 ? "" : note;
    run.Trace.push_back(fr);
  }
  return run;
}

ShowRun RunShow(const std::vector<std::string>& parameters, const std::string& host, const char* corvid,
                const std::string& workDir) {
  // The folder goes when show is destroyed on return; by then FinishShow has copied the files'
  // contents into the result.
  ShowProcess show;
  StartShow(show, parameters, host, corvid, workDir);
  return FinishShow(show);
}

std::string LastLine(const std::string& text) {
  // All trailing line ends are dropped first, so "a\nb\n\n" gives "b"; a text of one line comes
  // back whole.
  std::string s = text;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  size_t nl = s.rfind('\n');
  return nl == std::string::npos ? s : s.substr(nl + 1);
}
