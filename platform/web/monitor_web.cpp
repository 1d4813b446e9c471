// platform/web/monitor_web.cpp: the page's monitor: the canvas, one hash line a frame in a capture, DOM keys, and one yield to the browser a frame.
#include <emscripten.h>

#include <algorithm>
#include <chrono>

#include "platform/pc/adapter.h"
#include "platform/monitor/frame_hash.h"
#include "platform/host.h"
#include "platform/pc/keyboard.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/monitor_internal.h"
#include "platform/monitor/player.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_heard.h"

// The page's side (platform/web/page.js): the canvas, the capture element, the keys it has
// gathered, and the yield, after which the browser has drawn and run its events.
EM_JS(void, PageShowFrame, (const uint8_t* rgb, int width, int height), {
  Module.corvidShowFrame(HEAPU8.subarray(rgb, rgb + width * height * 3), width, height);
});
EM_JS(void, PageTextMode, (), { Module.corvidTextMode(); });
EM_JS(void, PageCaptureLine, (const char* line), { Module.corvidCaptureLine(UTF8ToString(line)); });
EM_JS(int, PageNextKey, (), { return Module.corvidNextKey(); });
// The player's bar (platform/web/player.js): where the scenes begin, what the show is doing now,
// and the player's keys it has gathered (a PlayerKey, or -1; a moment's seconds beside it).
EM_JS(void, PagePlayerMarks, (const double* starts, int count, double length), {
  Module.corvidPlayerMarks(Array.from(HEAPF64.subarray(starts >> 3, (starts >> 3) + count)), length);
});
EM_JS(void, PagePlayerState, (double now, int replaying, int paused), {
  Module.corvidPlayerState(now, replaying, paused);
});
EM_JS(int, PageNextPlayerKey, (), { return Module.corvidNextPlayerKey(); });
EM_JS(double, PagePlayerMoment, (), { return Module.corvidPlayerMoment(); });
// A build without Asyncify (CORVID_ASYNCIFY=OFF, for measuring what it costs) cannot yield and
// runs a capture through in one go. A yield is decided on the way out only: coming back in,
// Asyncify calls this again to resume. The program's end after a yield comes out of the wake-up
// as the runtime's exit status, which ends nothing more: it goes no further.
EM_JS(void, PageYield, (int paced), {
  if (typeof Asyncify === 'undefined') return;
  if (Asyncify.state === Asyncify.State.Normal && !Module.corvidYieldNow(paced)) return;
  Asyncify.handleSleep(function(wakeUp) {
    Module.corvidYield(paced, function() {
      try {
        wakeUp();
      } catch (e) {
        if (!(e instanceof ExitStatus)) throw e;
      }
    });
  });
});

namespace {
DecodedPicture frame;  // reused every frame
uint32_t captureFrame = 0;
bool captureWritten = false;
// The mean time between the page's paced frame ends (its refresh), in ms; -1 before the first.
double shownBefore = -1, refreshMs = 1000.0 / 60;

// A picture is drawn at the frame end and seen when the browser next presents the page, about
// one refresh after the music clock was read for it: the music is read that far ahead, as in the
// desktop's window. A hidden tab's slow timer counts for no more than two refreshes.
void MeasureRefresh() {
  const double now = emscripten_get_now();
  if (shownBefore >= 0) refreshMs += (std::min(now - shownBefore, 1000.0 / 30) - refreshMs) / 16;
  shownBefore = now;
  SoundSetPictureDelay(std::chrono::nanoseconds(int64_t(refreshMs * 1e6)));
}

bool marksSaid = false;

// The player's keys of the page: a pause holds the frame end here, yielding to the page, until
// the page goes on, ends the show (Escape) or asks for another moment.
void TakeBrowserKeys() {
  for (int key = PageNextKey(); key >= 0; key = PageNextKey()) QueueKey(uint8_t(key));
}

bool TakePlayerKey(int key) {
  if (key == int(PlayerKey::Moment)) PlayerPressMoment(PagePlayerMoment());
  else PlayerPress(PlayerKey(key));
  return key != int(PlayerKey::Pause);
}

void PauseInPage() {
  SoundPause();
  PagePlayerState(PlayerNow(), 0, 1);
  for (;;) {
    PageYield(1);
    const int key = PageNextPlayerKey();
    if (key >= 0) {
      TakePlayerKey(key);
      break;
    }
    bool ends = false;
    for (int k = PageNextKey(); k >= 0; k = PageNextKey()) {
      QueueKey(uint8_t(k));
      ends |= k == 27;
    }
    if (ends) break;
  }
  SoundResume();
}

void PlayerEndOfFrame(bool seen) {
  if (!marksSaid && PlayerMarkCount() > 0) {
    marksSaid = true;
    PagePlayerMarks(PlayerMarkStarts(), PlayerMarkCount(), PlayerLength());
  }
  PagePlayerState(PlayerNow(), seen ? 0 : 1, 0);
  for (int key = PageNextPlayerKey(); key >= 0; key = PageNextPlayerKey()) {
    if (key == int(PlayerKey::Pause)) {
      if (seen && Host().CaptureDir.empty()) PauseInPage();
    } else {
      TakePlayerKey(key);
    }
  }
}

bool ShowsPicture() {
  const HostSettings& h = Host();
  return h.CaptureDir.empty() && (h.Monitor == MonitorKind::Window || !h.MonitorGiven);
}

// One capture line, of the frame the capture on the desktop would write as a picture.
void CaptureLine() {
  DecodeCaptureFrameInto(frame);
  PageCaptureLine(FrameHashLine(++captureFrame, unsigned(frame.Width), unsigned(frame.Height), HashPixels(frame.Rgb)).Text);
}
}  // namespace

// The page asks, once the program is loaded, whether the settings make this run a capture (then
// it starts without a click and makes no sound). The settings are read here for the first time,
// so their warnings come before the show.
extern "C" EMSCRIPTEN_KEEPALIVE int PageCaptures() { return Host().CaptureDir.empty() ? 0 : 1; }


void MonitorEndOfFrame(bool seen) {
  const HostSettings& h = Host();
  if (!h.CaptureDir.empty()) {
    // Frames replayed unseen take their numbers until the first line is written.
    if (!seen) {
      if (!captureWritten) ++captureFrame;
    } else if (h.CaptureFrames) {
      captureWritten = true;
      CaptureLine();
    }
  } else if (!seen) {
    // replayed in virtual time
  } else if (ShowsPicture() && CurrentDisplayMode().Kind != DisplayKind::Text) {
    DecodeDisplayInto(frame);
    if (frame.Width > 0) PageShowFrame(frame.Rgb.data(), frame.Width, frame.Height);
    MeasureRefresh();
  }
  // Real time is paced by the page's refresh; virtual time only lets the page breathe now and then.
  PageYield(h.CaptureDir.empty() && seen ? 1 : 0);
  TakeBrowserKeys();
  PlayerEndOfFrame(seen);
}

void MonitorModeChanged() {
  if (CurrentDisplayMode().Kind == DisplayKind::Text) PageTextMode();
}

void ResetMonitor() { PageTextMode(); }
