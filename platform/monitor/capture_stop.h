// platform/monitor/capture_stop.h: SIGINT, SIGTERM and SIGHUP during a capture: the first ends it as a short show, a second at once.
#pragma once
#include <string>

// From the capture's first frame on, the first of these signals is only noted: the capture ends
// at its next frame as at Escape, its video is finished, and the program exits with 128 + the
// signal. Once it has been noticed, a second signal ends the program at once, as outside a
// capture. A signal ignored before (as under nohup) stays ignored.
void CaptureStopInstall();
// The signals as they were before the capture (the machine's power-on state).
void CaptureStopRemove();
// True once a signal has come. The first call that finds it writes the one line that says so,
// `doing` telling what the capture does now ("at frame 180, which ends ..."), raises the exit code to
// 128 + the signal and gives the signals their actions from before the capture again.
bool CaptureStopNoticed(const std::string& doing);
