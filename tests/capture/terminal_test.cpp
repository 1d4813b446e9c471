// tests/capture/terminal_test.cpp: captures that live through a real terminal: a closed window, a signal sent twice, a closed pipe, a stuck encoder.
//
// Every ffmpeg these captures start writes its process id first, so that each test can tell
// that none of them outlives the show.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/capture/capture_support.h"
#include "tests/show/run_show.h"
#include "tests/support/support.h"

namespace {
constexpr const char* Short = "fps=30 video=480 preset=ultrafast ";

// An ffmpeg on the path that notes its process id and then does what `body` says ("$REAL" is
// the real one).
class RecordedFfmpeg {
 public:
  explicit RecordedFfmpeg(const std::string& body = "exec \"$REAL\" \"$@\"") {
    std::string real = RunCommand("command -v ffmpeg");
    while (!real.empty() && real.back() == '\n') real.pop_back();
    WriteFileBytes(tools_ / "ffmpeg", "#!/bin/sh\necho $$ >> '" + tools_ / "ids" + "'\nREAL='" + real + "'\n" + body + "\n");
    std::filesystem::permissions(tools_ / "ffmpeg", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    path_ = tools_.Path() + ":" + (path ? path : "");
  }
  // Anything still running of those started is ended by its id, so that a failing test leaves
  // nothing behind.
  ~RecordedFfmpeg() {
    for (pid_t pid : Ids()) {
      if (Running(pid)) kill(pid, SIGKILL);
    }
  }
  const std::string& Path() const { return path_; }
  std::vector<pid_t> Ids() const {
    std::vector<pid_t> ids;
    std::istringstream in(ReadFileBytes(tools_ / "ids"));
    for (pid_t pid; in >> pid;) ids.push_back(pid);
    return ids;
  }
  // The ids of those that still run, a second after the show has ended.
  std::vector<pid_t> Left() const {
    std::vector<pid_t> left;
    for (pid_t pid : Ids()) {
      if (!WaitUntil([&] { return !Running(pid); }, 1)) left.push_back(pid);
    }
    return left;
  }

 private:
  // Running, and not a zombie waiting for its parent.
  static bool Running(pid_t pid) {
    const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
  }
  TempDir tools_;
  std::string path_;
};

bool HasPart(const std::string& dir) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().extension() == ".part") return true;
  }
  return false;
}

// A terminal whose window is closed, as a shell in it sees it: the shell, the session's leader,
// runs the show as its foreground job. Closing the pseudo-terminal's master hangs the terminal
// up; the kernel sends the shell SIGHUP, the shell passes it on to its job and ends, and its end
// sends the job another.
pid_t jobOfTheShell = -1;
void ShellHangUp(int) {
  kill(-jobOfTheShell, SIGHUP);
  _exit(128 + SIGHUP);
}

struct TerminalShow {
  int Master = -1;
  pid_t Shell = -1, Show = -1;
};

