// platform/sound/timer.h: the timer service behind TimerAddRoutine: a thread on absolute deadlines, or virtual time in a capture.
#pragma once
#include <chrono>
#include <cstdint>

// The timer service: calls the routine 1 193 182 / period times a second on a thread of its own.
void TimerAddRoutine(void (*routine)(), uint32_t period);
void TimerRemoveRoutine(void (*routine)());

// The programmable interval timer's input clock: a routine of period P is called 1 193 182 / P
// times a second.
constexpr uint64_t TimerInputClock = 1193182;

// In a capture: virtual time is now `frame` frames of 1/fps second; every call whose deadline
// has passed is made on the calling thread.
void TimerAdvanceToFrame(uint64_t frame, uint32_t fps);
// A platform without threads: no timer thread; its frame end calls TimerAdvanceToFrame with the
// sample position being heard and the sample rate, in real time as in a capture.
void TimerUseCallerClock();
// The calls made since the routines were registered (what scripted tick keys count).
uint32_t TimerTickCount();
// Removes every routine and stops the thread.
void TimerShutdown();

// How the timer follows the sound system's clock (the machine's wiring hands these to it, with
// TimerAdvanceToFrame and TimerShutdown). The music stands from `now` (a pause): each routine that
// follows it keeps how far its start lies behind `now`, and none is called until TimerGoLive.
void TimerHold(std::chrono::steady_clock::time_point now);
// The music goes on in real time from the mixer's sample `first` (after a replay in virtual time,
// or a pause): every routine follows the new playing, as far ahead of its first sample as it was
// of the moment it stood at (or, from virtual time, as the virtual time it has run).
void TimerGoLive(uint64_t first, uint32_t rate);
// Called after each call of a routine with the calls made so far (the scripted tick keys), on the
// thread that made it; null: nothing.
void TimerOnTick(void (*hook)(uint32_t tickCount));
