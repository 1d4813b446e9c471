// platform/monitor/capture_stop.h: SIGINT, SIGTERM and SIGHUP during a capture: the first ends it as a short show, one after its notice at once.
#pragma once
#include <sys/types.h>

#include <string>

// From the capture's first frame on, these signals are only noted: however many come before the
// capture notices them (a closed terminal sends two SIGHUPs at once, `timeout` one to the program
// and one to its group), they are one stop, of the first. The capture then ends at its next frame
// as at Escape, its video is finished, and the program exits with 128 + the signal. A signal
// that comes after the line that says so ends the program at once, and its encoder with it. A
// signal ignored before (as under nohup) stays ignored.
void CaptureStopInstall();
// The signals as they were before the capture (the machine's power-on state).
void CaptureStopRemove();
// True once a signal has come, noticed or not (a wait on the encoder gives up early then).
bool CaptureStopRequested();
// True once a signal has come. The first call that finds it writes the one line that says so,
// `doing` telling what the capture does now ("at frame 180, which ends ..."), and raises the exit
// code to 128 + the signal. A signal is noticed once it is 50 ms old, so that the others sent
// with it are taken as the same stop; `last` (the program is ending) waits for that.
bool CaptureStopNoticed(const std::string& doing, bool last = false);
// The encoder's process group (0: none), ended with the program by a signal after the notice.
void CaptureStopWatchEncoder(pid_t group);