// The show as the foreground job of a shell on a new pseudo-terminal: its standard input and
// output the terminal, its errors into `errors`. The test process collects the show once the
// shell has gone.
TerminalShow StartInATerminal(const std::string& host, const std::string& errors) {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  TerminalShow t;
  t.Master = posix_openpt(O_RDWR | O_NOCTTY);
  if (t.Master < 0 || grantpt(t.Master) != 0 || unlockpt(t.Master) != 0) return t;
  const std::string slaveName = ptsname(t.Master);
  int told[2];
  if (pipe(told) != 0) return t;
  const std::string dataParent = std::filesystem::path(CORVID_DATA_DIR).parent_path().string();
  t.Shell = fork();
  if (t.Shell == 0) {
    setsid();
    close(t.Master);
    const int slave = open(slaveName.c_str(), O_RDWR);  // the session's controlling terminal
    const pid_t show = fork();
    if (show == 0) {
      setpgid(0, 0);
      const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (slave < 0 || err < 0 || chdir(dataParent.c_str()) != 0) _exit(126);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(err, 2);
      setenv("CORVID_HOST", host.c_str(), 1);
      execl(CORVID_DEMO_BINARY, CORVID_DEMO_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(show, show);
    jobOfTheShell = show;
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(slave, show);
    signal(SIGHUP, ShellHangUp);
    if (write(told[1], &show, sizeof show) != sizeof show) _exit(1);
    for (;;) pause();
  }
  close(told[1]);
  if (read(told[0], &t.Show, sizeof t.Show) != sizeof t.Show) t.Show = -1;
  close(told[0]);
  return t;
}

// The show's exit code (128 + the signal that ended it), at most `seconds` on.
int CollectTerminalShow(TerminalShow& t, double seconds) {
  int status = 0, code = -1;
  WaitUntil([&] {
    const pid_t pid = waitpid(t.Show, &status, WNOHANG);
    if (pid == t.Show) code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return pid == t.Show;
  }, seconds);
  if (code < 0) {
    kill(t.Show, SIGKILL);
    waitpid(t.Show, nullptr, 0);
  }
  waitpid(t.Shell, nullptr, 0);
  return code;
}
}  // namespace

// However many signals say it before the capture notices, it is one stop: the window closed (two
// SIGHUPs within a millisecond), one signal sent twice, `timeout`'s signal to the show and to its
// group. The capture ends as a short show, whole, with one line and 128 + the signal.
TEST(CaptureThroughATerminal, SignalsSentTogetherAreOneStop) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  enum How { CloseTheWindow, SighupTwice, AsTimeoutDoes };
  struct Case {
    const char* what;
    How how;
    int signal;
  };
  const Case cases[] = {{"the terminal window closed", CloseTheWindow, SIGHUP},
                        {"SIGHUP sent twice at once", SighupTwice, SIGHUP},
                        {"SIGTERM to the show and to its group", AsTimeoutDoes, SIGTERM}};
  for (const Case& c : cases) {
    TempDir dir;
    RecordedFfmpeg ffmpeg;
    const std::string capture = dir / "cap";
    const std::string host = std::string("monitor=headless ") + Short + "capture=" + capture;
    std::string errors;
    int code = -1, signal = 0;
    if (c.how == CloseTheWindow) {
      TerminalShow t;
      {
        ScopedEnv path("PATH", ffmpeg.Path().c_str());
        t = StartInATerminal(host, dir / "errors.txt");
      }
      ASSERT_GT(t.Show, 0) << c.what;
      ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(capture + "/frames/000030.png"); }, 120)) << c.what;
      close(t.Master);
      code = CollectTerminalShow(t, 120);
      errors = ReadFileBytes(dir / "errors.txt");
    } else {
      ShowProcess show;
      show.OwnGroup = true;
      {
        ScopedEnv path("PATH", ffmpeg.Path().c_str());
        StartShow(show, {}, std::string(Short) + "capture=" + capture);
      }
      ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(capture + "/frames/000030.png"); }, 120)) << c.what;
      kill(show.Pid, c.signal);
      kill(c.how == AsTimeoutDoes ? -show.Pid : show.Pid, c.signal);
      const ShowRun run = FinishShow(show, 120);
      code = run.ExitCode;
      signal = run.Signal;
      errors = run.Errors;
    }
    EXPECT_EQ(signal, 0) << c.what << ": " << errors;
    EXPECT_EQ(code, 128 + c.signal) << c.what << ": " << errors;
    EXPECT_EQ(Count(errors, "capture: stopped by "), 1u) << c.what << ": " << errors;
    EXPECT_NE(errors.find("capture: wrote " + capture + "/show.mp4"), std::string::npos) << c.what << ": " << errors;
    EXPECT_EQ(Lines(errors), 2u) << c.what << ": " << errors;
    ExpectAWholeShortCapture(capture, 30, c.what);
    EXPECT_FALSE(ffmpeg.Ids().empty()) << c.what;
    EXPECT_TRUE(ffmpeg.Left().empty()) << c.what;
  }
}

