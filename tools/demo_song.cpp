// The project's own demo song, an Extended Module whose instruments are
// computed waveforms: a sine lead, a square bass, a saw pad, a kick, a snare
// and a hi-hat over four channels, four orders of 64 rows at speed 6, tempo
// 125 (about 31 seconds), looping back to the start at the song end.
#include "demo_song.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

namespace demo {

namespace {

using xmbuild::Cell;
using xmbuild::Envelope;
using xmbuild::Instrument;
using xmbuild::Pattern;
using xmbuild::Sample;

constexpr double kPi = 3.14159265358979323846;
constexpr int kChannels = 4;
constexpr int kRows = 64;

// A cycle of 32 frames played at C-4 (8363 Hz) sounds at 261 Hz, close to a
// real C-4, so the melodic samples need no relative note.
constexpr int kCycle = 32;

// Instrument numbers.
enum : uint8_t { kLead = 1, kBass = 2, kPad = 3, kKick = 4, kSnare = 5, kHat = 6 };

// Note number of a pitch: octave 0..7, semitone 0 (C) .. 11 (B).
uint8_t Note(int octave, int semitone) { return static_cast<uint8_t>(octave * 12 + semitone + 1); }

// A deterministic noise source, so the file is the same on every run.
struct Noise {
  uint32_t state = 0x2545F491u;
  int Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 16) & 0xFFFF) - 32768;
  }
};

Sample LoopedCycle(const char* name, bool sixteenBit, double (*wave)(double), int cycles) {
  Sample s;
  s.Name = name;
  s.SixteenBit = sixteenBit;
  const double peak = sixteenBit ? 24000.0 : 100.0;
  for (int i = 0; i < kCycle * cycles; ++i) {
    const double phase = static_cast<double>(i % kCycle) / kCycle;
    s.Values.push_back(static_cast<int32_t>(std::lround(peak * wave(phase))));
  }
  s.LoopKind = xmbuild::Loop::Forward;
  s.LoopStart = 0;
  s.LoopLength = s.Frames();
  return s;
}

double SineWave(double phase) { return std::sin(2.0 * kPi * phase); }
double SquareWave(double phase) { return phase < 0.5 ? 1.0 : -1.0; }
double SawWave(double phase) { return 2.0 * phase - 1.0; }

// A kick: a sine whose pitch falls from 150 Hz to 45 Hz while it decays.
Sample Kick() {
  Sample s;
  s.Name = "sine sweep kick";
  s.SixteenBit = true;
  const int frames = 2400;
  double phase = 0.0;
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / frames;
    const double frequency = 45.0 + 105.0 * std::exp(-6.0 * t);
    phase += frequency / 8363.0;
    const double amplitude = 30000.0 * std::exp(-4.0 * t);
    s.Values.push_back(static_cast<int32_t>(std::lround(amplitude * std::sin(2.0 * kPi * phase))));
  }
  return s;
}

// Noise with an exponential decay; `bright` takes the difference of
// neighbouring values, which keeps only the high part of the noise.
Sample DecayingNoise(const char* name, int frames, double decay, bool bright) {
  Sample s;
  s.Name = name;
  s.SixteenBit = true;
  Noise noise;
  int previous = 0;
  for (int i = 0; i < frames; ++i) {
    const int n = noise.Next();
    const double raw = bright ? (n - previous) / 2.0 : n;
    previous = n;
    const double amplitude = 0.7 * std::exp(-decay * i / frames);
    s.Values.push_back(static_cast<int32_t>(std::lround(raw * amplitude)));
  }
  return s;
}

Instrument Melodic(const char* name, Sample sample, Envelope volume, uint16_t fadeOut) {
  Instrument inst;
  inst.Name = name;
  inst.Samples.push_back(std::move(sample));
  inst.VolumeEnvelope = std::move(volume);
  inst.FadeOut = fadeOut;
  return inst;
}

Instrument Drum(const char* name, Sample sample) {
  Instrument inst;
  inst.Name = name;
  inst.Samples.push_back(std::move(sample));
  return inst;
}

// Attack, decay to a held level, release after the key goes off.
Envelope Sustained(uint16_t attack, uint16_t level) {
  Envelope e;
  e.Points = {
      {0, 0}, {attack, 64}, {static_cast<uint16_t>(attack + 12), level}, {static_cast<uint16_t>(attack + 60), 0}};
  e.Sustain = 2;
  e.Type = Envelope::kOn | Envelope::kSustain;
  return e;
}

// The chords, one per 16 rows: A minor, F, C, G (root semitone, minor or not).
struct Chord {
  int Root;
  bool Minor;
};
constexpr Chord kChords[4] = {{9, true}, {5, false}, {0, false}, {7, false}};

