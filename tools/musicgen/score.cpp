// tools/musicgen/score.cpp: the piece in A minor, written on one absolute row clock (position × 128 + row).
#include "tools/musicgen/score.h"

#include <array>
#include <initializer_list>

namespace {

// Channels, left to right in the mix.
enum Channel : int {
  ChKick, ChSnare, ChHat, ChCymbal, ChTom, ChBass, ChPad0, ChPad1, ChPad2, ChPad3,
  ChLead, ChLeadEcho, ChArp, ChArpEcho, ChBell, ChFx, ChHarmony, ChannelCount
};
constexpr uint8_t ChannelPans[ChannelCount] = {32, 30, 44, 20, 26, 32, 12, 26, 38, 52, 34, 16, 46, 18, 40, 28, 24};

// Sample numbers as the patterns name them (1-based, in the order they are added).
enum Instrument : uint8_t {
  SmpKick = 1, SmpSnare, SmpClosedHat, SmpOpenHat, SmpCrash, SmpRiser, SmpTom, SmpBass, SmpPad, SmpLead, SmpPluck, SmpBell
};

constexpr int Bar = 64;   // a bar of four 16-row beats
constexpr int Step = 4;   // a sixteenth note
constexpr int EchoDelay = 6;

int At(int position, int row) { return position * ScoreRows + row; }
// The row within its pattern, mod 3: the show's flicker keys on it.
int RowMod3(int t) { return (t % ScoreRows) % 3; }

struct Chord {
  int Root;                  // bass note
  std::array<int, 4> Pad;    // the pad's voicing
  std::array<int, 3> Tones;  // root, third and fifth for arpeggios, lowest first
};

// Notes are MIDI numbers, which are also the module's note numbers (60 = C-5, middle C).
const Chord Am{45, {57, 60, 64, 67}, {57, 60, 64}};
const Chord Amadd9{45, {57, 60, 64, 71}, {57, 60, 64}};
const Chord F{41, {53, 60, 65, 69}, {53, 57, 60}};
const Chord C{48, {55, 60, 64, 67}, {55, 60, 64}};
const Chord G{43, {55, 59, 62, 69}, {55, 59, 62}};
const Chord Em{40, {55, 59, 64, 71}, {52, 55, 59}};
const Chord Dm{38, {57, 60, 62, 65}, {50, 53, 57}};
const Chord E{40, {56, 59, 64, 68}, {52, 56, 59}};

struct MelodyNote {
  int Row;  // from the start of the phrase
  int Note;
  int Length;  // rows
};

class Score {
 public:
  Score() {
    for (int p = 0; p < ScorePositions; ++p) Patterns.emplace_back(ScoreRows, ChannelCount);
  }

  ItCell& Cell(int t, int channel) { return Patterns[t / ScoreRows].At(t % ScoreRows, channel); }
  bool Inside(int t) const { return t >= 0 && t < ScorePositions * ScoreRows; }

  void Play(int t, int channel, uint8_t sample, int note, int volume) {
    if (!Inside(t)) return;
    ItCell& cell = Cell(t, channel);
    cell.Note = static_cast<uint8_t>(note);
    cell.Sample = sample;
    cell.Volume = Clamp(volume);
  }
  void Volume(int t, int channel, int volume) {
    if (Inside(t)) Cell(t, channel).Volume = Clamp(volume);
  }
  void Effect(int t, int channel, uint8_t command, uint8_t parameter) {
    if (!Inside(t)) return;
    Cell(t, channel).Command = command;
    Cell(t, channel).Parameter = parameter;
  }
  // Ends the channel's note by taking its volume to 0, which the players ramp (a note cut would click).
  void Cut(int t, int channel) {
    if (!Inside(t)) return;
    ItCell& cell = Cell(t, channel);
    if (cell.Note == 0) cell.Volume = 0;
  }
  // A volume ramp written into the volume column every `every` rows, ending on `to` at `end`.
  void Ramp(int begin, int end, int channel, int from, int to, int every = 2) {
    for (int t = begin; t <= end; t += every) {
      Volume(t, channel, from + (to - from) * (t - begin) / (end - begin));
    }
  }

