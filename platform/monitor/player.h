// platform/monitor/player.h: the show as a player: the frames replayed unseen before the moment it is seen from, and the player's keys from the window, the page or the script.
#pragma once
#include <cstdint>

#include "platform/host.h"

// From the show's (re)start, its frames up to number `frames` are replayed unseen (what of the
// music is unheard, SoundReplayFrom says): the frame end then has the show seen and heard from
// the next frame on. With `untilSeen` the replay lasts until PlayerSeen instead.
void PlayerReplay(uint64_t frames, bool untilSeen = false);
// The show is seen and heard from the next frame on (live, the music goes to the output).
void PlayerSeen();
bool PlayerReplaying();
// The frames ended since the show's last (re)start.
uint64_t PlayerFrame();
// Called by the frame end after the monitor and the sound system: one more frame of the show.
void PlayerFrameEnded();

// A player's key, pressed in the window, the page or the script: the show takes it at its next
// frame end (the last one pressed counts). Pause is the monitor's own.
void PlayerPress(PlayerKey key);
PlayerKey PlayerTakeKey();
// The keys of keys= for the poll `pollNumber`.
void PressScriptedPlayerKeys(uint32_t pollNumber);

// A moment of the show asked for (the page's seek bar), taken as the key PlayerKey::Moment.
void PlayerPressMoment(double seconds);
double PlayerMoment();

// What a player shows, which the show says: where each scene's first frame is seen and the show's
// length, in seconds (once, before playback), and its clock (the show's time now).
void PlayerSetMarks(const double* sceneStarts, int count, double length);
int PlayerMarkCount();
const double* PlayerMarkStarts();
double PlayerLength();
void PlayerWatchClock(double (*now)());
double PlayerNow();