// Standard output into a pipe that its reader closes (`| head -1`): what the show writes there is
// lost, the capture is finished whole, and the exit code is that of the show's own end.
TEST(CaptureThroughATerminal, AClosedPipeCostsNoFile) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  struct Case {
    const char* what;
    bool errorsToo;  // 2>&1: the first line is the warning of the word "x", then the pipe closes
  };
  for (const Case c : {Case{"standard output into a closed pipe", false},
                       Case{"standard output and error into a pipe closed after one line", true}}) {
    TempDir dir;
    RecordedFfmpeg ffmpeg;
    const std::string capture = dir / "cap";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const std::string dataParent = std::filesystem::path(CORVID_DATA_DIR).parent_path().string();
    const std::string host = std::string("monitor=headless x ") + Short + "keys=esc@frame:60 capture=" + capture;
    const std::string errors = dir / "errors.txt";
    pid_t pid;
    {
      ScopedEnv path("PATH", ffmpeg.Path().c_str());
      pid = fork();
      if (pid == 0) {
        const int err = c.errorsToo ? out[1] : open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || chdir(dataParent.c_str()) != 0) _exit(126);
        dup2(out[1], 1);
        dup2(err, 2);
        close(out[0]);
        setenv("CORVID_HOST", host.c_str(), 1);
        execl(CORVID_DEMO_BINARY, CORVID_DEMO_BINARY, static_cast<char*>(nullptr));
        _exit(127);
      }
    }
    close(out[1]);
    std::string first;
    if (c.errorsToo) {
      for (char ch = 0; ch != '\n' && read(out[0], &ch, 1) == 1;) first += ch;
    }
    close(out[0]);
    int status = 0;
    ASSERT_TRUE(WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 120)) << c.what;
    EXPECT_TRUE(WIFEXITED(status)) << c.what << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << c.what;
    if (c.errorsToo) {
      EXPECT_EQ(first, "CORVID_HOST: unknown word ignored: 'x'\n");
    } else {
      EXPECT_EQ(Count(ReadFileBytes(errors), "capture: wrote " + capture + "/show.mp4"), 1u) << ReadFileBytes(errors);
    }
    ExpectAWholeShortCapture(capture, 30, c.what);
    EXPECT_EQ(FilesIn(capture + "/frames").size(), 60u) << c.what;
    EXPECT_TRUE(ffmpeg.Left().empty()) << c.what;
  }
}

