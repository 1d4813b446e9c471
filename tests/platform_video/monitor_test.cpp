// tests/platform_video/monitor_test.cpp: the monitor: PNG files, capture frames.
#include <gtest/gtest.h>

#include "platform/adapter.h"
#include "platform/monitor.h"
#include "tests/platform_video/video_support.h"
#include "tests/support/support.h"

TEST(Png, WrittenPicturesReadBackAndRepeatByteForByte) {
  TempDir dir;
  DecodedPicture p;
  p.Width = 3;
  p.Height = 2;
  p.Rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3, 250, 251, 252, 128, 128, 128};
  ASSERT_TRUE(WritePng((dir / "a.png").c_str(), p));
  ASSERT_TRUE(WritePng((dir / "b.png").c_str(), p));
  EXPECT_EQ(ReadFileBytes(dir / "a.png"), ReadFileBytes(dir / "b.png"));
  DecodedPicture back = ReadPng(dir / "a.png");
  EXPECT_EQ(back.Width, 3);
  EXPECT_EQ(back.Height, 2);
  EXPECT_EQ(back.Rgb, p.Rgb);
}

TEST(Png, BadPicturesAndPathsFail) {
  TempDir dir;
  DecodedPicture empty;
  EXPECT_FALSE(WritePng((dir / "e.png").c_str(), empty));
  DecodedPicture shortBuffer;
  shortBuffer.Width = 4;
  shortBuffer.Height = 4;
  shortBuffer.Rgb.resize(10);
  EXPECT_FALSE(WritePng((dir / "s.png").c_str(), shortBuffer));
  DecodedPicture one;
  one.Width = one.Height = 1;
  one.Rgb = {1, 2, 3};
  EXPECT_FALSE(WritePng((dir / "missing/x.png").c_str(), one));
}
