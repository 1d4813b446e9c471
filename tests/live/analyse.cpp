// tests/live/analyse.cpp: lines up a live recording with what should have been seen and heard, and says how far the picture is from the sound.
//
// Every series is laid on a grid of 1 ms. A picture is a few blocks of mean level (8 × 6 over the
// screen), each held from its frame's time to the next, less its own running mean over 0.4 s so
// that slow fades weigh little against cuts, flashes and motion; a sound is the mean magnitude
// of each millisecond. The reference player's expected picture and sound follow from its beep
// schedule; the show's are a virtual-time capture of the same stretch. Each is found in the
// recording by normalised cross-correlation, coarse first and then to a fraction of a millisecond.
//
// A recording read by a second client (--onsets) has a line for each change, stamped when it was
// first seen. Each of the show's pictures is then held from its onset to the next, so the held
// track lags the moments it shows by half a frame on average; that half of the show's median frame
// interval comes off, and what is left is how long after its moment a picture appears. Two things
// would lean the figure on their own, and the live test has neither: a recorder that grabs the
// screen at 60 Hz adds a part of a frame that depends on where its grabs fall against the show's
// presents (a different one each run), and a virtual capture of a few frames a tick (100 a
// second) has its pictures up to a frame after the ticks they show, which leans the match about
// 4 ms late; at 350 a second, five frames a tick, it reads about a millisecond from one at 700.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/live/reference_schedule.h"

