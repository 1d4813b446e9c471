// platform/sound/setup_screen.cpp: the sound setup screen: a menu in raw terminal mode, or choices read as lines.
#include "platform/sound/setup_screen.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/pc/output.h"

namespace {
// Lets the user alter a copy of the detected sound settings and returns that copy, or the detected
// ones when the choice is abandoned. The device list is built once and shared by both forms. A
// terminal gets a loop that draws the menu, reads a key and changes the selected line; other input
// is read as text lines, each applied by a small command parser, which also serves when raw mode
// cannot be entered. Raw mode keeps the old terminal state in globals, so that a normal return,
// program exit and a signal can each put it back.
constexpr uint32_t Rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
constexpr uint32_t LowestRate = 8000;
constexpr uint32_t HighestRate = 48000;
const char* const InterpolationNames[] = {"nearest", "linear", "spline"};
constexpr const char* DefaultWavFile = "corvid.wav";

// The output devices in the order the menu lists them (numbered from 1 in the line form).
struct DeviceEntry {
  std::string Label;
  SoundDevice Device;
  std::string SdlName;
};

// The order matters to the line parser: the default output is first, silence last but one and the
// WAV file last, with the named devices between.
std::vector<DeviceEntry> DeviceList(const std::vector<std::string>& sdlDevices) {
  std::vector<DeviceEntry> list;
  list.push_back({"Default output", SoundDevice::Sdl, ""});
  for (const std::string& name : sdlDevices) list.push_back({name, SoundDevice::Sdl, name});
  list.push_back({"Silence", SoundDevice::Silence, ""});
  list.push_back({"WAV file", SoundDevice::Wav, ""});
  return list;
}

// SDL entries must also match by name, the empty name being the default output; the other kinds
// match by device alone. A name that is not listed gives 0, the default output.
size_t DeviceIndex(const std::vector<DeviceEntry>& list, const SoundSettings& s) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].Device == s.Device && (s.Device != SoundDevice::Sdl || list[i].SdlName == s.SdlName)) return i;
  }
  return 0;
}

void ChooseDevice(SoundSettings& s, const DeviceEntry& e) {
  s.Device = e.Device;
  s.SdlName = e.SdlName;
  if (e.Device == SoundDevice::Wav && s.WavFile.empty()) s.WavFile = DefaultWavFile;
}

// Goes to the nearest table rate above or below, wrapping at the ends. A typed rate need not be in
// the table: from 30000 a step up gives 32000 and a step down 22050, while 48000 steps up to 8000.
void StepRate(SoundSettings& s, int step) {
  const size_t n = std::size(Rates);
  if (step > 0) {
    for (uint32_t r : Rates) {
      if (r > s.Rate) {
        s.Rate = r;
        return;
      }
    }
    s.Rate = Rates[0];
  } else {
    for (size_t i = n; i-- > 0;) {
      if (Rates[i] < s.Rate) {
        s.Rate = Rates[i];
        return;
      }
    }
    s.Rate = Rates[n - 1];
  }
}

