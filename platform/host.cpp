// platform/host.cpp: the CORVID_HOST parser.
#include "platform/host.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/printable.h"

namespace {
constexpr int kWarningsShown = 16;
int warnings = 0;  // of the parse under way

// The first sixteen warnings of a parse are written, then only counted.
void Warn(std::string_view word, const char* why) {
  if (++warnings > kWarningsShown) return;
  HostWarning(why, word);
}

// A word the parser takes: no control character anywhere; in the page also nothing outside ASCII
// (the page's settings arrive as UTF-8, and a word is either plain or refused). On the desktop a
// folder name may be UTF-8.
bool AcceptableWord(std::string_view word, bool page) {
  for (char ch : word) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 32 || byte == 127 || (page && byte > 127)) return false;
  }
  return true;
}

std::optional<uint32_t> ParseNumber(std::string_view text) {
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Key names of the keys= word: a single printable character, or a named key.
std::optional<uint8_t> ParseKeyName(std::string_view name) {
  struct Named { const char* name; uint8_t code; };
  static const Named named[] = {{"esc", 27}, {"escape", 27}, {"enter", 13}, {"space", 32},
                                {"tab", 9}, {"backspace", 8}};
  for (const Named& n : named) {
    if (name == n.name) return n.code;
  }
  if (name.size() == 1 && name[0] > 32 && name[0] < 127) return static_cast<uint8_t>(name[0]);
  return std::nullopt;
}

// The player's keys of keys=, pressed before a poll (KEY@frame:N only); a pause has no place in a
// script that counts frames.
std::optional<PlayerKey> ParsePlayerKeyName(std::string_view name) {
  struct Named { const char* name; PlayerKey key; };
  static const Named named[] = {{"left", PlayerKey::Back},          {"right", PlayerKey::Forward},
                                {"pgup", PlayerKey::PreviousScene}, {"pgdn", PlayerKey::NextScene},
                                {"home", PlayerKey::Start}};
  for (const Named& n : named) {
    if (name == n.name) return n.key;
  }
  return std::nullopt;
}

// One entry of keys=: KEY@frame:N or KEY@tick:N.
bool ParseScriptedKey(std::string_view entry, ScriptedKey& key) {
  size_t at = entry.find('@');
  size_t colon = entry.find(':', at == std::string_view::npos ? 0 : at);
  if (at == std::string_view::npos || colon == std::string_view::npos) return false;
  auto code = ParseKeyName(entry.substr(0, at));
  auto player = ParsePlayerKeyName(entry.substr(0, at));
  auto when = ParseNumber(entry.substr(colon + 1));
  std::string_view kind = entry.substr(at + 1, colon - at - 1);
  if ((!code && !player) || !when || (kind != "frame" && kind != "tick") || (player && kind != "frame")) return false;
  key.Code = code ? *code : 0;
  key.Player = player ? *player : PlayerKey::None;
  key.AtTick = kind == "tick";
  key.When = *when;
  return true;
}

// The H.264 encoder's presets, fastest first; only these reach its command line.
bool IsEncoderPreset(std::string_view name) {
  static const char* const presets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                        "medium",    "slow",      "slower",   "veryslow"};
  for (const char* p : presets) {
    if (name == p) return true;
  }
  return false;
}

bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wl && *wl);
}

// One word of the value from `at` on, which is moved past it: up to a blank, comma or tab outside
// quotes. Double or single quotes take blanks and commas into the word ("capture=\"my dir\""); the
// quotes themselves are left out. False when a quote is not closed.
bool NextWord(std::string_view text, size_t& at, std::string& word) {
  word.clear();
  char quote = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (quote) {
      if (c == quote) quote = 0;
      else word += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ' ' || c == ',' || c == '\t') {
      break;
    } else {
      word += c;
    }
  }
  return quote == 0;
}

std::optional<HostSettings> current;

