// demo/timeline.h: the scene timeline keyed to the music position.
#pragma once

// From the scene that StartPosition selects to the closing; ends in EndShow.
[[noreturn]] void RunTimeline();
