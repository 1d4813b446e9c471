// demo/cmdline.cpp: the positional command line and the number conversion of the start position.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "demo/show.h"
#include "platform/printable.h"

// Turns the parameter list into settings and, separately, into the texts a user reads about it.
// ParseCommandLine rejects nothing: what it does not recognise leaves the field at its default.
// CommandLineNotes walks the same list again to say what was ignored, so a rule changed in one has
// to change in the other. UnknownOptionWords does the same kind of check on a single string of
// option words.
CommandLine Command;
// StartPlayback seeks to this variable, not to the field of the same name in Command.
int16_t StartPosition = 0;

bool IsSetupWord(const std::string& text) { return ::strcasecmp(text.c_str(), "setup") == 0; }

// Reads blanks, one optional sign, then decimal digits or $ and hex digits, and stops at the first
// other character: "13abc" gives 13, "$1F" gives 31, and text without a leading number gives 0.
int16_t ReadStartValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;  // spaces only: a tab is not skipped
  bool negative = false;
  // The sign has to stand before the $: "-$10" gives -16, but "$-10" stops at once and gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint32_t value = 0;  // wraps like the 32-bit read; only the low 16 bits are kept
  if (i < text.size() && text[i] == '$') {
    for (++i; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
      char ch = char(std::tolower(static_cast<unsigned char>(text[i])));
      value = value * 16 + uint32_t(ch <= '9' ? ch - '0' : ch - 'a' + 10);
    }
  } else {
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      value = value * 10 + uint32_t(text[i] - '0');
    }
  }
  if (negative) value = 0u - value;
  // Keeping the low 16 bits makes large input wrap instead of fail: 65549 becomes 13 and 40000
  // becomes -25536.
  return int16_t(uint16_t(value & 0xFFFF));
}

CommandLine ParseCommandLine(const std::vector<std::string>& parameters) {
  CommandLine c;
  if (!parameters.empty()) {
    const std::string& p1 = parameters[0];
    for (int32_t depth : {8, 15, 16, 24, 32}) {
      // The whole text must match, so "032" or "32 " leaves the default depth.
      if (p1 == std::to_string(depth)) c.Depth = depth;
    }
  }
  c.Setup = (parameters.size() >= 1 && IsSetupWord(parameters[0])) ||
            (parameters.size() >= 2 && IsSetupWord(parameters[1]));
  // The second parameter is not looked at here, so any filler such as x will do. The value is
  // stored even when it lies outside the start table; CommandLineNotes only reports that.
  if (parameters.size() == 3) {
    c.HasStartPosition = true;
    c.StartPosition = ReadStartValue(parameters[2]);
  }
  return c;
}

namespace {
// The example that every note about a start position shows.
constexpr const char* StartExample = "(corvid-demo 32 x 13)";

// Has to accept the same depths as the loop in ParseCommandLine, or the notes contradict what was
// parsed.
bool IsDepth(const std::string& text) {
  for (const char* depth : {"8", "15", "16", "24", "32"}) {
    if (text == depth) return true;
  }
  return false;
}

// ReadStartValue gives 0 for "abc" as well as for "0", and 0 is a valid position; this check tells
// the two apart.
bool HasDigit(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); });
}

// The positions of the show (the music's order list up to the closing scene) and the closing's 99.
bool InStartTable(int16_t value) { return (value >= 0 && value <= 21) || value == 99; }

// A parameter as it is shown in a note: quoted, printable, cut after 40 characters.
std::string Shown(const std::string& text) {
  // The length test uses the uncut text, so exactly 40 characters are shown without dots and 41
  // get them.
  return "'" + PrintableText(text.substr(0, 40)) + (text.size() > 40 ? "...'" : "'");
}