// Decimal digits as a whole number (at most 12 of them), or nothing.
std::optional<int64_t> Digits(std::string_view text) {
  if (text.empty() || text.size() > 12) return std::nullopt;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}
}  // namespace

std::string HostWarningLine(std::string_view why, std::string_view word) {
  std::string line = "CORVID_HOST: " + std::string(why) + ": '";
  const auto shown = [](char ch) { return PrintableText(std::string_view(&ch, 1)); };
  // Whether the whole word and the closing quote fit (counted only as far as that is decided).
  size_t whole = 0;
  for (size_t i = 0; i < word.size() && line.size() + whole + 1 <= kHostWarningChars; ++i) whole += shown(word[i]).size();
  const bool cut = line.size() + whole + 1 > kHostWarningChars;
  for (char ch : word) {
    const std::string one = shown(ch);
    if (cut && line.size() + one.size() + 4 > kHostWarningChars) break;  // room for "..." and the quote
    line += one;
  }
  if (cut) line += "...";
  return line + "'\n";
}

void HostWarning(std::string_view why, std::string_view word) {
  std::fputs(HostWarningLine(why, word).c_str(), stderr);
}

std::optional<int64_t> ParseShowTime(std::string_view text) {
  int64_t minutes = 0;
  const size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    auto m = Digits(text.substr(0, colon));
    if (!m) return std::nullopt;
    minutes = *m;
    text = text.substr(colon + 1);
    // Two digits of seconds below 60 after the colon.
    if (text.size() < 2 || text[0] < '0' || text[0] > '5' || (text.size() > 2 && text[2] != '.')) return std::nullopt;
  }
  const size_t point = text.find('.');
  auto seconds = Digits(text.substr(0, point));
  if (!seconds) return std::nullopt;
  int64_t micros = 0;
  if (point != std::string_view::npos) {
    std::string_view decimals = text.substr(point + 1);
    if (decimals.empty()) return std::nullopt;
    int64_t scale = 100000;
    for (char c : decimals) {
      if (c < '0' || c > '9') return std::nullopt;
      micros += (c - '0') * scale;
      scale /= 10;
    }
  }
  return (minutes * 60 + *seconds) * 1000000 + micros;
}

