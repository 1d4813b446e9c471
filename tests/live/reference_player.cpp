// tests/live/reference_player.cpp: the live test's reference: beeps on the sound server, and a window that is white exactly while a beep is heard.
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/sound/pulse_stream.h"
#include "tests/live/reference_schedule.h"

// The window is mapped before the sound starts, and the whole signal is computed beforehand, so
// the loop only has to feed the stream and follow it. The colour is taken from the frame being
// heard, not from the write position, which runs ahead.
int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "reference: no display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  XSetWindowAttributes attributes{};
  // Keeps a window manager from framing or moving the window, so it covers the whole screen.
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(display, screen);
  Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, unsigned(width), unsigned(height), 0,
                                CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                &attributes);
  // Must come before the mapping, or the first Expose could be missed and the loop below would
  // wait for ever.
  XSelectInput(display, window, ExposureMask);
  XMapWindow(display, window);
  for (XEvent e;;) {
    XNextEvent(display, &e);
    if (e.type == Expose) break;
  }
  GC gc = XCreateGC(display, window, 0, nullptr);

  // One channel of 16-bit samples makes a frame two bytes, hence the / 2 and * 2 in the loop.
  pa_sample_spec spec{PA_SAMPLE_S16NE, reference::Rate, 1};
  PulseStream stream;
  if (stream.Open("corvid-live-reference", spec, 40000) != PulseStream::State::Ready) {
    std::fprintf(stderr, "reference: no sound server\n");
    return 1;
  }
  const std::vector<double> starts = reference::BeepStarts();
  const int64_t total = int64_t(reference::LengthSeconds * reference::Rate);
  std::vector<int16_t> samples(static_cast<size_t>(total));
  for (int64_t i = 0; i < total; ++i) {
    const double t = double(i) / reference::Rate;
    samples[size_t(i)] = reference::InBeep(starts, t) ? int16_t(12000 * std::sin(2 * M_PI * reference::ToneHz * t)) : 0;
  }

  // Writes ahead as far as the stream takes, and paints the window for the sample being heard.
  int64_t written = 0;
  // Neither 0 nor 1, so the first known position paints the window whichever colour it calls for.
  int shown = -1;
  int steps = 0;
  stream.Lock();
  stream.Cork(false);
  stream.Unlock();
  for (;;) {
    stream.Lock();
    size_t room = stream.Writable() / 2;
    if (written < total && room > 0) {
      const int64_t n = std::min<int64_t>(int64_t(room), total - written);
      stream.Write(samples.data() + written, size_t(n) * 2);
      written += n;
    } else if (written >= total && room > 0) {
      static const int16_t silence[1024] = {};
      const size_t n = std::min<size_t>(room, 1024);
      stream.Write(silence, n * 2);  // the end plays out
      written += int64_t(n);
    }
    if (++steps % 8 == 0) stream.RequestTiming();
    int64_t heard = 0;
    const bool known = stream.HeardFrame(heard);
    // Released before painting and sleeping, so the stream is not held up meanwhile, and before
    // the break, so Close runs without the lock.
    stream.Unlock();
    if (known) {
      // The end counts as heard only once that much has been written.
      heard = std::min(heard, written);
      if (heard >= total) break;
      const int white = heard >= 0 && reference::InBeep(starts, double(heard) / reference::Rate) ? 1 : 0;
      if (white != shown) {
        XSetForeground(display, gc, white ? WhitePixel(display, screen) : BlackPixel(display, screen));
        XFillRectangle(display, window, gc, 0, 0, unsigned(width), unsigned(height));
        // Sends the fill and waits until the X server has handled it; otherwise it could sit in
        // Xlib's buffer and appear late.
        XSync(display, False);
        shown = white;
      }
    }
    // The pause adds to how far a colour change can trail its beep, so it is kept short.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stream.Close();
  XFreeGC(display, gc);
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return 0;
}
