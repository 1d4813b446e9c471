// platform/sound/sound_heard.h: when the music is heard: the desktop outputs that know it, the heard start the timer follows, and how long a picture takes to be seen.
#pragma once
#include <chrono>
#include <cstdint>

class SongMixer;
struct SoundSettings;

// A desktop output that mixes on a thread of its own and publishes the position and row of the
// sample coming out of the speaker, the sound server's share of the latency included.
struct HeardOutput {
  const char* Name;
  // Connects and prepares a paused stream in the settings' format; false when there is none here.
  bool (*Open)(const SoundSettings& settings, SongMixer& mixer);
  // Begins mixing: the mixer has just been started, nothing else mixes until Stop.
  void (*Start)();
  // Ends mixing and discards what has not been heard; afterwards nothing mixes.
  void (*Stop)();
  void (*Close)();
};

// The output of the sound server (libpulse, which PipeWire serves as well).
extern const HeardOutput PulseOutput;

using HeardClock = std::chrono::steady_clock;

// Called by an output with the moment the first sample of the current playing is (or will be)
// heard: `heard` is the sample being heard at `now`, `first` the mixer's count at the start. An
// output whose reports stay true through the playing (`refine`) may move it later on, when the
// moment it says differs by more than a few milliseconds; otherwise only the first report counts.
void SoundReportHeardStart(HeardClock::time_point now, int64_t heard, uint64_t first, uint32_t rate, bool refine);
// Whether music plays in real time now (from SoundStartPlaying to its stop), and the number of
// that start of playing.
bool SoundPlaysLive(uint32_t& playing);
// The moment the first sample of the music playing now is heard, as the output says it now; false
// before it has said.
bool SoundHeardStart(HeardClock::time_point& when);

// How long after the drawing loop reads the music clock its picture is seen, on average: the
// window's one refresh (the frame waits for the next refresh and then stays for one). The heard
// position and the heard start that the show reads are taken that far ahead, so that the picture
// is in step with the sound when it is seen. 0 without a window; the page sets its own refresh.
void SoundSetPictureDelay(std::chrono::nanoseconds delay);
// The picture delay in sample frames at `rate`.
int64_t SoundPictureDelayFrames(uint32_t rate);

// The timer service follows the music clock: where virtual time stands (a capture, or the page,
// whose frame end moves the clock by what is heard), and the end of the sound system. The timer
// registers itself; the sound system calls nothing else of it. Returns true, so that the timer can
// register from a static initialiser.
struct ClockFollower {
  void (*AdvanceTo)(uint64_t frame, uint32_t fps) = nullptr;
  void (*Shutdown)() = nullptr;
};
bool SoundFollowClock(ClockFollower follower);
// Virtual time has reached `frame` units of 1/`fps` second: the follower makes the calls now due.
void SoundAdvanceClock(uint64_t frame, uint32_t fps);