  // Copies the cells of `source` in [begin, end) to `target`, later by `delay` rows and quieter.
  void Echo(int source, int target, int begin, int end, int percent) {
    for (int t = begin; t < end; ++t) {
      if (!Inside(t) || !Inside(t + EchoDelay)) continue;
      const ItCell from = Cell(t, source);
      if (from.Empty()) continue;
      ItCell& to = Cell(t + EchoDelay, target);
      to = from;
      if (to.Volume != NoVolume && to.Volume <= 64) to.Volume = to.Volume * percent / 100;
    }
  }

  // ---- instruments ------------------------------------------------------------------------

  void PadChord(int t, int length, const Chord& chord, int volume) {
    for (int v = 0; v < 4; ++v) {
      Play(t, ChPad0 + v, SmpPad, chord.Pad[v], volume);
      if (length > 0) Cut(t + length, ChPad0 + v);
    }
  }
  void PadVolume(int t, int volume) {
    for (int v = 0; v < 4; ++v) Volume(t, ChPad0 + v, volume);
  }
  void PadRamp(int begin, int end, int from, int to) {
    for (int v = 0; v < 4; ++v) Ramp(begin, end, ChPad0 + v, from, to);
  }
  void PadSlide(int begin, int end, uint8_t parameter) {
    for (int t = begin; t < end; ++t) {
      for (int v = 0; v < 4; ++v) Effect(t, ChPad0 + v, CmdVolumeSlide, parameter);
    }
  }

  void Bass(int t, int note, int length, int volume) {
    Play(t, ChBass, SmpBass, note, volume);
    Cut(t + length, ChBass);
  }
  // The funky line over one 32-row chord: root, its repeat, octave, root, fifth, octave.
  void BassGroove(int t, const Chord& chord, int volume) {
    const int r = chord.Root;
    Bass(t, r, 10, volume);
    Bass(t + 12, r, 3, volume - 8);
    Bass(t + 16, r + 12, 4, volume - 4);
    Bass(t + 22, r, 2, volume - 10);
    Bass(t + 24, r + 7, 3, volume - 4);
    Bass(t + 28, r + 12, 3, volume - 8);
  }

  void Lead(int t, const std::vector<MelodyNote>& phrase, int volume) {
    for (const MelodyNote& n : phrase) {
      Play(t + n.Row, ChLead, SmpLead, n.Note, volume);
      for (int r = 12; r < n.Length; ++r) Effect(t + n.Row + r, ChLead, CmdVibrato, 0x43);
      Cut(t + n.Row + n.Length, ChLead);
    }
  }
  // A second voice under the melody: for each note, the nearest tone of the chord below it
  // (at least a minor third down), so the two voices always agree with the harmony.
  void Harmony(int t, const std::vector<MelodyNote>& phrase, std::array<const Chord*, 4> chords, int volume) {
    for (const MelodyNote& n : phrase) {
      const Chord& chord = *chords[(n.Row / 32) % 4];
      int note = n.Note - 3;
      while (note > 0) {
        bool tone = false;
        for (int c : chord.Tones) tone = tone || (note % 12 == c % 12);
        if (tone) break;
        --note;
      }
      Play(t + n.Row, ChHarmony, SmpLead, note, volume);
      Cut(t + n.Row + n.Length, ChHarmony);
    }
  }

  // Gates a channel in threes: silent on rows ≡ 2 (mod 3) of the pattern, back to `volume` on rows ≡ 0.
  void GateInThrees(int begin, int end, int channel, int volume) {
    for (int t = begin; t < end; ++t) {
      const int m = RowMod3(t);
      if (m == 2) Volume(t, channel, 0);
      else if (m == 0 || Cell(t, channel).Note != 0) Volume(t, channel, volume);
    }
  }

