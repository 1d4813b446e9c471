// platform/monitor/capture_video.h: DIR/show.mp4 of a capture: the frames piped raw into ffmpeg as they are drawn, the sound put in at the end.
#pragma once
#include <string>
#include <vector>

#include "platform/monitor/picture.h"

// The pictures on the way to the file: the display's frame, blown up by nearest neighbour to a
// whole multiple at least as tall as the video, then smoothly down to the video's 4:3 size. Every
// display pixel thus becomes the same square block before the one smooth step, so no row is
// drawn taller than another.
struct VideoGeometry {
  int Width = 0, Height = 0;          // the frames as captured
  int WholeWidth = 0, WholeHeight = 0;  // after the whole-multiple enlargement
  int OutWidth = 0, OutHeight = 0;      // the video
};
VideoGeometry VideoGeometryFor(int width, int height, int videoHeight);
// The ffmpeg filter chain of that geometry: BT.709 YUV, the whole multiple, the video's size in
// yuv420p.
std::string VideoFilter(const VideoGeometry& g);

// The settings of one video.
struct VideoRequest {
  std::string Dir;  // the capture folder: show.mp4 and audio.wav are there
  int Width = 0, Height = 0;
  int VideoHeight = 1080;
  unsigned Fps = 60;
  std::string Preset = "faster";
  bool FramesToo = true;  // PNG frames are written beside the video (for the wording of a failure)
};
// The ffmpeg command lines: the encoding of the piped frames into DIR/show.video.part, and the
// final file with the sound (DIR/show.mp4.part), or without it (DIR/show-nosound.mp4.part).
std::vector<std::string> EncodeArguments(const std::string& ffmpeg, const VideoRequest& r);
std::vector<std::string> MuxArguments(const std::string& ffmpeg, const VideoRequest& r, bool withSound);

// Starts ffmpeg on the first frame. When ffmpeg is not on the path or cannot be started, one line
// on standard error says so, the capture goes on without a video and the exit code becomes 2.
void VideoStart(const VideoRequest& r);
// True while frames go to ffmpeg.
bool VideoRunning();
// Hands one frame to ffmpeg, waiting while it is busy. A frame of another size than the first is
// resized to it by nearest neighbour. When ffmpeg fails, one line says so and the capture goes
// on without a video (exit code 2).
void VideoFrame(const DecodedPicture& picture);
// The capture is over: ffmpeg encodes what it still holds, then this capture's sound goes in
// (`sound`: its audio.wav stands complete) and DIR/show.mp4 appears under its name. When the sound
// cannot go in, the video is kept as DIR/show-nosound.mp4; when the frames could not be encoded,
// there is no video. The progress line follows both steps on a terminal; one line gives the
// outcome, and the exit code becomes 2 when there is no show.mp4. A first signal meanwhile lets
// the video be finished.
void VideoFinish(bool sound);
