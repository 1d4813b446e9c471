// demo/timeline.h: the scene timeline keyed to the music position.
#pragma once
#include <cstdint>

// The scene that a start position enters: 2 to 14 from the entry table, 1 for any other value.
int FirstSceneFor(int16_t start);
// Opens the trace file of CORVID_HOST's trace= word, before the show starts.
void OpenShowTrace();
// From the scene that StartPosition selects to the closing; ends in EndShow. A player's key
// (platform/monitor/player.h) has the show begin again and replay unseen up to the moment asked
// for: 5 s back or forward, the previous or next scene's first frame, the start.
[[noreturn]] void RunTimeline();

// Before playback starts: where each scene begins (MarkScenes), then the moment of from= in
// CORVID_HOST, up to which the show is replayed unseen (one line when it is past the end).
void BeginAtHostMoment();
// Where each scene's first frame is seen, in seconds of the uninterrupted show at the frame rate
// of fps=: the music positions the timeline waits for, at the module's own timing; and where the
// show ends. MarkScenes works them out once, before playback starts.
void MarkScenes();
double SceneStartSeconds(int scene);  // -1 for a scene that is not shown
double ShowLengthSeconds();
// The scene being shown, and the show's time now (virtual time, or the ticks counted live).
int ShowingScene();
double ShowSecondsNow();