std::string Lower(std::string text) {
  // The cast keeps bytes above 127 from reaching tolower as negative values, which it does not
  // accept.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Carriage returns count as blanks, so lines ending in CR LF work too.
std::string Trim(const std::string& text) {
  size_t a = text.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = text.find_last_not_of(" \t\r");
  return text.substr(a, b - a + 1);
}

// The whole text must be a number that fits: "22050hz", an empty text and an overflow all fail. A
// failure may still have changed `value`, so it counts only on true.
bool ParseNumber(const std::string& text, uint32_t& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// ---- the line form ----

enum class LineResult { Continue, Accept, Keep };

LineResult ApplyLine(SoundSettings& s, const std::vector<DeviceEntry>& devices, const std::string& raw) {
  std::string line = Trim(raw);
  if (line.empty()) return LineResult::Accept;
  size_t space = line.find_first_of(" \t");
  std::string word = Lower(line.substr(0, space));
  std::string rest = space == std::string::npos ? "" : Trim(line.substr(space));
  // Choices are matched in lower case, while `rest` keeps its case for file names.
  std::string arg = Lower(rest);
  uint32_t n = 0;
  if (word == "escape" || word == "esc") return LineResult::Keep;
  if (word == "accept" || word == "enter") return LineResult::Accept;
  if (word == "device") {
    if (ParseNumber(arg, n) && n >= 1 && n <= devices.size()) {
      ChooseDevice(s, devices[n - 1]);
      return LineResult::Continue;
    }
    std::string first = arg.substr(0, arg.find_first_of(" \t"));
    if (first == "silence" || first == "none") {
      ChooseDevice(s, devices[devices.size() - 2]);
      return LineResult::Continue;
    }
    if (first == "wav") {
      // Skips the three letters of "wav" in the text with its case kept: "wav My Song.wav" gives
      // "My Song.wav". Without a name the earlier file stays, or ChooseDevice fills in the
      // default.
      std::string file = Trim(rest.substr(std::min(rest.size(), size_t(3))));
      if (!file.empty()) s.WavFile = file;
      ChooseDevice(s, devices.back());
      return LineResult::Continue;
    }
    if (first == "sdl" || first == "default") {
      ChooseDevice(s, devices.front());
      return LineResult::Continue;
    }
  } else if (word == "rate") {
    // Any rate within the limits is taken, not just those of the table.
    if (ParseNumber(arg, n) && n >= LowestRate && n <= HighestRate) {
      s.Rate = n;
      return LineResult::Continue;
    }
  } else if (word == "mono" || word == "stereo") {
    s.Stereo = word == "stereo";
    return LineResult::Continue;
  } else if (word == "channels" || word == "mode") {
    if (arg == "1" || arg == "mono" || arg == "2" || arg == "stereo") {
      s.Stereo = arg == "2" || arg == "stereo";
      return LineResult::Continue;
    }
  } else if (word == "bits") {
    if (arg == "8" || arg == "16") {
      s.SixteenBits = arg == "16";
      return LineResult::Continue;
    }
  } else if (word == "interpolation") {
    for (int i = 0; i < 3; ++i) {
      if (arg == InterpolationNames[i] || arg == std::to_string(i)) {
        s.Interpolation = i;
        return LineResult::Continue;
      }
    }
  } else if (word == "file") {
    if (!rest.empty()) {
      // Only the name changes here; the output device stays as chosen.
      s.WavFile = rest;
      return LineResult::Continue;
    }
  }
  std::fprintf(stderr, "[Sound]: unknown setup choice \"%s\"\n", line.c_str());
  return LineResult::Continue;
}

SoundSettings RunLines(const SoundSettings& detected, const std::vector<DeviceEntry>& devices, int fd) {
  std::string menu = "Sound setup: one choice a line (\"device N\", \"rate N\", \"mono\", \"stereo\", \"bits 8\", "
                     "\"bits 16\", \"interpolation nearest|linear|spline\", \"file NAME\"); an empty line accepts, "
                     "\"escape\" keeps the detected device. Devices:";
  for (size_t i = 0; i < devices.size(); ++i) {
    menu += ' ';
    menu += std::to_string(i + 1);
    menu += ' ';
    menu += devices[i].Label;
    menu += ';';
  }
  std::fprintf(stderr, "%s\n", menu.c_str());
  SoundSettings s = detected;
  std::string line;
  for (;;) {
    char c;
    // Reading single bytes leaves whatever follows the accepting line unread in the input.
    ssize_t got = read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    bool end = got <= 0;
    if (!end && c != '\n') {
      // Characters past 4096 are dropped, but reading goes on to the newline, so the excess never
      // becomes a choice of its own.
      if (line.size() < 4096) line += c;
      continue;
    }
    if (end && line.empty()) return s;  // the end of the input accepts
    LineResult r = ApplyLine(s, devices, line);
    line.clear();
    if (r == LineResult::Accept) return s;
    if (r == LineResult::Keep) return detected;
    // A last line without a newline has been applied by now, and the end of the input then
    // accepts.
    if (end) return s;
  }
}

// ---- the terminal form ----

int rawFd = -1;
termios savedMode;
struct sigaction savedInt, savedTerm;

// Runs after the menu and again at program exit; the second call finds `rawFd` at -1 and does
// nothing.
void RestoreTerminal() {
  if (rawFd < 0) return;
  tcsetattr(rawFd, TCSANOW, &savedMode);
  rawFd = -1;
  sigaction(SIGINT, &savedInt, nullptr);
  sigaction(SIGTERM, &savedTerm, nullptr);
}

void RestoreAndRaise(int signal) {
  if (rawFd >= 0) tcsetattr(rawFd, TCSANOW, &savedMode);
  ::signal(signal, SIG_DFL);
  // The signal is blocked while its handler runs, so this one is delivered on return and, with the
  // default action back, ends the program as it would have without the menu.
  raise(signal);
}

bool EnterRawMode(int fd) {
  static bool registered = false;
  if (tcgetattr(fd, &savedMode) != 0) return false;
  termios raw = savedMode;
  // ISIG stays set, so Ctrl-C still raises SIGINT; hence the handlers below.
  raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
  // With ICRNL off, Enter arrives as a carriage return, which ReadKey takes as well as a newline.
  raw.c_iflag &= ~tcflag_t(ICRNL | IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return false;
  rawFd = fd;
  if (!registered) {
    AtProgramExit(RestoreTerminal);
    registered = true;
  }
  struct sigaction action{};
  action.sa_handler = RestoreAndRaise;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &savedInt);
  sigaction(SIGTERM, &action, &savedTerm);
  return true;
}

enum class Key { Up, Down, Left, Right, Enter, Escape, End, Other };

Key ReadKey(int fd) {
  unsigned char c;
  for (;;) {
    ssize_t got = read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return Key::End;
    break;
  }
  if (c == '\r' || c == '\n') return Key::Enter;
  if (c != 27) return Key::Other;
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 50) <= 0) return Key::Escape;  // a lone Escape, not the start of a sequence
  unsigned char seq[2];
  if (read(fd, &seq[0], 1) != 1) return Key::Escape;
  // Terminals send arrows as Escape, then "[" or "O", then a letter: 27, "[", "A" is Up.
  if (seq[0] != '[' && seq[0] != 'O') return Key::Other;
  if (read(fd, &seq[1], 1) != 1) return Key::Other;
  switch (seq[1]) {
    case 'A': return Key::Up;
    case 'B': return Key::Down;
    case 'C': return Key::Right;
    case 'D': return Key::Left;
    default: return Key::Other;
  }
}