  // Chord tones over two octaves, a note every `every` rows, rising or rising and falling.
  void Arpeggio(int t, int length, const Chord& chord, int every, bool upDown, int volume, int octave = 12) {
    std::vector<int> notes;
    for (int o = 0; o < 2; ++o) {
      for (int tone : chord.Tones) notes.push_back(tone + octave + 12 * o);
    }
    std::vector<int> cycle = notes;
    if (upDown) {
      for (int i = static_cast<int>(notes.size()) - 2; i > 0; --i) cycle.push_back(notes[i]);
    }
    for (int i = 0; i * every < length; ++i) {
      const int accent = (i % 4 == 0) ? 4 : 0;
      Play(t + i * every, ChArp, SmpPluck, cycle[i % cycle.size()], volume + accent);
    }
  }
  // The intro's rising figure: eight chord tones climbing, one every 8 rows.
  void RisingFigure(int t, const Chord& chord, int volume) {
    for (int i = 0; i < 8; ++i) {
      const int note = chord.Tones[i % 3] + 12 * (i / 3);
      Play(t + 8 * i, ChArp, SmpPluck, note, volume + i);
    }
  }

  void Bell(int t, int note, int volume) { Play(t, ChBell, SmpBell, note, volume); }
  void Kick(int t, int volume) { Play(t, ChKick, SmpKick, 60, volume); }
  void Snare(int t, int volume) { Play(t, ChSnare, SmpSnare, 60, volume); }
  void Hat(int t, int volume) { Play(t, ChHat, SmpClosedHat, 60, volume); }
  // The open hat shares the closed hat's channel, so the next closed hat chokes it.
  void OpenHat(int t, int volume) { Play(t, ChHat, SmpOpenHat, 60, volume); }
  void Crash(int t, int volume) { Play(t, ChCymbal, SmpCrash, 60, volume); }
  void Tom(int t, int note, int volume) { Play(t, ChTom, SmpTom, note, volume); }

  enum class Drums { Full, Light, Thin, Climax, StutterHats };
  // One bar of drums; `fill` replaces its last eight rows with toms and a snare run.
  void DrumBar(int t, Drums style, bool secondBar, bool fill) {
    const int end = fill ? 56 : 64;
    auto kicks = [&](std::initializer_list<int> steps, int volume) {
      for (int s : steps) if (s * Step < end) Kick(t + s * Step, volume);
    };
    auto snares = [&](std::initializer_list<int> steps, int volume) {
      for (int s : steps) if (s * Step < end) Snare(t + s * Step, volume);
    };
    auto hats = [&](int onBeat, int offBeat, int ghost) {
      for (int s = 0; s * Step < end; ++s) {
        const int v = (s % 4 == 0) ? onBeat : (s % 2 == 0) ? offBeat : ghost;
        if (v > 0) Hat(t + s * Step, v);
      }
    };
    switch (style) {
      case Drums::Full:
        if (secondBar) kicks({0, 7, 10, 13}, 60); else kicks({0, 7, 10}, 60);
        snares({4, 12}, 60);
        if (secondBar) Snare(t + 15 * Step, 18);
        hats(52, 42, 24);
        if (end == 64) OpenHat(t + 14 * Step, 32);
        break;
      case Drums::Climax:
        kicks({0, 7, 8, 10, 14}, 60);
        snares({4, 12}, 62);
        Snare(t + 11 * Step, 16);
        hats(50, 44, 32);
        if (end == 64) OpenHat(t + 6 * Step, 30);
        break;
      case Drums::Light:
        kicks({0, 10}, 40);
        snares({12}, 20);
        hats(40, 34, 0);
        break;
      case Drums::Thin:
        kicks({0, 10}, 44);
        hats(44, 38, 18);
        break;
      case Drums::StutterHats:
        if (secondBar) kicks({0, 7, 10, 13}, 58); else kicks({0, 7, 10}, 58);
        snares({4, 12}, 60);
        for (int r = 0; r < end; ++r) {
          if (RowMod3(t + r) == 0) Hat(t + r, (r % 12 == 0) ? 52 : 38);
        }
        break;
    }
    if (fill) {
      const int f = t + 56;
      Kick(f, 58);
      Tom(f + 0, 67, 52);
      Tom(f + 2, 64, 50);
      Snare(f + 3, 30);
      Tom(f + 4, 60, 52);
      Snare(f + 5, 36);
      Tom(f + 6, 55, 54);
      Snare(f + 6, 44);
      Snare(f + 7, 52);
    }
  }
  void DrumPattern(int t, Drums style, bool fill = false) {
    DrumBar(t, style, false, false);
    DrumBar(t + Bar, style, true, fill);
  }

