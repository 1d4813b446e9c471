// platform/monitor/monitor_window.cpp: the monitor's SDL2 window: 4:3 at the largest whole scale, full screen, screenshots, keys into the BIOS buffer, the end of the show when the display goes.
#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/pc/keyboard.h"
#include "platform/monitor/monitor_internal.h"
#include "platform/pc/output.h"
#include "platform/monitor/player.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_heard.h"

namespace {
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
int textureWidth = 0, textureHeight = 0;
bool fullscreen = false;
bool closeAtExit = false;
bool fresh = false;  // just created at the right size
bool displayLost = false;

// The exit code of a show whose display went away (the X server ended, the connection broke).
constexpr int DisplayLostExit = 3;

// Xlib ends the process itself when its connection breaks, with the threads still running. Its
// handler is replaced (in the Xlib that SDL2 loaded) by one that ends the show as every other
// end does: the threads stop and the files are finished first. Nothing is drawn afterwards.
int DisplayGone(void*) {
  displayLost = true;
  EndPartialLine();
  std::fprintf(stderr, "monitor: the display is gone, the show ends\n");
  ExitProgramAtOnce(DisplayLostExit);
}

void WatchTheDisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::string_view(driver) != "x11") return;
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!xlib) return;
  using Handler = int (*)(void*);
  auto setHandler = reinterpret_cast<Handler (*)(Handler)>(dlsym(xlib, "XSetIOErrorHandler"));
  if (setHandler) setHandler(DisplayGone);
  dlclose(xlib);  // SDL2 keeps it loaded
}

// A picture w pixels wide is shown 4:3: w × 3/4 lines high on the screen (320 × 200: each
// line 1.2 pixels tall).
int ShownHeight(int width) { return width * 3 / 4; }

// The largest whole scale at which the 4:3 picture fits into the area (at least 1).
int WholeScale(int areaWidth, int areaHeight, int width) {
  return std::max(1, std::min(areaWidth / width, areaHeight / ShownHeight(width)));
}

// The window's scale on the desktop it is on (the first one before the window exists).
int DesktopScale(int width) {
  SDL_Rect usable;
  int display = window ? std::max(0, SDL_GetWindowDisplayIndex(window)) : 0;
  return SDL_GetDisplayUsableBounds(display, &usable) == 0 ? WholeScale(usable.w, usable.h, width) : 1;
}

void SizeWindowFor(int width) {
  int scale = DesktopScale(width);
  SDL_SetWindowSize(window, width * scale, ShownHeight(width) * scale);
  SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

bool MatchTexture(int width, int height) {
  if (texture && textureWidth == width && textureHeight == height) return true;
  if (texture) SDL_DestroyTexture(texture);
  texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, width, height);
  textureWidth = texture ? width : 0;
  textureHeight = texture ? height : 0;
  return texture != nullptr;
}

// Whether presenting really waits for the refresh. A renderer may say it is synchronised where
// the swap interval it asked for was refused: SDL2 then shows the frame at once and waits on a
// timer of its own afterwards (an X server without a refresh, such as Xvfb). Its GL renderers say
// the interval they got; its software renderer always waits on the timer.
bool SwapWaits() {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !(info.flags & SDL_RENDERER_PRESENTVSYNC)) return false;
  const std::string_view name = info.name ? info.name : "";
  if (name == "software") return false;
  if (name.starts_with("opengl")) return SDL_GL_GetSwapInterval() != 0;
  return true;
}

void ToggleFullscreen(int width) {
  fullscreen = !fullscreen;
  SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  if (!fullscreen) SizeWindowFor(width);
}

void Screenshot(const DecodedPicture& picture) {
  std::string name = NextScreenshotName();
  if (name.empty() || !WritePng(name.c_str(), picture)) std::fprintf(stderr, "monitor: screenshot not written\n");
}

void CloseAtExit() { WindowClose(); }

// The player's keys in the window, which never reach the show.
PlayerKey PlayerKeyOf(SDL_Keycode key) {
  switch (key) {
    case SDLK_LEFT: return PlayerKey::Back;
    case SDLK_RIGHT: return PlayerKey::Forward;
    case SDLK_PAGEUP: return PlayerKey::PreviousScene;
    case SDLK_PAGEDOWN: return PlayerKey::NextScene;
    case SDLK_HOME: return PlayerKey::Start;
    case SDLK_SPACE: return PlayerKey::Pause;
    default: return PlayerKey::None;
  }
}

void Present(const DecodedPicture& picture);

