// demo/show.h: the global state of the show, its command line, ticks, keyboard poll and end.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The command line: parameter 1 a depth (8, 15, 16, 24, 32) or "setup", parameter 2 "setup",
// parameter 3 the start position, read only when exactly three parameters are given.
struct CommandLine {
  int32_t Depth = 32;
  bool Setup = false;
  bool HasStartPosition = false;
  int16_t StartPosition = 0;
};
CommandLine ParseCommandLine(const std::vector<std::string>& parameters);
// Leading spaces, an optional sign, "$" and hexadecimal digits or decimal digits up to the first
// other character; no digits gives 0; the low 16 bits are kept.
int16_t ReadStartValue(const std::string& text);
// "setup" as a whole word, letter case ignored.
bool IsSetupWord(const std::string& text);
// One line for each parameter that the show reads otherwise than it looks (a depth it does not
// have, a start position outside the start table, a start position where none is read); the
// show then plays with the defaults.
std::vector<std::string> CommandLineNotes(const std::vector<std::string>& parameters);
// The text that "--help" or "-h" (usage) or "--version" anywhere on the command line asks for
// instead of the show; empty when there is none.
std::string InformationRequested(const std::vector<std::string>& parameters);
// One line for each word of CORVID that holds none of the option words or driver names.
std::vector<std::string> UnknownOptionWords(const std::string& value);

extern CommandLine Command;
extern int16_t StartPosition;
extern uint8_t LastKey;

// Advanced 70 times a second by TickHandler on the timer thread, in place (read-modify-write), so
// that a reset is never written over; the drawing loop reads them and resets them (all three:
// scene 6 restarts the cycle) with single relaxed loads and stores.
extern std::atomic<int32_t> SceneTicks;
extern std::atomic<int32_t> FreeTicks;
extern std::atomic<int32_t> CycleTicks;  // 0 … 89
void TickHandler();

inline int32_t TicksScene() { return SceneTicks.load(std::memory_order_relaxed); }
inline int32_t TicksFree() { return FreeTicks.load(std::memory_order_relaxed); }
inline int32_t TicksCycle() { return CycleTicks.load(std::memory_order_relaxed); }
inline void SetSceneTicks(int32_t v) { SceneTicks.store(v, std::memory_order_relaxed); }
inline void SetFreeTicks(int32_t v) { FreeTicks.store(v, std::memory_order_relaxed); }
inline void SetCycleTicks(int32_t v) { CycleTicks.store(v, std::memory_order_relaxed); }

// Reads at most one key from the BIOS; true when one was read (its code is then in LastKey).
bool PollKeyboard();

// The three contact lines (29 characters each), the empty line and the sign-off.
std::vector<std::string> FarewellLines();
// Stops the tick, returns to text mode, shuts the music down, says farewell, exit code 0.
[[noreturn]] void EndShow();

// Start-up of every unit in the fixed order, then the main sequence (never returns).
void RunStartup();
[[noreturn]] void MainSequence();