  // Pads and grooving bass over four chords of 32 rows.
  void Progression(int t, std::array<const Chord*, 4> chords, int padVolume, int bassVolume, bool groove) {
    for (int i = 0; i < 4; ++i) {
      const int c = t + 32 * i;
      PadChord(c, 0, *chords[i], padVolume);
      if (groove) BassGroove(c, *chords[i], bassVolume);
      else Bass(c, chords[i]->Root, 30, bassVolume);
    }
  }

  std::vector<ItPattern> Patterns;

 private:
  static int Clamp(int volume) { return volume < 0 ? 0 : volume > 64 ? 64 : volume; }
};

// The main theme, two phrases of four chords (Am F C G).
const std::vector<MelodyNote> ThemeA = {
    {0, 69, 14}, {16, 72, 6}, {24, 76, 6}, {32, 77, 22}, {56, 76, 6},
    {64, 76, 6}, {72, 74, 6}, {80, 72, 14}, {96, 74, 22}, {120, 71, 6}};
const std::vector<MelodyNote> ThemeB = {
    {0, 69, 14}, {16, 72, 6}, {24, 76, 6}, {32, 81, 22}, {56, 79, 6},
    {64, 79, 6}, {72, 76, 6}, {80, 72, 6}, {88, 76, 6}, {96, 74, 30}};
// The climax, an octave up and reaching (F G Em Am, then F G Am E).
const std::vector<MelodyNote> ClimaxA = {
    {0, 84, 14}, {16, 81, 6}, {24, 84, 6}, {32, 86, 22}, {56, 83, 6},
    {64, 79, 6}, {72, 83, 6}, {80, 88, 14}, {96, 84, 6}, {104, 83, 6}, {112, 81, 14}};
const std::vector<MelodyNote> ClimaxB = {
    {0, 81, 6}, {8, 84, 6}, {16, 89, 14}, {32, 86, 14}, {48, 91, 14},
    {64, 88, 30}, {96, 83, 14}, {112, 80, 14}};
// The break's falling sigh and the outro's last words.
const std::vector<MelodyNote> Sigh = {{8, 76, 6}, {16, 74, 6}, {24, 72, 6}, {32, 69, 24}};
const std::vector<MelodyNote> Farewell = {{0, 81, 30}, {32, 79, 14}, {48, 76, 14}, {64, 74, 60}};
const std::vector<MelodyNote> LastWords = {{0, 76, 60}, {64, 69, 62}};

void WriteIntro(Score& s) {
  // 0–4: pads, one chord a bar, under a rising plucked figure that grows louder.
  const std::array<const Chord*, 10> chords = {&Am, &F, &C, &G, &Am, &F, &C, &G, &F, &E};
  for (int i = 0; i < 10; ++i) {
    const int t = i * Bar;
    const int position = i / 2;
    s.PadChord(t, 0, *chords[i], 54);
    s.RisingFigure(t, *chords[i], position == 0 ? 28 : position == 1 ? 32 : 36);
    if (position >= 1) s.Bass(t, chords[i]->Root, 60, position == 1 ? 30 : 40);
  }
  // The music fades in over the first 16 rows.
  s.PadVolume(0, 22);
  s.PadSlide(1, 17, 0x20);
  s.Bell(At(0, 0), 69, 30);
  // Positions 2–4: an accent on row 16 as each credit lights up.
  const int accentNotes[3] = {76, 72, 77};
  for (int p = 2; p <= 4; ++p) {
    s.Crash(At(p, 16), 40);
    s.Kick(At(p, 16), 54);
    s.Bell(At(p, 16), accentNotes[p - 2], 50);
    s.Tom(At(p, 16), 48, 36);
  }
  // Position 4, second bar: hats gather and toms call into the break.
  for (int r = 64; r < 128; r += 4) s.Hat(At(4, r), 8 + (r - 64) / 3);
  for (int r = 112; r < 128; r += 4) s.Tom(At(4, r), 62 - (r - 112) / 2, 30 + (r - 112));
  s.Echo(ChArp, ChArpEcho, 0, At(5, 0), 45);
}

void WriteBreak(Score& s) {
  // 5: one last chord and a falling sigh that die away; a reversed cymbal swells into the beat.
  const int t = At(5, 0);
  s.Crash(t, 50);
  s.Kick(t, 62);
  s.Bell(t, 69, 50);
  s.PadChord(t, 0, Am, 44);
  s.PadRamp(t + 8, t + 112, 44, 0);
  s.Play(t, ChBass, SmpBass, 33, 50);
  s.Ramp(t + 8, t + 96, ChBass, 50, 0);
  s.Cut(t + 100, ChBass);
  s.Lead(t, Sigh, 36);
  s.Ramp(t + 34, t + 56, ChLead, 36, 0);
  s.Lead(t + 64, {{0, 64, 6}, {8, 62, 6}, {16, 60, 20}}, 18);
  s.Echo(ChLead, ChLeadEcho, t, t + 122, 50);
  s.Play(t + 96, ChFx, SmpRiser, 60, 34);
}

void WriteBeatEntry(Score& s) {
  // 6: a kick on every beat and pulsing bass, a snare roll, then the hit on row 64 and the groove.
  const int t = At(6, 0);
  s.PadChord(t, 0, Am, 34);
  for (int r = 0; r < 64; r += 16) s.Kick(t + r, 56);
  for (int r = 0; r < 64; r += 8) {
    s.Hat(t + r, 28);
    s.Bass(t + r, Am.Root, 5, 44);
  }
  const int rollRows[6] = {48, 52, 56, 58, 60, 62};
  for (int i = 0; i < 6; ++i) s.Snare(t + rollRows[i], 22 + 5 * i);
  const int hit = t + 64;
  s.Crash(hit, 56);
  s.Snare(hit, 56);
  s.Bell(hit, 69, 48);
  s.DrumBar(hit, Score::Drums::Full, true, false);
  s.Kick(hit, 64);
  s.PadChord(hit, 0, F, 38);
  s.BassGroove(hit, F, 52);
  s.PadChord(hit + 32, 0, G, 38);
  s.BassGroove(hit + 32, G, 52);
  // the swarm arrives with the arpeggio
  s.Arpeggio(t + 96, 32, G, 4, false, 26);
  s.Echo(ChArp, ChArpEcho, t + 96, t + 128, 45);
}

void WriteGroove(Score& s) {
  // 7–8: the full groove, Am F C G; bells on the changes, then arpeggios.
  for (int p = 7; p <= 8; ++p) {
    const int t = At(p, 0);
    s.DrumPattern(t, Score::Drums::Full);
    s.Progression(t, {&Am, &F, &C, &G}, 36, 52, true);
    if (p == 7) {
      s.Crash(t, 48);
      const int bellNotes[4] = {76, 72, 76, 74};
      for (int i = 0; i < 4; ++i) s.Bell(t + 32 * i, bellNotes[i], 28);
    } else {
      const std::array<const Chord*, 4> chords = {&Am, &F, &C, &G};
      for (int i = 0; i < 4; ++i) s.Arpeggio(t + 32 * i, 32, *chords[i], 4, true, 24);
    }
  }
  // 9–10: the groove with offbeat stabs and a drum fill in rows 120–127.
  for (int p = 9; p <= 10; ++p) {
    const int t = At(p, 0);
    s.DrumPattern(t, Score::Drums::Full, true);
    const std::array<const Chord*, 4> chords =
        p == 9 ? std::array<const Chord*, 4>{&Am, &F, &C, &G} : std::array<const Chord*, 4>{&Dm, &Am, &F, &E};
    s.Progression(t, chords, 36, 52, true);
    for (int i = 0; i < 4; ++i) {
      for (int r = 8; r < 32; r += 16) {
        if (i == 3 && r == 24) continue;  // room for the fill
        s.Play(t + 32 * i + r, ChArp, SmpPluck, chords[i]->Tones[2] + 12, 32);
        s.Play(t + 32 * i + r + 2, ChArp, SmpPluck, chords[i]->Tones[1] + 12, 22);
      }
    }
    s.Crash(t, 44);
  }
  s.Echo(ChArp, ChArpEcho, At(7, 0), At(11, 0), 45);
}

void WriteLight(Score& s) {
  // 11–12: a lighter texture, F G Em Am: rippling arpeggios over soft pads and long bass notes.
  for (int p = 11; p <= 12; ++p) {
    const int t = At(p, 0);
    s.DrumBar(t, Score::Drums::Light, false, false);
    s.DrumBar(t + Bar, Score::Drums::Light, true, false);
    s.Progression(t, {&F, &G, &Em, &Am}, 32, 44, false);
    const std::array<const Chord*, 4> chords = {&F, &G, &Em, &Am};
    for (int i = 0; i < 4; ++i) s.Arpeggio(t + 32 * i, 32, *chords[i], 2, true, 30);
    s.Bell(t, 81, 26);
    s.Bell(t + 96, 76, 22);
  }
  // a two-note pickup into the theme
  s.Lead(At(12, 120), {{0, 67, 3}, {4, 71, 3}}, 36);
  s.Echo(ChArp, ChArpEcho, At(11, 0), At(13, 0), 50);
}

void WriteTheme(Score& s) {
  // 13–14: the main theme over the full groove.
  s.Crash(At(13, 0), 50);
  for (int p = 13; p <= 14; ++p) {
    const int t = At(p, 0);
    s.DrumPattern(t, Score::Drums::Full);
    s.Progression(t, {&Am, &F, &C, &G}, 30, 50, true);
    s.Lead(t, p == 13 ? ThemeA : ThemeB, 44);
    if (p == 14) s.Harmony(t, ThemeB, {&Am, &F, &C, &G}, 26);
  }
  // 15: the theme again, stuttering in threes: lead and pads gated, hats on every third row.
  const int t = At(15, 0);
  s.DrumPattern(t, Score::Drums::StutterHats);
  s.Progression(t, {&Am, &F, &C, &G}, 34, 50, true);
  s.Lead(t, ThemeA, 44);
  for (int v = 0; v < 4; ++v) s.GateInThrees(t, t + ScoreRows, ChPad0 + v, 34);
  s.GateInThrees(t, t + ScoreRows, ChLead, 44);
  s.Echo(ChLead, ChLeadEcho, At(13, 0), At(16, 0), 40);
}

void WriteClimax(Score& s) {
  // 16–17: the climax: the melody an octave up, driving drums, arpeggios, crashes on every bar.
  for (int p = 16; p <= 17; ++p) {
    const int t = At(p, 0);
    s.DrumPattern(t, Score::Drums::Climax);
    s.Crash(t, 50);
    s.Crash(t + Bar, 40);
    const std::array<const Chord*, 4> chords =
        p == 16 ? std::array<const Chord*, 4>{&F, &G, &Em, &Am} : std::array<const Chord*, 4>{&F, &G, &Am, &E};
    s.Progression(t, chords, 30, 50, true);
    for (int i = 0; i < 4; ++i) {
      s.Arpeggio(t + 32 * i, 32, *chords[i], 4, true, 22);
      s.Bell(t + 32 * i, chords[i]->Tones[0] + 24, 20);
    }
    s.Lead(t, p == 16 ? ClimaxA : ClimaxB, 40);
    s.Harmony(t, p == 16 ? ClimaxA : ClimaxB, chords, 28);
  }
  s.Echo(ChLead, ChLeadEcho, At(16, 0), At(18, 0), 40);
  s.Echo(ChArp, ChArpEcho, At(16, 0), At(18, 0), 40);
}

void WriteReprise(Score& s) {
  // 18–19: the theme once more, thinner: no snare, long bass notes.
  for (int p = 18; p <= 19; ++p) {
    const int t = At(p, 0);
    s.DrumPattern(t, Score::Drums::Thin);
    s.Progression(t, {&Am, &F, &C, &G}, 36, 46, false);
    s.Lead(t, p == 18 ? ThemeA : ThemeB, 46);
  }
  s.Bell(At(18, 0), 69, 36);
  s.Echo(ChLead, ChLeadEcho, At(18, 0), At(20, 0), 50);
}

void WriteOutro(Score& s) {
  // 20–21: outro chords, Fmaj7 and G, then a long A minor with the rising figure of the opening.
  const int t = At(20, 0);
  const int u = At(21, 0);
  s.Crash(t, 44);
  s.Kick(t, 58);
  s.Kick(t + Bar, 54);
  s.Kick(u, 58);
  s.Crash(u, 40);
  s.PadChord(t, 0, F, 46);
  s.PadChord(t + Bar, 0, G, 46);
  s.PadChord(u, 0, Amadd9, 46);
  s.Bass(t, F.Root, 60, 48);
  s.Bass(t + Bar, G.Root, 60, 48);
  s.Bass(u, Am.Root, 0, 48);
  s.Bell(t, 81, 40);
  s.Bell(t + Bar, 79, 36);
  s.Bell(u, 76, 40);
  s.Bell(u + Bar, 69, 34);
  s.RisingFigure(t, F, 28);
  s.RisingFigure(t + Bar, G, 30);
  s.RisingFigure(u, Am, 32);
  s.RisingFigure(u + Bar, Am, 34);
  for (int r = 0; r < 2 * ScoreRows; r += 8) s.Hat(t + r, 18);
  s.Lead(t, Farewell, 42);
  s.Lead(u, LastWords, 40);
  s.Echo(ChLead, ChLeadEcho, t, At(22, 0), 45);
  s.Echo(ChArp, ChArpEcho, t, At(22, 0), 45);

  // 22–23: the tail: the last chord fades out, one bell remains.
  const int v = At(22, 0);
  s.PadRamp(v, v + 96, 46, 0);
  s.Ramp(v, v + 80, ChBass, 48, 0);
  s.Bell(v + 16, 69, 20);
  s.Bell(At(23, 0), 57, 12);
  for (int v2 = 0; v2 < 4; ++v2) s.Cut(v + 100, ChPad0 + v2);
  s.Cut(v + 84, ChBass);
}

std::vector<SynthSample> MakeInstruments() {
  std::vector<SynthSample> samples;
  samples.push_back(MakeKick());
  samples.push_back(MakeSnare());
  samples.push_back(MakeClosedHat());
  samples.push_back(MakeOpenHat());
  samples.push_back(MakeCrash());
  samples.push_back(MakeRiser(DrumRate * 32 * 40 / 1000));  // 32 rows of 40 ms
  samples.push_back(MakeTom());
  samples.push_back(MakeBass());
  samples.push_back(MakePad());
  samples.push_back(MakeLead());
  samples.push_back(MakePluck());
  samples.push_back(MakeBell());
  // The mix: what each instrument contributes at the volume column's full 64.
  static const uint8_t levels[] = {60, 64, 64, 56, 44, 41, 60, 48, 36, 48, 48, 46};
  for (size_t i = 0; i < samples.size(); ++i) samples[i].GlobalVolume = levels[i];
  return samples;
}

}  // namespace

ItModule ComposeShowModule() {
  Score s;
  WriteIntro(s);
  WriteBreak(s);
  WriteBeatEntry(s);
  WriteGroove(s);
  WriteLight(s);
  WriteTheme(s);
  WriteClimax(s);
  WriteReprise(s);
  WriteOutro(s);
  // Speed 2, tempo 125: 20 ms a tick, 40 ms a row, 5.12 s a pattern.
  s.Effect(0, ChFx, CmdSpeed, 2);
  s.Effect(1, ChFx, CmdTempo, 125);

  ItModule m;
  m.Name = "corvid: coo2";
  m.MixVolume = 64;
  m.ChannelPan.assign(ChannelPans, ChannelPans + ChannelCount);
  for (int p = 0; p < ScorePositions; ++p) m.Orders.push_back(static_cast<uint8_t>(p));
  m.Patterns = std::move(s.Patterns);
  m.Samples = MakeInstruments();
  return m;
}

std::vector<uint8_t> BuildShowModule() { return WriteItModule(ComposeShowModule()); }
