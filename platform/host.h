// platform/host.h: the settings of the machine the show runs on, read from CORVID_HOST.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class MonitorKind { Window, Headless };
enum class AudioKind { Auto, Sdl, None, Wav };

// The host's own keys of a player, which never reach the show's keyboard: pause, 5 s back and
// forward, the previous and next scene, the start; and a moment asked for by the page's seek bar.
enum class PlayerKey : uint8_t { None, Pause, Back, Forward, PreviousScene, NextScene, Start, Moment };

// A scripted key press: the key's character code, queued before the N-th keyboard poll (frame)
// or once the timer has called its routines N times (tick); or one of the player's keys, pressed
// before the N-th poll.
struct ScriptedKey {
  uint8_t Code = 0;
  bool AtTick = false;
  uint32_t When = 0;
  PlayerKey Player = PlayerKey::None;
};

struct HostSettings {
  MonitorKind Monitor = MonitorKind::Window;
  bool MonitorGiven = false;  // monitor= was in the variable
  std::string CaptureDir;     // empty: real time
  bool CaptureVideo = false;  // also write show.mp4 when ffmpeg is on the path
  uint32_t VideoHeight = 1080;       // video=480|720|1080|2160: lines of show.mp4, 4:3
  std::string VideoPreset = "faster";  // preset=NAME: the encoder's speed against file size (bench/RESULTS.md)
  bool CaptureFrames = true;  // noframes: a capture in virtual time that writes no pictures
  std::string CaptureWords;   // video, fps=, preset= and noframes as given, each after a blank
  std::string TraceFile;      // trace=FILE: one line per frame of the show (scene, position, ticks)
  uint32_t Fps = 60;
  std::string Adapter = "vbe2";
  AudioKind Audio = AudioKind::Auto;
  std::string AudioFile;  // audio=wav:FILE
  std::vector<ScriptedKey> Keys;
  int64_t FromMicros = 0;  // from=TIME: the moment of the uninterrupted show it begins at, in µs
};

// A moment of the show: seconds with decimals ("83", "83.25") or minutes and seconds ("1:23",
// "1:23.25"), in microseconds (digits past the sixth decimal are dropped); nothing for anything
// else, a negative time included.
std::optional<int64_t> ParseShowTime(std::string_view text);

// Where the settings apply. The page has no folders: there every word that names a file or a
// folder names a fixed one in the page's memory instead (capture, bare or not, /capture; trace=
// /trace.txt; audio=wav: /audio.wav), and video, which the page cannot write, is refused.
enum class HostPlace { Desktop, Page };

// Parses a CORVID_HOST value: words separated by blanks, commas or tabs, each key=value or a bare
// flag; quotes hold blanks and commas in a value (capture="my dir"). Every unknown or malformed
// word gives one warning line on standard error, the first sixteen of them and then one line with
// the count of the rest; a word holding a control character (in the page also a byte outside
// ASCII) is refused whole.
HostSettings ParseHostSettings(std::string_view text, HostPlace place = HostPlace::Desktop);

// A warning about a word of the settings (the parser's, the adapter's), one line on standard
// error: "CORVID_HOST: WHY: 'WORD'" with the word's control characters and bytes outside ASCII
// written as \xNN, and cut with "..." so that the line has at most kHostWarningChars characters
// before its newline, whatever the word's length.
constexpr size_t kHostWarningChars = 255;
std::string HostWarningLine(std::string_view why, std::string_view word);
void HostWarning(std::string_view why, std::string_view word);

// The settings of this run: parsed once from the environment on first use. When no monitor is
// named, the window is chosen if a display is available, headless otherwise. Capture words
// without capture= get one line that says they are ignored.
const HostSettings& Host();
// Tests replace the settings of the run.
void SetHostSettings(const HostSettings& settings);