// One event. Keys reach the BIOS buffer as their character codes: Escape, Enter, Backspace and
// Tab from key presses, printable characters from text input (so Shift gives capitals); the
// player's keys and the space that Space types go to the player instead. Returns what ends a
// pause: Space, and what the show must see (Escape, the window closed, a seek).
bool HandleEvent(const SDL_Event& e, const DecodedPicture& picture) {
  if (e.type == SDL_QUIT) {
    QueueKey(27);  // closing the window asks the show to end
    return true;
  }
  if (e.type == SDL_WINDOWEVENT) {
    if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) Present(picture);
    return false;
  }
  if (e.type == SDL_TEXTINPUT) {
    for (const char* c = e.text.text; *c; ++c) {
      if (*c > 32 && *c < 127) QueueKey(uint8_t(*c));
    }
    return false;
  }
  if (e.type != SDL_KEYDOWN) return false;
  SDL_Keycode key = e.key.keysym.sym;
  bool enter = key == SDLK_RETURN || key == SDLK_KP_ENTER;
  const PlayerKey player = PlayerKeyOf(key);
  if ((enter && (e.key.keysym.mod & KMOD_ALT)) || key == SDLK_F11) {
    if (!e.key.repeat) ToggleFullscreen(picture.Width);
  } else if (key == SDLK_F12) {
    if (!e.key.repeat) Screenshot(picture);
  } else if (player != PlayerKey::None) {
    if (e.key.repeat) return false;
    PlayerPress(player);
    return true;
  } else if (key == SDLK_ESCAPE) {
    QueueKey(27);
    return true;
  } else if (enter) {
    QueueKey(13);
  } else if (key == SDLK_BACKSPACE) {
    QueueKey(8);
  } else if (key == SDLK_TAB) {
    QueueKey(9);
  }
  return false;
}

// Paused: the picture holds and the music stands until Space, or until Escape, the window's end
// or a seek, which the show then takes up at once.
void PauseUntilAsked(const DecodedPicture& picture) {
  SoundPause();
  SDL_SetWindowTitle(window, "corvid-demo (paused: Space goes on)");
  SDL_Event e;
  for (;;) {
    if (SDL_WaitEventTimeout(&e, 200) && HandleEvent(e, picture)) break;
  }
  SDL_SetWindowTitle(window, "corvid-demo");
  SoundResume();
}

// No display is named and no driver asked for: SDL2 is not even asked (its back ends would
// write their own complaints while they look).
bool NothingToShowOn() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    if (value && *value) return false;
  }
  return true;
}

// SDL2 falls back to drivers that show nothing when there is no display; those only when the
// user names them (SDL_VIDEODRIVER=offscreen).
bool ShowsAnything() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string_view name = driver ? driver : "";
  if (name != "offscreen" && name != "dummy") return true;
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  return asked && std::string_view(asked).find(name) != std::string_view::npos;
}

void ReadEvents(const DecodedPicture& picture) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    const bool space = e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_SPACE && !e.key.repeat;
    HandleEvent(e, picture);
    if (space) PauseUntilAsked(picture);
  }
}
}  // namespace

bool WindowIsOpen() { return window != nullptr; }

bool WindowOpen(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  if (!window) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl+C in the terminal still ends the program
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // nearest neighbour
    if (NothingToShowOn()) {
      SDL_SetError("%s", NoDisplay);
      return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    if (!ShowsAnything()) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      SDL_SetError("%s", NoDisplay);
      return false;
    }
    int scale = DesktopScale(width);
    window = SDL_CreateWindow("corvid-demo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width * scale,
                              ShownHeight(width) * scale, 0);
    if (window) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
      WindowClose();
      return false;
    }
    WatchTheDisplay();
    // A frame presented in step with the refresh waits for the next one and stays for one: the
    // music is read that far ahead. A frame that is shown at once has no delay.
    SDL_DisplayMode shown{};
    const int hz = SDL_GetWindowDisplayMode(window, &shown) == 0 && shown.refresh_rate > 0 ? shown.refresh_rate : 60;
    SoundSetPictureDelay(std::chrono::nanoseconds(SwapWaits() ? 1000000000 / hz : 0));
    fullscreen = false;
    SDL_StartTextInput();
    fresh = true;
    if (!closeAtExit) {
      closeAtExit = true;
      AtProgramExit(CloseAtExit);
    }
  }
  if (!fullscreen && !fresh) SizeWindowFor(width);  // a new mode on the open window
  fresh = false;
  MatchTexture(width, height);
  return true;
}

void WindowClose() {
  if (displayLost) {  // no call may reach the broken connection
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
  }
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) {
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  texture = nullptr;
  renderer = nullptr;
  window = nullptr;
  textureWidth = textureHeight = 0;
  fullscreen = false;
  SoundSetPictureDelay(std::chrono::nanoseconds(0));
}

namespace {
void Present(const DecodedPicture& picture) {
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  if (picture.Width > 0 && MatchTexture(picture.Width, picture.Height)) {
    SDL_UpdateTexture(texture, nullptr, picture.Rgb.data(), picture.Width * 3);
    int outWidth = 0, outHeight = 0;
    SDL_GetRendererOutputSize(renderer, &outWidth, &outHeight);
    int scale = WholeScale(outWidth, outHeight, picture.Width);
    SDL_Rect shown = {0, 0, picture.Width * scale, ShownHeight(picture.Width) * scale};
    shown.x = (outWidth - shown.w) / 2;
    shown.y = (outHeight - shown.h) / 2;
    SDL_RenderCopy(renderer, texture, nullptr, &shown);
  }
  SDL_RenderPresent(renderer);
}
}  // namespace

void WindowShow(const DecodedPicture& picture) {
  if (!window) return;
  Present(picture);
  ReadEvents(picture);
}
