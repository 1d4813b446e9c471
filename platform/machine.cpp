// platform/machine.cpp: the machine's wiring table: the registrations by which a higher room hears from a lower one.
#include "platform/machine.h"

#include "platform/monitor/capture_progress.h"
#include "platform/monitor/monitor.h"
#include "platform/pc/adapter.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/output.h"
#include "platform/pc/pc.h"
#include "platform/sound/sound_heard.h"
#include "platform/sound/sound_internal.h"
#include "platform/sound/timer.h"

namespace {
// The sound card: the power-on reset stops the sound system, after the PC's own devices.
void PlugInSoundCard() {
  PlugInDevice([] { AddResetHook(SoundShutdown); });
}

// The timer service counts on the sound system's clock: virtual time, pauses, the replay's end.
void TimerFollowsSoundClock() { SoundFollowClock({TimerAdvanceToFrame, TimerShutdown, TimerHold, TimerGoLive}); }

// The timer's calls bring the keys scripted at a tick count.
void TicksBringScriptedKeys() { TimerOnTick(QueueScriptedTickKeys); }

// The monitor (the window, the capture, the page's canvas) hears of each mode set and reset.
void MonitorWatchesAdapter() { WatchAdapter({MonitorModeChanged, ResetMonitor}); }

// Every note of the machine, the sound's too, ends the capture's open progress line first.
void NotesEndProgressLine() { SetNoteLineEnder(ProgressEndLine); }

// The one teardown of the sound system: its threads stop and its files get their sizes at the
// program's end, after every exit routine registered later (the capture's video, the window).
void SoundStopsAtExit() { AtProgramExit(SoundShutdown); }

void (*const Wiring[])() = {
    PlugInSoundCard,
    TimerFollowsSoundClock,
    TicksBringScriptedKeys,
    MonitorWatchesAdapter,
    NotesEndProgressLine,
    SoundStopsAtExit,
};
bool wired = false;
}  // namespace

void WireMachine() {
  if (wired) return;
  wired = true;
  for (auto wire : Wiring) wire();
}
