// tools/musicgen/synth.h: the synthesized instruments of the show's music, computed the same on every machine.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One 16-bit sample as the module stores it: the sound, where its loop lies and the rate at which note C-5 plays it.
struct SynthSample {
  std::string Name;
  std::vector<int16_t> Data;
  uint32_t LoopBegin = 0;
  uint32_t LoopEnd = 0;  // 0: no loop (a one-shot that decays to silence)
  uint32_t C5Speed = 8363;
  uint8_t GlobalVolume = 64;
};

// sin(2π × turns) from basic arithmetic only, so every machine computes the same bits.
double SineTurns(double turns);

// The rate at which C-5 plays the tonal samples: 64 samples a cycle sound middle C.
constexpr uint32_t TonalRate = 16744;
constexpr uint32_t TonalPeriod = 64;
// The rate of the drum samples.
constexpr uint32_t DrumRate = 32000;

SynthSample MakeKick();
SynthSample MakeSnare();
SynthSample MakeClosedHat();
SynthSample MakeOpenHat();
SynthSample MakeCrash();
SynthSample MakeRiser(uint32_t lengthSamples);  // a reversed cymbal that swells and stops
SynthSample MakeTom();
SynthSample MakeBass();   // plucked saw that settles into a darker looped cycle
SynthSample MakePad();    // three detuned voices, soft attack, seamless loop
SynthSample MakeLead();   // two detuned voices, bright, seamless loop
SynthSample MakePluck();  // decaying plucked string for arpeggios
SynthSample MakeBell();   // inharmonic struck bell for accents
