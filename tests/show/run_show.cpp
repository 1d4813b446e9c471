// tests/show/run_show.cpp: fork and exec of the show with its environment, its output and trace collected.
#include "tests/show/run_show.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/support.h"

ShowRun RunShow(const std::vector<std::string>& parameters, const std::string& host, const char* corvid,
                const std::string& workDir) {
  TempDir tmp;
  const std::string trace = tmp / "trace.txt";
  const std::string out = tmp / "stdout.txt";
  const std::string err = tmp / "stderr.txt";
  const std::string capture = tmp / "capture";
  std::string words = host;
  const size_t rt = words.find("realtime");
  const bool realTime = rt != std::string::npos;
  if (realTime) words.erase(rt, 8);
  const std::string hostValue =
      "monitor=headless trace=" + trace + (realTime ? " " : " capture=" + capture + " ") + words;
  const std::string dataParent =
      workDir.empty() ? std::filesystem::path(CORVID_DATA_DIR).parent_path().string() : workDir;

  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dataParent.c_str()) != 0) _exit(126);
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) _exit(126);
    setenv("CORVID_HOST", hostValue.c_str(), 1);
    if (corvid) setenv("CORVID", corvid, 1);
    else unsetenv("CORVID");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(CORVID_DEMO_BINARY));
    for (const std::string& p : parameters) argv.push_back(const_cast<char*>(p.c_str()));
    argv.push_back(nullptr);
    execv(CORVID_DEMO_BINARY, argv.data());
    _exit(127);
  }
  ShowRun run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.Output = ReadFileBytes(out);
  run.Errors = ReadFileBytes(err);
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(capture, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().extension() == ".part") run.HalfWritten = true;
  }
  std::istringstream lines(ReadFileBytes(trace));
  std::string line;
  while (std::getline(lines, line)) {
    TraceFrame fr;
    char note[64] = "";
    std::sscanf(line.c_str(), "scene %d loop %d pos %d row %d t %d f %d c %d key %d shows %d %63s", &fr.Scene,
                &fr.Loop, &fr.Pos, &fr.Row, &fr.T, &fr.F, &fr.C, &fr.Key, &fr.Shows, note);
    fr.Note = note[0] == '-' && note[1] == 0 ? "" : note;
    run.Trace.push_back(fr);
  }
  return run;
}

std::string LastLine(const std::string& text) {
  std::string s = text;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  size_t nl = s.rfind('\n');
  return nl == std::string::npos ? s : s.substr(nl + 1);
}
