// tests/live/screen_watch.cpp: a second client of the X server that reads the whole screen back every millisecond and notes when what is on it changes: when each picture is first seen, to a millisecond, whatever the show's rate.
//
// usage: screen_watch OUT SECONDS
// OUT.times gets a line for each change, in the form ffmpeg's showinfo filter logs ("showinfo ...
// pts_time:T"), T the wall clock in seconds at the middle of the read that first saw it, then
// the monotonic clock at the middle and how long the read took; OUT.blocks the picture then as
// 8 × 6 blocks of mean grey, a byte each. Ends after SECONDS or at SIGINT / SIGTERM.
// A read takes about a quarter of a millisecond on a 640 × 480 screen; the pause after it leaves
// the show and the X server most of the processor, and as it is not a fixed grid, the reads do
// not lock to the show's frames.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {
volatile std::sig_atomic_t stop = 0;
void Stop(int) { stop = 1; }

double Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

constexpr int Columns = 8, Rows = 6;
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT SECONDS\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  const double seconds = std::atof(argv[2]);
  Display* display = XOpenDisplay(nullptr);
  if (!display || !XShmQueryExtension(display)) {
    std::fprintf(stderr, "screen_watch: no display with shared memory\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  XShmSegmentInfo shm{};
  XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), unsigned(DefaultDepth(display, screen)),
                                  ZPixmap, nullptr, &shm, unsigned(width), unsigned(height));
  if (!image || image->bits_per_pixel != 32) {
    std::fprintf(stderr, "screen_watch: a screen of 32-bit pixels is read\n");
    return 1;
  }
  shm.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
  if (shm.shmid < 0) return 1;
  shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
  shm.readOnly = False;
  const bool attached = XShmAttach(display, &shm);
  XSync(display, False);
  shmctl(shm.shmid, IPC_RMID, nullptr);  // gone once both sides let go
  if (!attached) return 1;

  std::signal(SIGINT, Stop);
  std::signal(SIGTERM, Stop);
  FILE* times = std::fopen((out + ".times").c_str(), "w");
  FILE* blocks = std::fopen((out + ".blocks").c_str(), "wb");
  if (!times || !blocks) return 1;
  std::array<unsigned char, Columns * Rows> last{}, now{};
  bool first = true;
  const double until = Now(CLOCK_MONOTONIC) + seconds;
  long reads = 0, changes = 0;
  double slowest = 0;
  while (!stop && Now(CLOCK_MONOTONIC) < until) {
    const double wall0 = Now(CLOCK_REALTIME), mono0 = Now(CLOCK_MONOTONIC);
    XShmGetImage(display, root, image, 0, 0, AllPlanes);  // waits for the server's reply
    const double wall1 = Now(CLOCK_REALTIME), mono1 = Now(CLOCK_MONOTONIC);
    ++reads;
    slowest = std::max(slowest, mono1 - mono0);
    // Every second pixel of every second line is enough for a block's mean.
    for (int by = 0; by < Rows; ++by)
      for (int bx = 0; bx < Columns; ++bx) {
        uint32_t sum = 0, count = 0;
        for (int y = by * height / Rows; y < (by + 1) * height / Rows; y += 2)
          for (int x = bx * width / Columns; x < (bx + 1) * width / Columns; x += 2) {
            const uint32_t p = reinterpret_cast<const uint32_t*>(image->data + size_t(y) * size_t(image->bytes_per_line))[x];
            sum += ((p >> 16 & 255) * 77 + (p >> 8 & 255) * 150 + (p & 255) * 29) >> 8;
            ++count;
          }
        now[size_t(by * Columns + bx)] = static_cast<unsigned char>(count ? sum / count : 0);
      }
    if (first || now != last) {
      std::fprintf(times, "screen_watch showinfo pts_time:%.6f mono:%.6f read:%.6f\n", (wall0 + wall1) / 2,
                   (mono0 + mono1) / 2, mono1 - mono0);
      std::fwrite(now.data(), 1, now.size(), blocks);
      last = now;
      first = false;
      ++changes;
    }
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  std::fclose(times);
  std::fclose(blocks);
  std::fprintf(stderr, "screen_watch: %ld reads, %ld changes, slowest read %.2f ms\n", reads, changes,
               slowest * 1000);
  XShmDetach(display, &shm);
  XDestroyImage(image);
  shmdt(shm.shmaddr);
  XCloseDisplay(display);
  return 0;
}