void Draw(const SoundSettings& s, const std::vector<DeviceEntry>& devices, int line) {
  std::string device = devices[DeviceIndex(devices, s)].Label;
  if (s.Device == SoundDevice::Wav) device += " (" + s.WavFile + ")";
  // The interpolation indexes a table of three names, so it must be 0 to 2: RunSetupScreen clamps
  // it and Change keeps it there.
  const std::string values[5] = {device, std::to_string(s.Rate) + " Hz", s.Stereo ? "Stereo" : "Mono",
                                 s.SixteenBits ? "16 bits" : "8 bits", InterpolationNames[s.Interpolation]};
  const char* labels[5] = {"Output device", "Mixing rate", "Output mode", "Sample size", "Interpolation"};
  std::string text = "\x1b[2J\x1b[H  Sound setup\n\n";
  for (int i = 0; i < 5; ++i) {
    std::string label = labels[i];
    label.resize(16, ' ');
    text += std::string(i == line ? "> " : "  ") + label + "< " + values[i] + " >\n";
  }
  text += "\n  Up/Down: choose a line   Left/Right: change it   Enter: accept   Escape: keep the detected device\n";
  WriteOut(text);
}

void Change(SoundSettings& s, const std::vector<DeviceEntry>& devices, int line, int step) {
  switch (line) {
    case 0: {
      size_t n = devices.size();
      // Adding the count first keeps the sum from going negative: with 3 devices, a step left from
      // 0 gives (0 + 3 - 1) % 3 = 2, the last.
      size_t i = size_t(int(DeviceIndex(devices, s)) + int(n) + step) % n;
      ChooseDevice(s, devices[i]);
      break;
    }
    case 1: StepRate(s, step); break;
    case 2: s.Stereo = !s.Stereo; break;
    case 3: s.SixteenBits = !s.SixteenBits; break;
    case 4: s.Interpolation = (s.Interpolation + 3 + step) % 3; break;
  }
}

SoundSettings RunTerminal(const SoundSettings& detected, const std::vector<DeviceEntry>& devices, int fd) {
  if (!EnterRawMode(fd)) return RunLines(detected, devices, fd);
  SoundSettings s = detected;
  if (s.Device == SoundDevice::Wav && s.WavFile.empty()) s.WavFile = DefaultWavFile;
  int line = 0;
  bool keep = false;
  for (;;) {
    Draw(s, devices, line);
    Key k = ReadKey(fd);
    // A failed or ended read accepts as Enter does; otherwise the loop would redraw forever.
    if (k == Key::Enter || k == Key::End) break;
    if (k == Key::Escape) {
      keep = true;
      break;
    }
    if (k == Key::Up) line = (line + 4) % 5;
    if (k == Key::Down) line = (line + 1) % 5;
    if (k == Key::Left) Change(s, devices, line, -1);
    if (k == Key::Right) Change(s, devices, line, +1);
  }
  RestoreTerminal();
  WriteOut("\x1b[2J\x1b[H");
  return keep ? detected : s;
}
}  // namespace

SoundSettings RunSetupScreen(const SoundSettings& detected, const std::vector<std::string>& sdlDevices, int inputFd) {
  std::vector<DeviceEntry> devices = DeviceList(sdlDevices);
  SoundSettings start = detected;
  start.Interpolation = std::clamp(start.Interpolation, 0, 2);
  if (isatty(inputFd)) return RunTerminal(start, devices, inputFd);
  return RunLines(start, devices, inputFd);
}