// An encoder that stops reading, or hangs once it has read everything, or a sound step that
// hangs: each is ended by its id, the frames and audio.wav are kept (the encoded video too when
// only the sound step hung), one line says so, and the exit code is 2 (130 after Ctrl+C, which
// ends the capture within a second even while the frame waits for the encoder). The four run
// side by side: three of them wait out the encoder's 10 s.
TEST(CaptureThroughATerminal, AStuckEncoderIsEndedByItsId) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  struct Case {
    const char* what;
    const char* ffmpeg;
    bool sigint;
    int exitCode;
    const char* line;
    std::vector<std::string> files;
  };
  const std::string hangsInTheSoundStep = "case \"$*\" in *show.video.part*.mp4.part*) exec sleep 600;; esac\n"
                                          "exec \"$REAL\" \"$@\"";
  const Case cases[] = {
      {"never reads, Ctrl+C", "exec sleep 600", true, 130, "ffmpeg took no frame for 1 s after the signal and was ended",
       {"audio.wav", "frames"}},
      {"never reads", "exec sleep 600", false, 2,
       "ffmpeg did nothing for 10 s while encoding the frames and was ended at frame ", {"audio.wav", "frames"}},
      {"reads everything, then hangs", "cat > /dev/null\nexec sleep 600", false, 2,
       "ffmpeg did nothing for 10 s while encoding the frames and was ended, so there is no ", {"audio.wav", "frames"}},
      {"the sound step hangs", hangsInTheSoundStep.c_str(), false, 2,
       "ffmpeg did nothing for 10 s while putting in the sound and was ended", {"audio.wav", "frames", "show-nosound.mp4"}},
  };
  struct Run {
    TempDir dir;
    std::unique_ptr<RecordedFfmpeg> ffmpeg;
    ShowProcess show;
    std::chrono::steady_clock::time_point signalled;
  };
  std::vector<std::unique_ptr<Run>> runs;
  for (const Case& c : cases) {
    auto& r = *runs.emplace_back(std::make_unique<Run>());
    r.ffmpeg = std::make_unique<RecordedFfmpeg>(c.ffmpeg);
    r.show.OwnGroup = true;
    ScopedEnv path("PATH", r.ffmpeg->Path().c_str());
    StartShow(r.show, {}, std::string(Short) + "keys=esc@frame:40 capture=" + r.dir / "cap");
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    if (!cases[i].sigint) continue;
    Run& r = *runs[i];
    // The pipe holds five frames: the sixth waits for an encoder that never reads.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(r.dir / "cap/frames/000006.png"); }, 60));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(-r.show.Pid, SIGINT);
    r.signalled = std::chrono::steady_clock::now();
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const Case& c = cases[i];
    Run& r = *runs[i];
    const std::string capture = r.dir / "cap";
    const ShowRun run = FinishShow(r.show, 60);
    EXPECT_EQ(run.Signal, 0) << c.what << ": " << run.Errors;
    EXPECT_EQ(run.ExitCode, c.exitCode) << c.what << ": " << run.Errors;
    if (c.sigint) {
      // A deadline, not a speed: the capture ends within a second, its files within a few more.
      EXPECT_LT(std::chrono::steady_clock::now() - r.signalled, std::chrono::seconds(8)) << c.what;
      EXPECT_EQ(Count(run.Errors, "capture: stopped by SIGINT at frame "), 1u) << c.what << ": " << run.Errors;
    }
    EXPECT_EQ(Count(run.Errors, "capture: " + std::string(c.line)), 1u) << c.what << ": " << run.Errors;
    EXPECT_NE(run.Errors.find(c.files.size() == 3 ? "; the frames and audio.wav are kept" : "the frames and audio.wav are kept"),
              std::string::npos)
        << c.what << ": " << run.Errors;
    EXPECT_EQ(Lines(run.Errors), c.sigint ? 2u : 1u) << c.what << ": " << run.Errors;
    EXPECT_EQ(FilesIn(capture), c.files) << c.what;
    EXPECT_FALSE(HasPart(capture)) << c.what;
    const std::vector<std::string> frames = FilesIn(capture + "/frames");
    ASSERT_FALSE(frames.empty()) << c.what;
    EXPECT_EQ(frames.back(), FrameName(frames.size())) << c.what << ": frames numbered without gaps";
    if (!c.sigint) {
      EXPECT_EQ(frames.size(), 40u) << c.what;
    }
    const WaveRead wave = ReadWithPythonWave(capture + "/audio.wav");
    EXPECT_EQ(wave.Frames, (long long)(frames.size()) * (wave.Rate / 30)) << c.what;
    if (c.files.size() == 3) {
      EXPECT_EQ(Probe(capture + "/show-nosound.mp4", "v", "nb_read_frames")["nb_read_frames"], "40") << c.what;
      EXPECT_TRUE(Probe(capture + "/show-nosound.mp4", "a", "codec_name").empty()) << c.what;
    }
    EXPECT_FALSE(r.ffmpeg->Ids().empty()) << c.what;
    EXPECT_TRUE(r.ffmpeg->Left().empty()) << c.what;
  }
}

