// tools/musicgen/synth.cpp: additive and noise synthesis of the drums, bass, pad, lead, pluck and bell samples.
#include "tools/musicgen/synth.h"

#include <cmath>

// Everything here is plain double arithmetic (+ − × ÷ and floor, which IEEE rounds exactly) with a
// fixed order of operations; the build turns floating-point contraction off, so the bytes written
// are the same on every machine.

double SineTurns(double turns) {
  double x = turns - std::floor(turns);  // 0 ≤ x < 1
  if (x >= 0.5) x -= 1.0;                // −½ ≤ x < ½
  if (x > 0.25) {
    x = 0.5 - x;
  } else if (x < -0.25) {
    x = -0.5 - x;
  }
  const double y = x * 6.283185307179586;  // |y| ≤ π/2
  const double y2 = y * y;
  double term = y;
  double sum = y;
  for (int n = 1; n <= 10; ++n) {
    term *= -y2 / static_cast<double>((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

namespace {

// e^−x for x ≥ 0: halve until small, a short series, then square back.
double ExpNeg(double x) {
  if (x <= 0.0) return 1.0;
  if (x > 700.0) return 0.0;
  int halvings = 0;
  while (x > 0.125) {
    x *= 0.5;
    ++halvings;
  }
  double term = 1.0;
  double sum = 1.0;
  for (int n = 1; n <= 12; ++n) {
    term *= -x / static_cast<double>(n);
    sum += term;
  }
  for (int i = 0; i < halvings; ++i) sum *= sum;
  return sum;
}

// A fixed-seed xorshift generator: white noise in [−1, 1).
struct Noise {
  uint32_t State;
  explicit Noise(uint32_t seed) : State(seed) {}
  double Next() {
    State ^= State << 13;
    State ^= State >> 17;
    State ^= State << 5;
    return static_cast<double>(static_cast<int32_t>(State)) / 2147483648.0;
  }
};

// A one-pole low-pass; High() gives what the low-pass removes.
struct OnePole {
  double Coefficient;
  double State = 0.0;
  explicit OnePole(double coefficient) : Coefficient(coefficient) {}
  double Low(double x) {
    State += Coefficient * (x - State);
    return State;
  }
  double High(double x) { return x - Low(x); }
};

// Gentle saturation for |x| ≤ 1 that keeps small signals as they are.
double Soften(double x) {
  if (x > 1.0) x = 1.0;
  if (x < -1.0) x = -1.0;
  return x * (1.5 - 0.5 * x * x);
}

// Linear fade over the last part of a one-shot, so it ends on silence.
void FadeTail(std::vector<double>& wave, size_t fadeLength) {
  const size_t n = wave.size();
  if (fadeLength > n) fadeLength = n;
  for (size_t i = 0; i < fadeLength; ++i) {
    wave[n - 1 - i] *= static_cast<double>(i) / static_cast<double>(fadeLength);
  }
}

// Scales the wave so its largest magnitude is `peak` of full scale and rounds to 16 bits.
std::vector<int16_t> ToPcm(const std::vector<double>& wave, double peak) {
  double largest = 0.0;
  for (double v : wave) largest = std::fmax(largest, std::fabs(v));
  const double scale = largest > 0.0 ? peak * 32767.0 / largest : 0.0;
  std::vector<int16_t> pcm(wave.size());
  for (size_t i = 0; i < wave.size(); ++i) {
    double v = std::floor(wave[i] * scale + 0.5);
    if (v > 32767.0) v = 32767.0;
    if (v < -32768.0) v = -32768.0;
    pcm[i] = static_cast<int16_t>(v);
  }
  return pcm;
}

SynthSample OneShot(const char* name, std::vector<double> wave, uint32_t rate, double peak = 0.9) {
  SynthSample s;
  s.Name = name;
  s.Data = ToPcm(wave, peak);
  s.C5Speed = rate;
  return s;
}

double Seconds(size_t i, uint32_t rate) { return static_cast<double>(i) / static_cast<double>(rate); }

// Harmonic k of a voice that makes `cycles` whole cycles in `loop` samples, at sample i, in turns.
// Reduced with integers first, so the wave repeats exactly every `loop` samples.
double HarmonicTurns(uint64_t k, uint64_t cycles, uint64_t i, uint64_t loop) {
  return static_cast<double>((k * cycles * i) % loop) / static_cast<double>(loop);
}

// High-passed noise over a few fixed metallic partials, decaying at `decay` per second.
SynthSample HatSample(const char* name, size_t length, uint32_t seed, double decay) {
  Noise noise(seed);
  OnePole lowA(0.35);
  OnePole lowB(0.35);
  std::vector<double> wave(length);
  for (size_t i = 0; i < length; ++i) {
    const double t = Seconds(i, DrumRate);
    const double bright = lowB.High(lowA.High(noise.Next()));
    double metal = 0.0;
    static const double partials[4] = {3150.0, 4720.0, 6030.0, 7410.0};
    for (double p : partials) metal += SineTurns(p * t) > 0.0 ? 0.08 : -0.08;
    wave[i] = (bright + metal * 0.5) * ExpNeg(t * decay);
  }
  FadeTail(wave, length / 5);
  return OneShot(name, wave, DrumRate);
}

}  // namespace

SynthSample MakeKick() {
  const size_t length = DrumRate * 45 / 100;
  Noise noise(0x4B1C4u);
  std::vector<double> wave(length);
  double phase = 0.0;
  for (size_t i = 0; i < length; ++i) {
    const double t = Seconds(i, DrumRate);
    const double freq = 44.0 + 125.0 * ExpNeg(t * 26.0);
    phase += freq / static_cast<double>(DrumRate);
    const double body = SineTurns(phase) * ExpNeg(t * 5.0) * 1.3;
    const double click = noise.Next() * ExpNeg(t * 450.0) * 0.35;
    wave[i] = Soften(body + click);
  }
  FadeTail(wave, length / 8);
  return OneShot("kick", wave, DrumRate);
}

SynthSample MakeSnare() {
  const size_t length = DrumRate * 30 / 100;
  Noise noise(0x5A4E3u);
  OnePole bright(0.85);
  OnePole body(0.04);
  std::vector<double> wave(length);
  for (size_t i = 0; i < length; ++i) {
    const double t = Seconds(i, DrumRate);
    const double tone = 0.55 * SineTurns(185.0 * t) * ExpNeg(t * 28.0) + 0.3 * SineTurns(330.0 * t) * ExpNeg(t * 38.0);
    const double n = noise.Next();
    const double band = bright.Low(n) - body.Low(n);
    wave[i] = tone + 0.95 * band * ExpNeg(t * 13.0);
  }
  FadeTail(wave, length / 6);
  return OneShot("snare", wave, DrumRate);
}

SynthSample MakeClosedHat() { return HatSample("closed hat", DrumRate * 8 / 100, 0xC1A7u, 55.0); }

SynthSample MakeOpenHat() { return HatSample("open hat", DrumRate * 45 / 100, 0x0BE4u, 7.5); }

SynthSample MakeCrash() {
  const size_t length = DrumRate * 22 / 10;
  Noise noise(0xC4A5u);
  OnePole cut(0.2);
  std::vector<double> wave(length);
  for (size_t i = 0; i < length; ++i) {
    const double t = Seconds(i, DrumRate);
    double shimmer = 0.0;
    static const double partials[5] = {2730.0, 3810.0, 5130.0, 6420.0, 8890.0};
    for (double p : partials) shimmer += SineTurns(p * t + 0.13 * SineTurns(7.0 * t));
    const double attack = t < 0.002 ? t / 0.002 : 1.0;
    wave[i] = (cut.High(noise.Next()) + 0.06 * shimmer) * ExpNeg(t * 1.9) * attack;
  }
  FadeTail(wave, length / 6);
  return OneShot("crash", wave, DrumRate, 0.85);
}

SynthSample MakeRiser(uint32_t lengthSamples) {
  Noise noise(0x415Eu);
  OnePole cut(0.25);
  std::vector<double> wave(lengthSamples);
  for (size_t i = 0; i < lengthSamples; ++i) {
    const double x = static_cast<double>(i) / static_cast<double>(lengthSamples);
    wave[i] = cut.High(noise.Next()) * x * x * x;
  }
  FadeTail(wave, 96);
  return OneShot("riser", wave, DrumRate, 0.8);
}

SynthSample MakeTom() {
  const size_t length = DrumRate * 5 / 10;
  std::vector<double> wave(length);
  double phase = 0.0;
  for (size_t i = 0; i < length; ++i) {
    const double t = Seconds(i, DrumRate);
    const double freq = 110.0 * (1.0 + 0.55 * ExpNeg(t * 18.0));
    phase += freq / static_cast<double>(DrumRate);
    wave[i] = (SineTurns(phase) + 0.2 * SineTurns(2.0 * phase)) * ExpNeg(t * 7.0);
  }
  FadeTail(wave, length / 6);
  return OneShot("tom", wave, DrumRate);
}

SynthSample MakeBass() {
  // A plucked attack of whole cycles whose brightness and level settle, then the last cycle loops.
  const uint32_t attackCycles = 96;
  const uint32_t length = TonalPeriod * (attackCycles + 1);
  const uint32_t loopBegin = TonalPeriod * attackCycles;
  std::vector<double> wave(length);
  for (uint32_t i = 0; i < length; ++i) {
    const double t = Seconds(i < loopBegin ? i : loopBegin, TonalRate);
    const double darkening = 0.09 + 0.23 * (1.0 - ExpNeg(t * 11.0));
    const double level = 0.62 + 0.38 * ExpNeg(t * 8.0);
    double v = 0.0;
    for (uint64_t k = 1; k <= 28; ++k) {
      double a = ExpNeg(static_cast<double>(k - 1) * darkening) / static_cast<double>(k);
      if (k == 1) a += 0.55;  // a firmer fundamental
      v += a * SineTurns(HarmonicTurns(k, 1, i, TonalPeriod));
    }
    wave[i] = v * level;
  }
  SynthSample s = OneShot("bass", wave, TonalRate, 0.9);
  s.LoopBegin = loopBegin;
  s.LoopEnd = length;
  return s;
}

namespace {

// One voice of a sustained sound: whole cycles in the loop, a phase offset, a level and a spectrum.
struct Voice {
  uint64_t Cycles;
  double Phase;
  double Level;
  uint64_t Harmonics;
  double Rolloff;     // e^−(k−1)·Rolloff on top of 1/k
  double EvenLevel;   // 1 for a saw, less for a hollower square-like tone
};

// Detuned voices that each make whole cycles in `loop` samples, after a smooth fade-in of
// `attack` samples: the loop's end meets its beginning exactly.
SynthSample Ensemble(const char* name, const std::vector<Voice>& voices, uint64_t loop, uint32_t attack) {
  const uint32_t length = attack + static_cast<uint32_t>(loop);
  std::vector<double> wave(length);
  for (uint32_t i = 0; i < length; ++i) {
    double v = 0.0;
    for (const Voice& voice : voices) {
      for (uint64_t k = 1; k <= voice.Harmonics; ++k) {
        const double kind = (k % 2 == 1) ? 1.0 : voice.EvenLevel;
        const double a = voice.Level * kind * ExpNeg(static_cast<double>(k - 1) * voice.Rolloff) / static_cast<double>(k);
        v += a * SineTurns(HarmonicTurns(k, voice.Cycles, i, loop) + voice.Phase);
      }
    }
    double env = 1.0;
    if (i < attack) {
      const double x = static_cast<double>(i) / static_cast<double>(attack);
      env = x * x * (3.0 - 2.0 * x);
    }
    wave[i] = v * env;
  }
  SynthSample s = OneShot(name, wave, TonalRate, 0.9);
  s.LoopBegin = attack;
  s.LoopEnd = length;
  return s;
}

}  // namespace

SynthSample MakePad() {
  // Three saw-like voices 1/256 apart over a soft sub-octave.
  return Ensemble("pad",
                  {{255, 0.0, 1.0, 16, 0.19, 1.0},
                   {256, 0.29, 1.0, 16, 0.19, 1.0},
                   {257, 0.58, 1.0, 16, 0.19, 1.0},
                   {128, 0.0, 0.4, 6, 0.6, 1.0}},
                  TonalPeriod * 256, TonalPeriod * 64);
}

SynthSample MakeLead() {
  // Two voices 1/256 apart, a hollow square with some even harmonics; at most 12 harmonics, so
  // the highest notes stay below the mixer's Nyquist limit.
  return Ensemble("lead", {{256, 0.0, 1.0, 12, 0.13, 0.4}, {257, 0.41, 1.0, 12, 0.13, 0.4}},
                  TonalPeriod * 256, TonalPeriod * 4);
}

SynthSample MakePluck() {
  const uint32_t length = TonalPeriod * 240;
  std::vector<double> wave(length);
  for (uint32_t i = 0; i < length; ++i) {
    const double t = Seconds(i, TonalRate);
    double v = 0.0;
    for (uint64_t k = 1; k <= 12; ++k) {  // 12 harmonics: the top arpeggio notes stay below Nyquist
      const double kd = static_cast<double>(k);
      v += ExpNeg(t * (2.8 + 1.3 * kd)) / kd * SineTurns(HarmonicTurns(k, 1, i, TonalPeriod));
    }
    const double attack = i < 32 ? static_cast<double>(i) / 32.0 : 1.0;
    wave[i] = v * attack;
  }
  FadeTail(wave, length / 8);
  return OneShot("pluck", wave, TonalRate);
}

SynthSample MakeBell() {
  const uint32_t length = TonalPeriod * 640;
  static const double ratio[6] = {0.5, 1.0, 2.0, 2.76, 4.07, 5.4};
  static const double amp[6] = {0.3, 1.0, 0.55, 0.45, 0.25, 0.18};
  static const double decay[6] = {1.3, 1.7, 2.4, 3.2, 4.4, 6.0};
  std::vector<double> wave(length);
  for (uint32_t i = 0; i < length; ++i) {
    const double t = Seconds(i, TonalRate);
    double v = 0.0;
    for (int p = 0; p < 6; ++p) {
      v += amp[p] * ExpNeg(t * decay[p]) * SineTurns(ratio[p] * static_cast<double>(i) / static_cast<double>(TonalPeriod));
    }
    const double attack = i < 24 ? static_cast<double>(i) / 24.0 : 1.0;
    wave[i] = v * attack;
  }
  FadeTail(wave, length / 8);
  return OneShot("bell", wave, TonalRate);
}