// Repeats the depths, start positions and option words that the functions here test for; keep them
// in step.
const char* const Usage =
    "Usage: corvid-demo [DEPTH|setup] [setup] [START]\n"
    "Plays the show: fourteen scenes on a 320 x 200 screen in step with its music (about 2 minutes).\n"
    "\n"
    "  DEPTH    8, 15, 16, 24 or 32: the bits a pixel of the screen (default 32)\n"
    "  setup    the sound setup screen (choose the audio device) instead of detection\n"
    "  START    with exactly three parameters, the music position to start from:\n"
    "           0 to 21, or 99 for the closing scene (corvid-demo 32 x 13)\n"
    "  -h, --help     this text\n"
    "  --version      the version\n"
    "\n"
    "Keys: Escape ends the show, Alt+Enter or F11 toggles full screen, F12 writes a screenshot\n"
    "(corvid-0001.png, corvid-0002.png, ...) into the current folder.\n"
    "\n"
    "Environment:\n"
    "  CORVID       option words: driverlist, a driver name (VGA, VESA20, VESA12, Colorcube,\n"
    "               Grayscale, BW, Dummy), BWDITHER, COLDITHER, SAVEFTCPAL, LOADEROUTPUT\n"
    "  CORVID_HOST  the machine: monitor=window|headless, capture=DIR, fps=N, video, noframes,\n"
    "               audio=auto|sdl|none|wav:FILE, keys=esc@frame:300, ... (see the manual page)\n"
    "  CORVID_DATA  the folder of the data set; otherwise ./data, the build tree's data\n"
    "               beside the program, or ../share/corvid-demo from the program's folder\n"
    "\n"
    "Exit codes: 0 the show ended (by itself or Escape), 1 a fatal error of the graphics or\n"
    "picture library, 2 a run-time error or a missing capture file, 3 the display went away,\n"
    "128 + N a capture stopped by signal N.\n"
    "See corvid-demo(6).\n";
}  // namespace

// The request counts at any place in the list, and the first one found wins. An empty result means
// neither was asked for.
std::string InformationRequested(const std::vector<std::string>& parameters) {
  for (const std::string& p : parameters) {
    if (p == "--help" || p == "-h") return Usage;
    if (p == "--version") return "corvid-demo " CORVID_VERSION "\n";
  }
  return {};
}

std::vector<std::string> CommandLineNotes(const std::vector<std::string>& parameters) {
  std::vector<std::string> notes;
  const size_t n = parameters.size();
  if (n >= 1 && !IsDepth(parameters[0]) && !IsSetupWord(parameters[0])) {
    notes.push_back(Shown(parameters[0]) + " is not a depth (8, 15, 16, 24 or 32) or setup: plays at 32");
  }
  // With three parameters an odd second one is accepted silently, since it only fills the place
  // before the start position.
  if (n == 2 && !IsSetupWord(parameters[1])) {
    notes.push_back(Shown(parameters[1]) +
                    " ignored: the second parameter is only setup, a start position goes third " +
                    StartExample);
  }
  if (n == 3) {
    // Tested after the 16-bit wrap, so 65549 passes as 13 and gets no note.
    const int16_t value = ReadStartValue(parameters[2]);
    if (!HasDigit(parameters[2]) || !InStartTable(value)) {
      notes.push_back(
          "start position " + Shown(parameters[2]) +
          " is not in the start table (0 to 21, or 99 for the closing): the music plays from its start");
    }
  }
  if (n >= 4) {
    notes.push_back(std::to_string(n) +
                    " parameters: a start position is read only when there are exactly three " +
                    StartExample + ", so the show starts at the beginning");
  }
  return notes;
}

// Letters and digits form words and everything else separates them: "VGA, foo" yields VGA and foo,
// and only foo is reported.
std::vector<std::string> UnknownOptionWords(const std::string& value) {
  // The words the graphics library tests for, and the names of its drivers.
  static const char* const known[] = {"LOADEROUTPUT", "DRIVERLIST", "BWDITHER", "COLDITHER",
                                      "SAVEFTCPAL",   "VGA",        "VESA20",   "VESA12",
                                      "COLORCUBE",    "GRAYSCALE",  "BW",       "DUMMY"};
  std::vector<std::string> unknown;
  size_t at = 0;
  while (at < value.size()) {
    while (at < value.size() && !std::isalnum(static_cast<unsigned char>(value[at]))) ++at;
    size_t end = at;
    while (end < value.size() && std::isalnum(static_cast<unsigned char>(value[end]))) ++end;
    // Happens only when separators ran to the end of the value, which leaves no further word.
    if (end == at) break;
    std::string word = value.substr(at, end - at);
    // The upper-case copy is for comparing; the note shows the word as it was typed.
    std::string upper = word;
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    // The substring rule: a word that holds a known word (VGA in "myvga") counts as that word.
    const bool found = std::any_of(std::begin(known), std::end(known),
                                   [&](const char* k) { return upper.find(k) != std::string::npos; });
    if (!found) unknown.push_back(Shown(word) + ": unknown word ignored");
    at = end;
  }
  return unknown;
}