// The encoder killed during the capture: the capture goes on, and its one line, written once the
// capture is over, names what stands complete, audio.wav too. A second signal after the notice
// ends the program at once, and the encoder with it.
TEST(CaptureThroughATerminal, TheEncoderEndsWithTheShow) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  {
    TempDir dir;
    RecordedFfmpeg ffmpeg;
    ShowProcess show;
    {
      ScopedEnv path("PATH", ffmpeg.Path().c_str());
      StartShow(show, {}, std::string(Short) + "keys=esc@frame:60 capture=" + dir / "cap");
    }
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(dir / "cap/frames/000010.png"); }, 60));
    for (pid_t pid : ffmpeg.Ids()) kill(pid, SIGKILL);
    const ShowRun run = FinishShow(show, 60);
    EXPECT_EQ(run.ExitCode, 2) << run.Errors;
    EXPECT_EQ(Lines(run.Errors), 1u) << run.Errors;
    EXPECT_NE(run.Errors.find("capture: ffmpeg failed while encoding the frames (ended by signal 9) at frame "),
              std::string::npos)
        << run.Errors;
    EXPECT_NE(run.Errors.find("; the frames and audio.wav are kept"), std::string::npos) << run.Errors;
    EXPECT_EQ(FilesIn(dir / "cap"), (std::vector<std::string>{"audio.wav", "frames"}));
    EXPECT_EQ(ReadWithPythonWave(dir / "cap/audio.wav").Frames, 60 * (ReadWithPythonWave(dir / "cap/audio.wav").Rate / 30));
  }
  // Ctrl+C, noticed while the sound goes in, then Ctrl+C again: the step that hangs goes with the
  // program.
  TempDir dir;
  RecordedFfmpeg ffmpeg("case \"$*\" in *show.video.part*.mp4.part*) exec sleep 600;; esac\nexec \"$REAL\" \"$@\"");
  ShowProcess show;
  show.OwnGroup = true;
  {
    ScopedEnv path("PATH", ffmpeg.Path().c_str());
    StartShow(show, {}, std::string(Short) + "keys=esc@frame:15 capture=" + dir / "cap");
  }
  ASSERT_TRUE(WaitUntil([&] { return ffmpeg.Ids().size() == 2; }, 60));
  kill(-show.Pid, SIGINT);
  ASSERT_TRUE(WaitUntil([&] { return ReadFileBytes(show.Errors).find("stopped by") != std::string::npos; }, 10));
  kill(-show.Pid, SIGINT);
  const ShowRun run = FinishShow(show, 30);
  EXPECT_EQ(run.Signal, SIGINT) << run.Errors;
  EXPECT_TRUE(ffmpeg.Left().empty());
}

// Every note starts on a line of its own, also when standard output and error are one file (a
// terminal): the progress dots are ended first.
TEST(CaptureThroughATerminal, EveryNoteStandsOnALineOfItsOwn) {
  TempDir dir;
  const std::string dataParent = std::filesystem::path(CORVID_DATA_DIR).parent_path().string();
  int status = 0;
  const std::string both = RunCommand("cd '" + dataParent + "' && PATH=/nonexistent CORVID_HOST='monitor=headless noframes " +
                                          "fps=10 video keys=esc@frame:5 capture=" + dir / "cap" + "' " + CORVID_DEMO_BINARY +
                                          " 2>&1",
                                      &status);
  EXPECT_EQ(WEXITSTATUS(status), 2) << both;
  std::istringstream lines(both);
  size_t notes = 0;
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find("capture: ");
    if (at == std::string::npos) continue;
    ++notes;
    EXPECT_EQ(at, 0u) << line;
  }
  EXPECT_EQ(notes, 1u) << both;
}

// Whatever a capture writes, it removes the parts an earlier one left of every kind: frames,
// videos, the video's sound step.
TEST(CaptureThroughATerminal, EveryCaptureRemovesTheOldParts) {
  TempDir dir;
  const std::string capture = dir / "cap";
  std::filesystem::create_directories(capture + "/frames");
  for (const char* name : {"frames/000150.png.part", "show.video.part", "show.mp4.part", "show-nosound.mp4.part"})
    WriteFileBytes(capture + "/" + name, "left by a capture that was killed");
  const ShowRun run = RunShow({}, "noframes fps=10 keys=esc@frame:10 capture=" + capture);
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_FALSE(HasPart(capture));
  EXPECT_EQ(FilesIn(capture), (std::vector<std::string>{"audio.wav", "frames"}));
}
