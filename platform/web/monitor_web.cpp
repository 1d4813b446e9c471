// platform/web/monitor_web.cpp: the page's monitor: the canvas, one hash line a frame in a capture, DOM keys, and one yield to the browser a frame.
#include <emscripten.h>

#include "platform/pc/adapter.h"
#include "platform/monitor/frame_hash.h"
#include "platform/host.h"
#include "platform/pc/keyboard.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/monitor_internal.h"

// The page's side (platform/web/page.js): the canvas, the capture element, the keys it has
// gathered, and the yield, after which the browser has drawn and run its events.
EM_JS(void, PageShowFrame, (const uint8_t* rgb, int width, int height), {
  Module.corvidShowFrame(HEAPU8.subarray(rgb, rgb + width * height * 3), width, height);
});
EM_JS(void, PageTextMode, (), { Module.corvidTextMode(); });
EM_JS(void, PageCaptureLine, (const char* line), { Module.corvidCaptureLine(UTF8ToString(line)); });
EM_JS(int, PageNextKey, (), { return Module.corvidNextKey(); });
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

// The page's monitor watches the adapter, as the desktop's does.
[[maybe_unused]] const bool watching = (WatchAdapter({MonitorModeChanged, ResetMonitor}), true);

void MonitorEndOfFrame() {
  const HostSettings& h = Host();
  if (!h.CaptureDir.empty()) {
    if (h.CaptureFrames) CaptureLine();
  } else if (ShowsPicture() && CurrentDisplayMode().Kind != DisplayKind::Text) {
    DecodeDisplayInto(frame);
    if (frame.Width > 0) PageShowFrame(frame.Rgb.data(), frame.Width, frame.Height);
  }
  // Real time is paced by the page's refresh; virtual time only lets the page breathe now and then.
  PageYield(h.CaptureDir.empty() ? 1 : 0);
  for (int key = PageNextKey(); key >= 0; key = PageNextKey()) QueueKey(uint8_t(key));
}

void MonitorModeChanged() {
  if (CurrentDisplayMode().Kind == DisplayKind::Text) PageTextMode();
}

void ResetMonitor() { PageTextMode(); }