namespace {
// A multi-channel series on the 1 ms grid: sample k of channel c is Values[k * Channels + c].
struct Track {
  size_t Channels = 1;
  std::vector<double> Values;
  size_t Length() const { return Values.size() / Channels; }
  double At(size_t k, size_t c) const { return Values[k * Channels + c]; }
};

constexpr size_t Blocks = 8 * 6;

// The frames' times in seconds as ffmpeg's showinfo filter logs them ("... showinfo ... pts_time:T ...").
std::vector<double> ReadStamps(const std::string& times, double shift) {
  std::ifstream t(times);
  std::vector<double> stamps;
  for (std::string line; std::getline(t, line);) {
    const size_t at = line.find("pts_time:");
    if (at != std::string::npos && line.find("showinfo") != std::string::npos) stamps.push_back(std::atof(line.c_str() + at + 9) + shift);
  }
  return stamps;
}

// The frames at their times (ReadStamps), and their blocks, `Blocks` bytes a frame in the same
// order; each frame is held until the next.
Track ReadPicture(const std::vector<double>& stamps, const std::string& blocks) {
  std::ifstream b(blocks, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
  const size_t frames = std::min(stamps.size(), bytes.size() / Blocks);
  Track track;
  track.Channels = Blocks;
  if (frames == 0) return track;
  const size_t length = size_t(std::max(0.0, stamps[frames - 1] * 1000.0)) + 1;
  track.Values.assign(length * Blocks, 0.0);
  for (size_t f = 0; f < frames; ++f) {
    const size_t from = f == 0 ? 0 : size_t(std::ceil(std::max(0.0, stamps[f] * 1000.0)));
    const size_t to = f + 1 < frames ? size_t(std::ceil(std::max(0.0, stamps[f + 1] * 1000.0))) : length;
    for (size_t k = from; k < std::min(to, length); ++k)
      for (size_t c = 0; c < Blocks; ++c) track.Values[k * Blocks + c] = bytes[f * Blocks + c];
  }
  return track;
}

// Each channel less its running mean over `span` ms either side.
Track LessRunningMean(const Track& in, size_t span) {
  Track out = in;
  const size_t n = in.Length();
  for (size_t c = 0; c < in.Channels; ++c) {
    std::vector<double> sums(n + 1, 0.0);
    for (size_t k = 0; k < n; ++k) sums[k + 1] = sums[k] + in.At(k, c);
    for (size_t k = 0; k < n; ++k) {
      const size_t a = k > span ? k - span : 0, b = std::min(n, k + span + 1);
      out.Values[k * in.Channels + c] = in.At(k, c) - (sums[b] - sums[a]) / double(b - a);
    }
  }
  return out;
}

// Signed 16-bit mono samples at `rate`, as the mean magnitude of each millisecond.
Track Envelope(const std::string& path, uint32_t rate) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t count = bytes.size() / 2;
  auto sample = [&](size_t i) {
    return int16_t(uint16_t(uint8_t(bytes[2 * i])) | uint16_t(uint8_t(bytes[2 * i + 1])) << 8);
  };
  Track s;
  for (size_t k = 0;; ++k) {
    const size_t from = k * rate / 1000, to = (k + 1) * rate / 1000;
    if (to > count) break;
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += std::abs(int(sample(i)));
    s.Values.push_back(sum / double(to - from));
  }
  return s;
}

// How well `pattern` matches `recording` from millisecond `lag` on: the correlation of all
// channels together, each about its own mean.
double Match(const Track& pattern, const Track& recording, long lag) {
  const size_t channels = pattern.Channels;
  const long first = std::max(0L, -lag);
  const long last = std::min(long(pattern.Length()), long(recording.Length()) - lag);
  if (last - first < long(pattern.Length() / 2)) return -1;
  double cov = 0, vx = 0, vy = 0;
  for (size_t c = 0; c < channels; ++c) {
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (long i = first; i < last; ++i) {
      const double x = pattern.At(size_t(i), c), y = recording.At(size_t(i + lag), c);
      sx += x;
      sy += y;
      sxx += x * x;
      syy += y * y;
      sxy += x * y;
    }
    const double n = double(last - first);
    cov += sxy - sx * sy / n;
    vx += sxx - sx * sx / n;
    vy += syy - sy * sy / n;
  }
  return vx > 0 && vy > 0 ? cov / std::sqrt(vx * vy) : -1;
}

// The track averaged over blocks of `factor` milliseconds.
Track Reduce(const Track& s, size_t factor) {
  Track r;
  r.Channels = s.Channels;
  for (size_t k = 0; k + factor <= s.Length(); k += factor)
    for (size_t c = 0; c < s.Channels; ++c) {
      double sum = 0;
      for (size_t j = 0; j < factor; ++j) sum += s.At(k + j, c);
      r.Values.push_back(sum / double(factor));
    }
  return r;
}

struct Found {
  double Lag = 0;  // ms into the recording where the pattern's start lies
  double Score = -1;
};

// The best lag in [from, to] (ms): a coarse pass on blocks of `coarse` ms, then every
// millisecond around the best, then the top of a parabola through the three best values.
Found Locate(const Track& pattern, const Track& recording, long from, long to, long coarse) {
  long best = from;
  double bestScore = -2;
  if (coarse > 1) {
    const Track p = Reduce(pattern, size_t(coarse)), r = Reduce(recording, size_t(coarse));
    for (long lag = from / coarse; lag <= to / coarse; ++lag) {
      const double m = Match(p, r, lag);
      if (m > bestScore) {
        bestScore = m;
        best = lag * coarse;
      }
    }
  }
  const long centre = best, reach = coarse > 1 ? 2 * coarse : to - from;
  bestScore = -2;
  for (long lag = std::max(from, centre - reach); lag <= std::min(to, centre + reach); ++lag) {
    const double m = Match(pattern, recording, lag);
    if (m > bestScore) {
      bestScore = m;
      best = lag;
    }
  }
  Found f{double(best), bestScore};
  const double a = Match(pattern, recording, best - 1), c = Match(pattern, recording, best + 1);
  const double curve = a - 2 * bestScore + c;
  if (curve < 0) f.Lag += std::clamp(0.5 * (a - c) / curve, -0.5, 0.5);
  return f;
}

Track Slice(const Track& s, size_t from, size_t to) {
  to = std::min(to, s.Length());
  Track r;
  r.Channels = s.Channels;
  if (from < to) r.Values.assign(s.Values.begin() + long(from * s.Channels), s.Values.begin() + long(to * s.Channels));
  return r;
}

struct Offset {
  Found Sound, Picture;
  double Late() const { return Picture.Lag - Sound.Lag; }  // ms the picture comes after the sound
};

// Finds the expected sound anywhere in [from, to] of the recording, and the expected picture
// within half a second of where the sound was found.
Offset Measure(const Track& sound, const Track& picture, const Track& heard, const Track& seen, long from, long to) {
  Offset o;
  o.Sound = Locate(sound, heard, from, to, 10);
  const long near = long(o.Sound.Lag);
  o.Picture = Locate(picture, seen, near - 500, near + 500, 4);
  return o;
}

// Half the median time between the changes stamped within [from, to) ms: how far a track held
// from each change lags the moments its pictures show.
double HalfFrame(const std::vector<double>& stamps, double from, double to) {
  std::vector<double> gaps;
  for (size_t i = 1; i < stamps.size(); ++i)
    if (stamps[i - 1] * 1000 >= from && stamps[i] * 1000 < to) gaps.push_back((stamps[i] - stamps[i - 1]) * 1000);
  if (gaps.empty()) return 0;
  std::nth_element(gaps.begin(), gaps.begin() + long(gaps.size() / 2), gaps.end());
  return gaps[gaps.size() / 2] / 2;
}

bool Usable(const Offset& o, const char* what) {
  if (o.Sound.Score >= 0.5 && o.Picture.Score >= 0.5) return true;
  std::printf("live: the %s was not found in the recording (sound %.2f, picture %.2f)\n", what, o.Sound.Score,
              o.Picture.Score);
  return false;
}
}  // namespace

