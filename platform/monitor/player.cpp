// platform/monitor/player.cpp: the replay's frame count, and the player's keys waiting for the show.
#include "platform/monitor/player.h"

#include "platform/sound/sound.h"

namespace {
uint64_t frame = 0;      // frames ended since the (re)start
uint64_t hiddenTo = 0;   // the last frame replayed unseen
bool replaying = false;
// While set, the frame count cannot end the replay; only a direct call of PlayerSeen does.
bool untilTold = false;
// A single slot, not a queue: a later press overwrites one that has not been taken.
PlayerKey pressed = PlayerKey::None;
double moment = 0;
// Only the pointer is kept, so the caller's array must outlive its use here.
const double* marks = nullptr;
int markCount = 0;
double length = 0;
double (*showClock)() = nullptr;
}  // namespace

void PlayerReplay(uint64_t frames, bool untilSeen) {
  frame = 0;
  hiddenTo = frames;
  untilTold = untilSeen;
  replaying = untilSeen || frames > 0;
}

void PlayerSeen() {
  // Outside a replay the call does nothing, so SoundGoLive runs once per replay even if both the
  // frame end and a caller get here.
  if (!replaying) return;
  replaying = false;
  untilTold = false;
  SoundGoLive();
}

bool PlayerReplaying() { return replaying; }
uint64_t PlayerFrame() { return frame; }

void PlayerFrameEnded() {
  ++frame;
  // After PlayerReplay(3) the third call makes frame 3 and ends the replay, so the fourth frame is
  // the first one seen.
  if (replaying && !untilTold && frame >= hiddenTo) PlayerSeen();
}

void PlayerPress(PlayerKey key) {
  // None and Pause are dropped before the store, so neither displaces a key still waiting.
  if (key != PlayerKey::None && key != PlayerKey::Pause) pressed = key;
}

PlayerKey PlayerTakeKey() {
  const PlayerKey key = pressed;
  pressed = PlayerKey::None;
  return key;
}

void PressScriptedPlayerKeys(uint32_t pollNumber) {
  for (const ScriptedKey& k : Host().Keys) {
    // Entries with AtTick set are not matched against polls. If several match one poll, the last
    // in the list wins.
    if (k.Player != PlayerKey::None && !k.AtTick && k.When == pollNumber) PlayerPress(k.Player);
  }
}

void PlayerPressMoment(double seconds) {
  moment = seconds;
  pressed = PlayerKey::Moment;
}
// Taking the key does not clear the moment; it holds until the next PlayerPressMoment.
double PlayerMoment() { return moment; }

void PlayerSetMarks(const double* sceneStarts, int count, double showLength) {
  marks = sceneStarts;
  markCount = count;
  length = showLength;
}
int PlayerMarkCount() { return markCount; }
const double* PlayerMarkStarts() { return marks; }
double PlayerLength() { return length; }
void PlayerWatchClock(double (*now)()) { showClock = now; }
double PlayerNow() { return showClock ? showClock() : 0; }