// Drums and bass: the groove shared by every pattern.
void Groove(Pattern& p) {
  for (int row = 0; row < kRows; ++row) {
    const Chord& chord = kChords[row / 16];
    if (row % 8 == 0 || row % 16 == 10) p.Set(row, 2, kChannels, Cell{Note(4, 0), kKick});
    if (row % 8 == 4) p.Set(row, 2, kChannels, Cell{Note(4, 0), kSnare});
    if (row % 2 == 0)
      p.Set(row, 3, kChannels, Cell{Note(5, 0), kHat, static_cast<uint8_t>(row % 4 == 0 ? 0x30 : 0x20)});
    if (row % 4 == 0) {
      const int octave = row % 8 == 0 ? 2 : 3;
      p.Set(row, 1, kChannels, Cell{Note(octave, chord.Root), kBass});
    }
  }
}

// The pad holds each chord's root, third and fifth in turn (arpeggio effect).
void Pad(Pattern& p) {
  for (int bar = 0; bar < 4; ++bar) {
    const Chord& chord = kChords[bar];
    const uint8_t arpeggio = chord.Minor ? 0x37 : 0x47;
    p.Set(bar * 16, 0, kChannels, Cell{Note(4, chord.Root), kPad, 0, 0x00, arpeggio});
    for (int row = bar * 16 + 1; row < bar * 16 + 16; ++row) p.Set(row, 0, kChannels, Cell{0, 0, 0, 0x00, arpeggio});
    p.Set(bar * 16 + 14, 0, kChannels, Cell{97});
  }
}

// The lead melody: one note every two rows, (row, octave, semitone), with a
// key-off before each rest.
void Melody(Pattern& p, const int (*notes)[3], int count) {
  for (int i = 0; i < count; ++i) {
    const int row = notes[i][0];
    if (notes[i][1] < 0) {
      p.Set(row, 0, kChannels, Cell{97});
    } else {
      p.Set(row, 0, kChannels, Cell{Note(notes[i][1], notes[i][2]), kLead});
    }
  }
}

constexpr int kMelodyA[][3] = {{0, 5, 9},   {4, 5, 11},  {8, 6, 0},   {12, 5, 11}, {14, -1, 0}, {16, 5, 9}, {20, 6, 0},
                               {24, 5, 9},  {28, 5, 5},  {30, -1, 0}, {32, 5, 7},  {36, 5, 4},  {40, 5, 7}, {44, 6, 0},
                               {46, -1, 0}, {48, 5, 11}, {52, 5, 7},  {56, 5, 2},  {60, 5, 7},  {62, -1, 0}};
constexpr int kMelodyB[][3] = {{0, 6, 4},  {6, 6, 2},   {8, 6, 0},  {12, 5, 9},  {14, -1, 0}, {16, 6, 0},  {20, 5, 9},
                               {22, 5, 5}, {24, 5, 9},  {28, 6, 0}, {30, -1, 0}, {32, 6, 4},  {36, 6, 7},  {40, 6, 4},
                               {44, 6, 0}, {46, -1, 0}, {48, 6, 2}, {52, 5, 11}, {56, 5, 7},  {60, 5, 11}, {62, -1, 0}};

}  // namespace

xmbuild::Module DemoSong() {
  xmbuild::Module m;
  m.Title = "Nuvrel Demo";
  m.Channels = kChannels;
  m.Flags = 1;  // linear frequencies
  m.Speed = 6;
  m.Tempo = 125;
  m.Restart = 0;  // the song end goes back to the first order

  m.Instruments.push_back(Melodic("sine lead", LoopedCycle("sine", true, SineWave, 8), Sustained(2, 48), 1024));
  m.Instruments.push_back(Melodic("square bass", LoopedCycle("square", false, SquareWave, 4), Sustained(1, 40), 2048));
  Instrument pad = Melodic("saw pad", LoopedCycle("saw", true, SawWave, 8), Sustained(8, 32), 512);
  pad.VibratoType = 0;
  pad.VibratoSweep = 16;
  pad.VibratoDepth = 4;
  pad.VibratoRate = 8;
  m.Instruments.push_back(std::move(pad));
  m.Instruments.push_back(Drum("kick", Kick()));
  m.Instruments.push_back(Drum("snare", DecayingNoise("noise snare", 3000, 5.0, false)));
  m.Instruments.push_back(Drum("hi-hat", DecayingNoise("noise hat", 700, 6.0, true)));

  Pattern intro(kRows);
  Groove(intro);
  Pad(intro);
  Pattern verse(kRows);
  Groove(verse);
  Melody(verse, kMelodyA, static_cast<int>(std::size(kMelodyA)));
  Pattern chorus(kRows);
  Groove(chorus);
  Melody(chorus, kMelodyB, static_cast<int>(std::size(kMelodyB)));
  m.Patterns = {intro, verse, chorus};
  m.Orders = {0, 1, 2, 1};
  return m;
}

}  // namespace demo
