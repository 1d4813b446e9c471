// tests/golden/golden_test.cpp: the whole show captured at 5 frames a second, each frame's pixels hashed and compared.
//
// The hashes are in show-5fps.txt beside this file; scripts/update-golden writes them anew. A
// change that moves them on purpose says why in its commit.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/monitor/frame_hash.h"
#include "tests/show/run_show.h"
#include "tests/support/support.h"

namespace {
// The hash of the decoded RGB pixels (independent of how the PNG was compressed) and the size.
std::string HashPicture(const std::string& name, const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return name + " unreadable";
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return name + " unreadable";
  return FrameHashLine(uint32_t(std::stoul(name)), image.width, image.height, HashPixels(pixels)).Text;
}
}  // namespace

TEST(Golden, EveryFrameOfTheShow) {
  TempDir capture;
  ShowRun run = RunShow({}, "fps=5 capture=" + capture.Path());
  ASSERT_EQ(run.ExitCode, 0) << run.Output << run.Errors;

  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(capture / "frames")) names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  std::ostringstream hashes;
  for (const std::string& name : names)
    hashes << HashPicture(std::filesystem::path(name).filename().string(), name) << "\n";

  if (std::getenv("CORVID_UPDATE_GOLDEN")) {
    std::ofstream(CORVID_GOLDEN_FILE) << hashes.str();
    GTEST_SKIP() << "wrote " << names.size() << " frame hashes to " << CORVID_GOLDEN_FILE;
  }
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  };
  const std::vector<std::string> want = lines(ReadFileBytes(CORVID_GOLDEN_FILE)), got = lines(hashes.str());
  ASSERT_FALSE(want.empty()) << "no golden hashes: run scripts/update-golden";
  EXPECT_EQ(got.size(), want.size()) << "the show has a different number of frames";
  int differing = 0;
  for (size_t i = 0; i < std::min(want.size(), got.size()); ++i) {
    if (want[i] != got[i] && ++differing <= 10) ADD_FAILURE() << "kept '" << want[i] << "', now '" << got[i] << "'";
  }
  EXPECT_EQ(differing, 0) << differing << " frames differ from the kept hashes";
}
