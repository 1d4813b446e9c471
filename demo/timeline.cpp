// demo/timeline.cpp: the scene timeline (being built: for now one empty scene that ends at Escape).
#include "demo/timeline.h"

#include "demo/assets.h"
#include "demo/show.h"
#include "gfx/core.h"

[[noreturn]] void RunTimeline() {
  for (;;) {  // placeholder: the scenes come with the scene contents
    ShowFrame(ScreenSurface);
    PollKeyboard();
    if (LastKey == 27) EndShow();
  }
}
