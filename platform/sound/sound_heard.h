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
  // Connects and prepares a paused stream in the settings' format, within a deadline of about two
  // seconds: whether there is none here, or one that does not answer (then no other output of the
  // same server is tried).
  enum class Opening { Ready, NoServer, NoAnswer };
  Opening (*Open)(const SoundSettings& settings, SongMixer& mixer);
  // Begins mixing: the mixer has just been started, nothing else mixes until Stop. It never waits
  // for the server: a stream that fails, or that is not heard within its deadline, gives way to
  // the silent clock from the position heard last, one line says so, and the server is tried
  // again while the music plays on.
  void (*Start)();
  // Ends mixing and discards what has not been heard; afterwards nothing mixes.
  void (*Stop)();
  void (*Close)();
  // Whether the server is there but does not answer within the deadline: then SDL2, which would
  // wait for it without one, is not asked either.
  bool (*Stalled)();
  // A pause: ends mixing but keeps the stream, paused and emptied, for the next Start, whose
  // first sample (the mixer's `heard`, where the pause stands) it plays next. False where there is
  // no stream playing to keep: then it has ended as by Stop.
  bool (*Pause)(uint64_t heard);
};

// The output of the sound server (libpulse, which PipeWire serves as well).
extern const HeardOutput PulseOutput;

using HeardClock = std::chrono::steady_clock;

// Called by an output with the moment the first sample of the current playing is (or will be)
// heard: `heard` is the sample being heard at `now`, `first` the mixer's count at the start. The
// first report sets it; a later one moves it when the moment it says differs by more than
// `tolerance` (the output's own jitter), so that the heard start stays true through stalls,
// pauses and outages of the output: the position and the ticks then wait or go on together.
void SoundReportHeardStart(HeardClock::time_point now, int64_t heard, uint64_t first, uint32_t rate,
                           HeardClock::duration tolerance);
// The tolerance of an output whose reports are exact to a fraction of a millisecond.
constexpr HeardClock::duration ExactReports = std::chrono::milliseconds(3);
// How many reports have been made so far (whether or not they moved the heard start): a thread
// that was held up waits for the next one before it catches up.
uint32_t SoundHeardReports();
// Whether music plays in real time now (from SoundStartPlaying to its stop), and the number of
// that start of playing.
bool SoundPlaysLive(uint32_t& playing);
// The moment the first sample of the music playing now is heard, as the output says it now; false
// before it has said.
bool SoundHeardStart(HeardClock::time_point& when);
// The picture delay below, which the ticks are taken ahead by as the heard position is.
HeardClock::duration SoundPictureDelay();

// How long after the drawing loop reads the music clock its picture is seen, on average: one
// refresh of a window whose swap waits for the refresh (the frame waits for the next refresh and
// then stays for one), half of one for a window whose frame is shown at once and stays until the
// next. The heard position and the ticks that the show reads are taken that far ahead, so that
// the picture is in step with the sound when it is seen. 0 without a window; the page sets its
// own refresh.
void SoundSetPictureDelay(std::chrono::nanoseconds delay);
// The picture delay in sample frames at `rate`.
int64_t SoundPictureDelayFrames(uint32_t rate);

// The timer service follows the music clock: where virtual time stands (a capture, or the page,
// whose frame end moves the clock by what is heard), and the end of the sound system. The
// machine's wiring registers the timer (platform/machine.cpp); the sound system calls nothing else
// of it.
struct ClockFollower {
  void (*AdvanceTo)(uint64_t frame, uint32_t fps) = nullptr;
  void (*Shutdown)() = nullptr;
  // The music stands from `now` (a pause): no routine is called until GoLive.
  void (*Hold)(HeardClock::time_point now) = nullptr;
  // The music goes on in real time from the mixer's sample `first` (after a replay in virtual
  // time, or a pause): the routines go on from their count, as far from that sample as they were.
  void (*GoLive)(uint64_t first, uint32_t rate) = nullptr;
};
void SoundFollowClock(ClockFollower follower);
// Virtual time has reached `frame` units of 1/`fps` second: the follower makes the calls now due.
void SoundAdvanceClock(uint64_t frame, uint32_t fps);