HostSettings ParseHostSettings(std::string_view text, HostPlace place) {
  HostSettings s;
  const bool page = place == HostPlace::Page;
  warnings = 0;
  // keys= carries its own commas: everything after it up to a blank belongs to it, entries
  // being recognised by their '@'.
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == ' ' || text[at] == ',' || text[at] == '\t')) ++at;
    if (at >= text.size()) break;
    const size_t start = at;
    std::string unquoted;
    if (!NextWord(text, at, unquoted)) {
      Warn(text.substr(start), "unclosed quote, the rest ignored");
      break;
    }
    std::string_view word = unquoted;
    if (!AcceptableWord(word, page)) {
      Warn(word, page ? "a word with a control character or a character outside ASCII refused"
                      : "a word with a control character refused");
      continue;
    }

    size_t eq = word.find('=');
    std::string_view key = word.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view{} : word.substr(eq + 1);
    if (key == "monitor" && (value == "window" || value == "headless")) {
      s.Monitor = value == "window" ? MonitorKind::Window : MonitorKind::Headless;
      s.MonitorGiven = true;
    } else if (key == "capture" && page) {
      s.CaptureDir = "/capture";
    } else if (key == "capture" && !value.empty()) {
      s.CaptureDir = std::string(value);
    } else if (key == "video" && page) {
      Warn(word, "the page writes no video");
    } else if (key == "video" && eq == std::string_view::npos) {
      s.CaptureVideo = true;
      s.CaptureWords += " video";
    } else if (key == "video") {
      s.CaptureWords += " " + std::string(word);
      auto n = ParseNumber(value);
      // Another height is a video all the same, at the default height, as fps= falls back.
      s.CaptureVideo = true;
      if (n && (*n == 480 || *n == 720 || *n == 1080 || *n == 2160)) s.VideoHeight = *n;
      else Warn(word, "video must be 480, 720, 1080 or 2160, using 1080");
    } else if (key == "preset") {
      s.CaptureWords += " " + std::string(word);
      if (IsEncoderPreset(value)) s.VideoPreset = std::string(value);
      else Warn(word, "preset must be ultrafast, superfast, veryfast, faster, fast, medium, slow, slower or veryslow");
    } else if (key == "noframes" && eq == std::string_view::npos) {
      s.CaptureFrames = false;
      s.CaptureWords += " noframes";
    } else if (key == "trace" && !value.empty()) {
      s.TraceFile = page ? "/trace.txt" : std::string(value);
    } else if (key == "fps") {
      s.CaptureWords += " " + std::string(word);
      auto n = ParseNumber(value);
      if (n && *n >= 1 && *n <= 1000) s.Fps = *n;
      else Warn(word, "fps must be 1 to 1000");
    } else if (key == "adapter" && !value.empty()) {
      s.Adapter = std::string(value);
    } else if (key == "audio" && (value == "auto" || value == "sdl" || value == "none")) {
      s.Audio = value == "auto" ? AudioKind::Auto : value == "sdl" ? AudioKind::Sdl : AudioKind::None;
    } else if (key == "audio" && value.substr(0, 4) == "wav:" && value.size() > 4) {
      s.Audio = AudioKind::Wav;
      s.AudioFile = page ? "/audio.wav" : std::string(value.substr(4));
    } else if (key == "from") {
      auto micros = ParseShowTime(value);
      if (micros) s.FromMicros = *micros;
      else Warn(word, "from must be seconds (83.5) or minutes and seconds (1:23.5), the show plays from its start");
    } else if (key == "keys") {
      // The value, and every following word that holds an '@', are key entries.
      std::string_view entry = value;
      for (;;) {
        ScriptedKey k;
        if (!entry.empty() && ParseScriptedKey(entry, k)) s.Keys.push_back(k);
        else if (!entry.empty())
          Warn(entry,
               "bad key entry, the form is KEY@frame:N or KEY@tick:N (KEY: one character, or esc, enter, "
               "space, tab, backspace in small letters)");
        size_t next = at;
        while (next < text.size() && text[next] == ',') ++next;
        size_t stop = next;
        while (stop < text.size() && text[stop] != ' ' && text[stop] != ',' && text[stop] != '\t') ++stop;
        std::string_view following = text.substr(next, stop - next);
        if (following.empty() || !AcceptableWord(following, page) || following.find('@') == std::string_view::npos ||
            following.find('=') != std::string_view::npos)
          break;
        entry = following;
        at = stop;
      }
    } else {
      Warn(word, "unknown word ignored");
    }
  }
  if (warnings > kWarningsShown) {
    std::fprintf(stderr, "CORVID_HOST: %d more warnings not shown\n", warnings - kWarningsShown);
  }
  return s;
}

const HostSettings& Host() {
  if (!current) {
    const char* value = std::getenv("CORVID_HOST");
#ifdef __EMSCRIPTEN__
    constexpr HostPlace place = HostPlace::Page;
#else
    constexpr HostPlace place = HostPlace::Desktop;
#endif
    HostSettings s = ParseHostSettings(value ? value : "", place);
    // The words of a capture do nothing in real time: one line says so (a typo in capture= has
    // had its own).
    warnings = 0;
    if (s.CaptureDir.empty() && !s.CaptureWords.empty())
      Warn(std::string_view(s.CaptureWords).substr(1), "no capture=DIR, so these capture words are ignored");
    if (!s.MonitorGiven && !DisplayAvailable()) s.Monitor = MonitorKind::Headless;
    current = s;
  }
  return *current;
}

void SetHostSettings(const HostSettings& settings) { current = settings; }