// analyse [--onsets] REC.times REC.blocks REC.s16 SHOW.times SHOW.blocks SHOW.s16 SHOW_FPS [LIMIT_MS [PACE_PERCENT]]
// Sounds are 16-bit little-endian mono at 44 100 Hz from their time 0.
int main(int argc, char** argv) {
  const bool onsets = argc > 1 && std::string(argv[1]) == "--onsets";
  if (onsets) {
    --argc;
    ++argv;
  }
  if (argc < 8) {
    std::fprintf(stderr,
                 "usage: %s [--onsets] rec.times rec.blocks rec.s16 show.times show.blocks show.s16 fps [limit-ms [pace-%%]]\n",
                 argv[0]);
    return 2;
  }
  const double fps = std::atof(argv[7]);
  const double limit = argc > 8 ? std::atof(argv[8]) : 20.0;
  const double paceLimit = argc > 9 ? std::atof(argv[9]) : 0.0;  // per cent; 0: not measured
  constexpr size_t Span = 200;
  const std::vector<double> seenStamps = ReadStamps(argv[1], 0);
  const Track seen = LessRunningMean(ReadPicture(seenStamps, argv[2]), Span);
  const Track heard = Envelope(argv[3], reference::Rate);
  // A capture's frame n shows the moment (n − 1) / fps and stands for the half frame either side.
  const Track showPicture = LessRunningMean(ReadPicture(ReadStamps(argv[4], -0.5 / fps), argv[5]), Span);
  const Track showSound = Envelope(argv[6], reference::Rate);

  // The reference as it should be heard and seen: the beeps, and the whole screen white with them.
  const std::vector<double> starts = reference::BeepStarts();
  Track refSound, refPicture;
  refPicture.Channels = Blocks;
  for (size_t k = 0; k < size_t(reference::LengthSeconds * 1000); ++k) {
    const double on = reference::InBeep(starts, (double(k) + 0.5) / 1000.0) ? 1 : 0;
    refSound.Values.push_back(on);
    refPicture.Values.insert(refPicture.Values.end(), Blocks, on);
  }
  refPicture = LessRunningMean(refPicture, Span);

  const size_t showLength = std::min(showPicture.Length(), showSound.Length());
  if (showLength < 4000 || heard.Length() < 4000 || seen.Length() < 4000) {
    std::printf("live: recording or capture too short\n");
    return 1;
  }
  // The show is compared over its stretch without the first and last half second.
  const size_t first = 500, last = showLength - 500;
  const Track showSoundPart = Slice(showSound, first, last), showPicturePart = Slice(showPicture, first, last);

  const long end = long(std::min(heard.Length(), seen.Length()));
  const Offset ref = Measure(refSound, refPicture, heard, seen, 0, end - long(refSound.Length()));
  const long after = long(ref.Sound.Lag) + long(refSound.Length());  // the show comes after the reference
  const Offset show =
      Measure(showSoundPart, showPicturePart, heard, seen, after - long(first), end - long(showSoundPart.Length()));
  if (!Usable(ref, "reference") || !Usable(show, "show")) return 1;

  std::printf("live: reference heard at %.1f s, its picture %+.1f ms from its sound (match %.3f / %.3f)\n",
              ref.Sound.Lag / 1000, ref.Late(), ref.Sound.Score, ref.Picture.Score);
  std::printf("live: show heard at %.1f s, its picture %+.1f ms from its sound (match %.3f / %.3f)\n",
              (show.Sound.Lag - double(first)) / 1000, show.Late(), show.Sound.Score, show.Picture.Score);
  double held = 0;
  if (onsets) {
    held = HalfFrame(seenStamps, show.Picture.Lag, show.Picture.Lag + double(showPicturePart.Length()));
    std::printf("live: the show's pictures changed every %.1f ms (median); each held from its onset lags by half\n",
                2 * held);
  }
  // Stretches of about six seconds, for the record: the offset should hold all through.
  const size_t window = 6000;
  for (size_t from = 0; from + window / 2 <= showSoundPart.Length(); from += window) {
    const Track s = Slice(showSoundPart, from, from + window), p = Slice(showPicturePart, from, from + window);
    const long at = long(show.Sound.Lag) + long(from);
    const Found fs = Locate(s, heard, at - 50, at + 50, 1), fp = Locate(p, seen, at - 300, at + 300, 4);
    std::printf("live:   %5.1f s on: picture %+6.1f ms (match %.3f / %.3f)\n", double(from + first) / 1000,
                fp.Lag - fs.Lag - held - ref.Late(), fs.Score, fp.Score);
  }
  const double corrected = show.Late() - held - ref.Late();
  std::printf("live: picture against sound after the reference's offset: %+.1f ms (limit %.0f)\n", corrected, limit);
  bool good = std::fabs(corrected) <= limit;
  // The pace: where the show's first and last six seconds of sound lie in the recording, each
  // looked for within half a second of where real time puts it (a recording's own timestamps may
  // blur a stretch's match, hence the lower bar).
  if (paceLimit > 0 && showSoundPart.Length() > 2 * window) {
    const size_t lastFrom = showSoundPart.Length() - window;
    const Track a = Slice(showSoundPart, 0, window), b = Slice(showSoundPart, lastFrom, lastFrom + window);
    const long at = long(show.Sound.Lag);
    const Found fa = Locate(a, heard, at - 500, at + 500, 10);
    const Found fb = Locate(b, heard, at + long(lastFrom) - 500, at + long(lastFrom) + 500, 10);
    const double pace = double(lastFrom) / (fb.Lag - fa.Lag);
    std::printf("live: pace %.4f of real time over %.1f s of the show (match %.3f / %.3f, limit %.1f %%)\n", pace,
                double(lastFrom) / 1000, fa.Score, fb.Score, paceLimit);
    good = good && fa.Score >= 0.3 && fb.Score >= 0.3 && std::fabs(pace - 1) * 100 <= paceLimit;
  }
  return good ? 0 : 1;
}
