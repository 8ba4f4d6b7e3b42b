// Generated songs for the render benchmarks.
//
// The busy song: every channel plays a note on every fourth row (with a
// volume-column value and, on some channels, vibrato or a volume slide), the
// instruments have long looped 16-bit samples (forward and ping-pong) with
// sustained volume envelopes, so every channel sounds all the time and the
// mixer does the whole song's work.
//
// The drum song: short one-shot samples that stop at full swing, struck on
// every other row, so a declick tail is decaying nearly all the time.
//
// The chip song: single-cycle waveforms of 16 to 64 frames in forward loops,
// held under sustained envelopes, so the mixer meets a loop end every few
// dozen frames on every channel.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "xm_builder.h"

namespace nuvrel::bench {

inline xmbuild::Sample LongLoopedSample(int kind, int frames) {
  xmbuild::Sample s;
  s.Name = "long";
  s.SixteenBit = true;
  uint32_t noise = 777u + static_cast<uint32_t>(kind);
  for (int i = 0; i < frames; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const double t = static_cast<double>(i);
    const double tone = std::sin(t * (0.031 + 0.007 * kind)) + 0.4 * std::sin(t * 0.0071 * (kind + 1));
    const double hiss = static_cast<double>(static_cast<int32_t>(noise >> 16) - 32768) / 32768.0;
    s.Values.push_back(static_cast<int32_t>(std::lround(14000.0 * tone + 2000.0 * hiss)));
  }
  s.LoopKind = kind % 2 == 0 ? xmbuild::Loop::Forward : xmbuild::Loop::PingPong;
  s.LoopStart = static_cast<uint32_t>(frames / 8);
  s.LoopLength = static_cast<uint32_t>(frames - frames / 8);
  s.Panning = static_cast<uint8_t>(40 + 50 * kind);
  return s;
}

inline xmbuild::Module BusySong(int channels) {
  xmbuild::Module m;
  m.Title = "busy";
  m.Channels = static_cast<uint16_t>(channels);
  m.Speed = 6;
  m.Tempo = 125;
  for (int k = 0; k < 4; ++k) {
    xmbuild::Instrument inst;
    inst.Name = "long";
    inst.Samples.push_back(LongLoopedSample(k, 60000 + 10000 * k));
    inst.VolumeEnvelope.Points = {{0, 64}, {20, 48}, {200, 40}};
    inst.VolumeEnvelope.Sustain = 2;
    inst.VolumeEnvelope.Type = xmbuild::Envelope::kOn | xmbuild::Envelope::kSustain;
    inst.FadeOut = 256;
    m.Instruments.push_back(std::move(inst));
  }
  for (int p = 0; p < 4; ++p) {
    xmbuild::Pattern pattern(64);
    for (int row = 0; row < 64; row += 4) {
      for (int c = 0; c < channels; ++c) {
        xmbuild::Cell cell;
        cell.Note = static_cast<uint8_t>(37 + (c * 5 + row + p * 7) % 36);
        cell.Instrument = static_cast<uint8_t>(1 + (c + p) % 4);
        cell.Volume = static_cast<uint8_t>(0x10 + 32 + (c * 3 + row) % 32);
        if (c % 3 == 1) {
          cell.Effect = 0x4;  // vibrato
          cell.Parameter = 0x46;
        } else if (c % 3 == 2) {
          cell.Effect = 0xA;  // volume slide
          cell.Parameter = 0x01;
        }
        pattern.Set(row, c, channels, cell);
      }
    }
    m.Patterns.push_back(pattern);
  }
  m.Orders = {0, 1, 2, 3, 0, 1, 2, 3};
  return m;
}

// A percussive one-shot sample: a noisy tone whose level falls to about half
// and is then cut off, so its last frame is loud.
inline xmbuild::Sample CutDrumSample(int kind, int frames) {
  xmbuild::Sample s;
  s.Name = "drum";
  s.SixteenBit = true;
  uint32_t noise = 4242u + static_cast<uint32_t>(kind);
  for (int i = 0; i < frames; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const double t = static_cast<double>(i);
    const double level = 1.0 - 0.5 * t / frames;
    const double tone = std::sin(t * (0.05 + 0.02 * kind));
    const double hiss = static_cast<double>(static_cast<int32_t>(noise >> 16) - 32768) / 32768.0;
    s.Values.push_back(static_cast<int32_t>(std::lround(level * (20000.0 * tone + 6000.0 * hiss))));
  }
  s.Panning = static_cast<uint8_t>(60 + 40 * kind);
  return s;
}

inline xmbuild::Module DrumSong(int channels) {
  xmbuild::Module m;
  m.Title = "drums";
  m.Channels = static_cast<uint16_t>(channels);
  m.Speed = 6;
  m.Tempo = 125;
  for (int k = 0; k < 4; ++k) {
    xmbuild::Instrument inst;
    inst.Name = "drum";
    inst.Samples.push_back(CutDrumSample(k, 1500 + 900 * k));
    m.Instruments.push_back(std::move(inst));
  }
  for (int p = 0; p < 2; ++p) {
    xmbuild::Pattern pattern(64);
    for (int row = 0; row < 64; ++row) {
      for (int c = 0; c < channels; ++c) {
        if ((row + c) % 2 != 0) continue;
        xmbuild::Cell cell;
        cell.Note = static_cast<uint8_t>(61 + (c * 7 + row * 3 + p * 5) % 24);
        cell.Instrument = static_cast<uint8_t>(1 + (c + row / 2 + p) % 4);
        cell.Volume = static_cast<uint8_t>(0x10 + 40 + (c * 5 + row) % 24);
        pattern.Set(row, c, channels, cell);
      }
    }
    m.Patterns.push_back(pattern);
  }
  m.Orders = {0, 1, 0, 1};
  return m;
}

// One cycle of a waveform in a forward loop over the whole sample.
inline xmbuild::Sample SingleCycleSample(int kind, int frames) {
  xmbuild::Sample s;
  s.Name = "cycle";
  s.SixteenBit = true;
  for (int i = 0; i < frames; ++i) {
    const double phase = static_cast<double>(i) / frames;
    double v;
    switch (kind) {
      case 0:  // square
        v = phase < 0.5 ? 1.0 : -1.0;
        break;
      case 1:  // saw
        v = 2.0 * phase - 1.0;
        break;
      case 2:  // triangle
        v = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
        break;
      default:  // sine
        v = std::sin(2.0 * 3.141592653589793 * phase);
        break;
    }
    s.Values.push_back(static_cast<int32_t>(std::lround(12000.0 * v)));
  }
  s.LoopKind = xmbuild::Loop::Forward;
  s.LoopStart = 0;
  s.LoopLength = static_cast<uint32_t>(frames);
  s.Panning = static_cast<uint8_t>(50 + 50 * kind);
  return s;
}

inline xmbuild::Module ChipSong(int channels) {
  xmbuild::Module m;
  m.Title = "chip";
  m.Channels = static_cast<uint16_t>(channels);
  m.Speed = 6;
  m.Tempo = 125;
  const int lengths[] = {16, 32, 32, 64};
  for (int k = 0; k < 4; ++k) {
    xmbuild::Instrument inst;
    inst.Name = "cycle";
    inst.Samples.push_back(SingleCycleSample(k, lengths[k]));
    inst.VolumeEnvelope.Points = {{0, 64}, {8, 44}, {40, 36}};
    inst.VolumeEnvelope.Sustain = 2;
    inst.VolumeEnvelope.Type = xmbuild::Envelope::kOn | xmbuild::Envelope::kSustain;
    inst.FadeOut = 512;
    m.Instruments.push_back(std::move(inst));
  }
  for (int p = 0; p < 2; ++p) {
    xmbuild::Pattern pattern(64);
    for (int row = 0; row < 64; row += 2) {
      for (int c = 0; c < channels; ++c) {
        xmbuild::Cell cell;
        cell.Note = static_cast<uint8_t>(49 + (c * 5 + row * 7 + p * 3) % 30);
        cell.Instrument = static_cast<uint8_t>(1 + (c + p) % 4);
        cell.Volume = static_cast<uint8_t>(0x10 + 36 + (c * 3 + row) % 28);
        pattern.Set(row, c, channels, cell);
      }
    }
    m.Patterns.push_back(pattern);
  }
  m.Orders = {0, 1, 0, 1};
  return m;
}

}  // namespace nuvrel::bench
