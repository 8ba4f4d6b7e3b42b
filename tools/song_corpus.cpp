/*
 * Builds the songs that render_hashes plays: a few fixed ones and any number of random Extended
 * Modules and MODs, each returned as file bytes with a name and a plain flag. A random song is
 * drawn from one Dice seeded with the song's seed and kind, which is passed by reference through
 * the helpers for samples, envelopes, instruments and effects. The song is therefore a function of
 * the order of draws: adding, dropping or moving a single draw changes what follows it and so the
 * hashes of that song. Full songs use the wide ranges, while plain songs redraw or skip a list of
 * effects and cell combinations. AllSongs strings the fixed and random songs together in a stable
 * order.
 */
#include "song_corpus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <tuple>
#include <utility>

#include "busy_song.h"
#include "demo_song.h"
#include "mod_builder.h"
#include "xm_builder.h"

namespace corpus {

namespace {

// The one source of chance for a song. The mt19937 sequence is fixed by the C++ standard but the
// distributions' algorithms are not, so the same seed can give different songs with different
// standard libraries; compare hashes only between builds that share one.
class Dice {
 public:
  explicit Dice(uint32_t seed) : rng_(seed) {}
  // A whole number in lo..hi.
  int Range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // The draw lies in 0 up to but not including 1, so p = 0 never holds and p = 1 always does. It
  // advances the generator either way.
  bool Chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < p; }
  // The list must not be empty, as Range would then be asked for 0..-1. The reference returned
  // points into the list and lives only as long as it does.
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(Range(0, static_cast<int>(items.size()) - 1))];
  }

 private:
  std::mt19937 rng_;
};

// Sample values of one of a few shapes: sine, square, noise, a decaying
// drum-like burst, and full scale (the extremes of the range).
std::vector<int32_t> Waveform(Dice& dice, int frames, int channels, int peak) {
  const int shape = dice.Range(0, 4);
  const double period = dice.Range(4, 200);
  // The noise has its own small generator, seeded by a single draw, so a sample takes three draws
  // from the dice whatever its length or shape.
  uint32_t noise = static_cast<uint32_t>(dice.Range(1, 1 << 30));
  std::vector<int32_t> values;
  values.reserve(static_cast<std::size_t>(frames * channels));
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      // Stepped for each value in every shape, with unsigned wraparound. Only the upper 16 bits
      // are used below: 0..65535 less 32768, over 32768, gives -1 to just under 1.
      noise = noise * 1664525u + 1013904223u;
      // Time in periods. The second channel runs 0.37 of a frame ahead, so the two sides of a
      // stereo sine or square are not copies: with period 4, frame 1 is at 0.25 on the left and
      // 0.3425 on the right.
      const double t = (i + 0.37 * c) / period;
      double v = 0.0;
      switch (shape) {
        case 0:
          v = std::sin(6.283185307179586 * t);
          break;
        case 1:
          v = std::fmod(t, 1.0) < 0.5 ? 1.0 : -1.0;
          break;
        case 2:
          v = static_cast<double>(static_cast<int32_t>(noise >> 16) - 32768) / 32768.0;
          break;
        case 3:
          // The decay starts at 1, is down to about 0.14 halfway and to about 0.02 at the end,
          // whatever the length.
          v = std::exp(-4.0 * i / frames) * (static_cast<double>(static_cast<int32_t>(noise >> 16) - 32768) / 32768.0);
          break;
        default:
          // The sign flips on every frame and the two channels are opposite, so neighbouring
          // values are as far apart as the peak allows.
          v = (i + c) % 2 == 0 ? 1.0 : -1.0;
          break;
      }
      const int32_t value = static_cast<int32_t>(std::lround(v * peak));
      values.push_back(std::clamp(value, -peak - 1, peak));
    }
  }
  return values;
}

// Makes 2 to 12 points with values up to `highest`. Ticks start at 0 and rise by at least 1 a
// point, so they are strictly increasing and end at 440 at the latest.
xmbuild::Envelope RandomEnvelope(Dice& dice, bool plain, int highest) {
  xmbuild::Envelope envelope;
  const int points = dice.Range(2, 12);
  int tick = 0;
  for (int i = 0; i < points; ++i) {
    // Plain envelopes never reach 0.
    const int value = plain ? dice.Range(1, highest) : (dice.Chance(0.25) ? 0 : dice.Range(0, highest));
    envelope.Points.push_back({static_cast<uint16_t>(tick), static_cast<uint16_t>(value)});
    tick += dice.Range(1, 40);
  }
  envelope.Type = xmbuild::Envelope::kOn;
  if (dice.Chance(0.5)) {
    envelope.Type |= xmbuild::Envelope::kSustain;
    envelope.Sustain = static_cast<uint8_t>(dice.Range(0, points - 1));
  }
  if (dice.Chance(0.4)) {
    envelope.Type |= xmbuild::Envelope::kLoop;
    const int start = dice.Range(0, points - 1);
    envelope.LoopStart = static_cast<uint8_t>(start);
    // Drawn from the start point upwards, so the loop never ends before it starts; both may be the
    // same point.
    envelope.LoopEnd = static_cast<uint8_t>(dice.Range(start, points - 1));
  }
  // Clears the on, sustain and loop bits together but leaves the points in place, so some files
  // carry an envelope that is switched off.
  if (dice.Chance(0.1)) envelope.Type = 0;
  return envelope;
}

xmbuild::Sample RandomXMSample(Dice& dice) {
  xmbuild::Sample s;
  s.Name = "random";
  s.SixteenBit = dice.Chance(0.5);
  s.Stereo = dice.Chance(0.25);
  const int frames = dice.Chance(0.2) ? dice.Range(1, 64) : dice.Range(64, 24000);
  s.Values = Waveform(dice, frames, s.Stereo ? 2 : 1, s.SixteenBit ? 32767 : 127);
  const int loop = dice.Range(0, 2);
  if (loop > 0) {
    s.LoopKind = loop == 1 ? xmbuild::Loop::Forward : xmbuild::Loop::PingPong;
    const int start = dice.Range(0, frames - 1);
    // Short loops as often as long ones.
    const int room = frames - start;
    s.LoopStart = static_cast<uint32_t>(start);
    // `room` is at least 1 and caps both draws, so the loop stays inside the sample: with 100
    // frames and a start of 90, either length is 1..10.
    s.LoopLength = static_cast<uint32_t>(dice.Chance(0.4) ? dice.Range(1, std::min(room, 32)) : dice.Range(1, room));
  }
  s.Volume = static_cast<uint8_t>(dice.Range(0, 64));
  s.Finetune = static_cast<int8_t>(dice.Range(-128, 127));
  s.Panning = static_cast<uint8_t>(dice.Range(0, 255));
  s.RelativeNote = static_cast<int8_t>(dice.Range(-24, 24));
  // Only 8-bit mono samples are coded as ADPCM. The chance comes last in the condition, so the
  // other samples take no draw for it.
  if (!s.SixteenBit && !s.Stereo && dice.Chance(0.15)) s.ADPCM = true;
  return s;
}

xmbuild::Instrument RandomInstrument(Dice& dice, bool plain) {
  xmbuild::Instrument inst;
  inst.Name = "random";
  const int samples = dice.Range(1, 3);
  for (int i = 0; i < samples; ++i) inst.Samples.push_back(RandomXMSample(dice));
  // Every slot names one of the samples just made, so no note maps to a missing one.
  for (auto& slot : inst.SampleMap) slot = static_cast<uint8_t>(dice.Range(0, samples - 1));
  if (dice.Chance(0.6)) inst.VolumeEnvelope = RandomEnvelope(dice, plain, 64);
  // Passes false even for plain songs, so a panning envelope may reach 0 in either kind; only the
  // volume envelope is kept above it.
  if (dice.Chance(0.4)) inst.PanningEnvelope = RandomEnvelope(dice, false, 64);
  if (dice.Chance(0.4)) {
    inst.VibratoType = static_cast<uint8_t>(dice.Range(0, 3));
    inst.VibratoSweep = static_cast<uint8_t>(dice.Range(0, 40));
    inst.VibratoDepth = static_cast<uint8_t>(dice.Range(0, 15));
    inst.VibratoRate = static_cast<uint8_t>(dice.Range(0, 63));
  }
  inst.FadeOut = static_cast<uint16_t>(dice.Chance(0.3) ? 0 : dice.Range(1, 4095));
  return inst;
}

// Effects whose seeks (speed, tempo, global volume, pattern delay) or whose
// play with looping off (position jumps, pattern breaks, pattern loops)
// were corrected: left out of plain songs. E6y and EEy are the Extended
// effect's x.
bool SteersTheSong(int effect, int extendedX) {
  return effect == 11 || effect == 13 || effect == 15 || effect == 16 || effect == 17 ||
         (effect == 14 && (extendedX == 6 || extendedX == 14));
}

// An Extended Module effect and parameter for a cell with or without a note
// and an instrument number. Plain songs leave out the retriggers (E9y, Rxy),
// E5y, tremor, Kxx, EC0, a note delay without a note, a tone portamento
// naming an instrument and the effects that steer the song.
std::pair<uint8_t, uint8_t> RandomXMEffect(Dice& dice, bool plain, int orders, bool note, bool instrument) {
  // Draws afresh until a pair passes the plain rules; a full song takes the first one.
  for (;;) {
    const int effect = dice.Chance(0.05) ? 37 : dice.Range(0, 35);
    int parameter = dice.Range(0, 255);
    // Effect numbers run on from 9 into the letters, so 27 is Rxy, 29 tremor and 20 Kxx. The -1
    // lets effect 14 through here, because its x is not drawn yet; it is judged below.
    if (plain && (effect == 27 || effect == 29 || effect == 20 || SteersTheSong(effect, -1))) continue;
    if (plain && instrument && (effect == 3 || effect == 5)) continue;
    if (effect == 14) {
      const int x = dice.Range(0, 15);
      if (plain && (x == 9 || x == 5 || SteersTheSong(effect, x))) continue;
      // The high half is x and the low half y: x = 12 and y = 3 give 0xC3.
      parameter = x << 4 | dice.Range(0, 15);
      const int y = parameter & 15;
      if (plain && ((x == 12 && y == 0) || (x == 13 && y != 0 && !note))) continue;
    }
    // The upper bound is included, so a jump may name the order just past the last one.
    if (effect == 11) parameter = dice.Range(0, orders);  // jumps near the song
    if (effect == 13) parameter = dice.Chance(0.8) ? dice.Range(0, 9) : parameter;
    if (effect == 15 && parameter == 0) parameter = dice.Range(1, 255);  // rarely stop the song
    return {static_cast<uint8_t>(effect), static_cast<uint8_t>(parameter)};
  }
}

// Half the cells stay empty, a fifth set a volume of 0..64 (0x10..0x50) and the rest hold
// 0x60..0xFF. The values 0x51..0x5F are never made.
uint8_t RandomVolumeColumn(Dice& dice) {
  if (dice.Chance(0.5)) return 0;
  if (dice.Chance(0.4)) return static_cast<uint8_t>(0x10 + dice.Range(0, 64));
  return static_cast<uint8_t>(dice.Range(0x60, 0xFF));
}

}  // namespace

Song RandomXM(uint32_t seed, bool plain) {
  // The added constant differs by kind, so the plain and the full song of one seed come from
  // different streams. The product wraps as unsigned arithmetic.
  Dice dice(seed * 2654435761u + (plain ? 17u : 91u));
  xmbuild::Module m;
  m.Title = "random xm";
  m.Channels = static_cast<uint16_t>(dice.Chance(0.15) ? dice.Range(13, 32) : dice.Range(1, 12));
  m.Flags = static_cast<uint16_t>(dice.Chance(0.7) ? 1 : 0);
  m.Speed = static_cast<uint16_t>(dice.Range(1, 10));
  m.Tempo = static_cast<uint16_t>(dice.Range(60, 255));
  const int instruments = dice.Range(1, 6);
  for (int i = 0; i < instruments; ++i) m.Instruments.push_back(RandomInstrument(dice, plain));
  const int patterns = dice.Range(1, 4);
  const int orders = dice.Range(1, 8);
  const double noteChance = dice.Range(10, 60) / 100.0;
  const double effectChance = dice.Range(10, 70) / 100.0;
  for (int p = 0; p < patterns; ++p) {
    const int rows = dice.Chance(0.2) ? dice.Range(1, 16) : dice.Range(16, 96);
    xmbuild::Pattern pattern(static_cast<uint16_t>(rows));
    for (int row = 0; row < rows; ++row) {
      for (int c = 0; c < m.Channels; ++c) {
        xmbuild::Cell cell;
        if (dice.Chance(noteChance)) {
          // Plain songs play a note where a full song may key off.
          const bool keyOff = dice.Chance(0.1) && !plain;
          cell.Note = static_cast<uint8_t>(keyOff ? 97 : dice.Range(1, 96));
          // The range goes one past the last instrument, so some notes name an instrument the file
          // does not hold, in plain songs too.
          if (dice.Chance(0.7)) cell.Instrument = static_cast<uint8_t>(dice.Range(1, instruments + 1));
        } else if (!plain && dice.Chance(0.05)) {
          cell.Instrument = static_cast<uint8_t>(dice.Range(1, instruments));
        }
        cell.Volume = RandomVolumeColumn(dice);
        if (plain && cell.Instrument != 0 && cell.Volume >= 0xF0) cell.Volume = 0;  // no glide naming an instrument
        if (dice.Chance(effectChance)) {
          const bool note = cell.Note >= 1 && cell.Note <= 96;
          // Needs the note and instrument already settled, since the plain rules depend on both.
          std::tie(cell.Effect, cell.Parameter) = RandomXMEffect(dice, plain, orders, note, cell.Instrument != 0);
        }
        pattern.Set(row, c, m.Channels, cell);
      }
    }
    m.Patterns.push_back(pattern);
  }
  for (int i = 0; i < orders; ++i) m.Orders.push_back(static_cast<uint8_t>(dice.Range(0, patterns - 1)));
  // A full song's restart may lie at or past the end of the order list; a plain one's is always a
  // valid order.
  m.Restart = static_cast<uint16_t>(plain ? dice.Range(0, orders - 1) : dice.Range(0, orders + 1));
  char name[64];
  std::snprintf(name, sizeof name, "%s-xm-%u", plain ? "plain" : "full", seed);
  return {name, xmbuild::Build(m), plain};
}

Song RandomMOD(uint32_t seed, bool plain) {
  Dice dice(seed * 40503u + (plain ? 5u : 77u));
  modbuild::Module m;
  m.Title = "random mod";
  // The empty signature stands for the 15-sample header, which limits the sample count and rules
  // out ADPCM and trailing bytes below.
  const std::vector<std::pair<std::string, int>> signatures = {{"M.K.", 4}, {"6CHN", 6},  {"8CHN", 8},
                                                               {"FLT4", 4}, {"12CH", 12}, {"", 4}};
  const auto& [signature, channels] = dice.Pick(signatures);
  m.Signature = signature;
  m.Channels = channels;
  const int samples = dice.Range(1, signature.empty() ? 15 : 31);
  for (int i = 0; i < samples; ++i) {
    modbuild::Sample s;
    s.Name = "random";
    const int words = dice.Range(1, 8000);
    // Two values a word, so the sample always fills whole words.
    for (int32_t v : Waveform(dice, 2 * words, 1, 127)) s.Values.push_back(static_cast<int8_t>(v));
    s.Finetune = static_cast<uint8_t>(dice.Range(0, 15));
    s.Volume = static_cast<uint8_t>(dice.Range(0, 64));
    if (dice.Chance(0.5)) {
      s.LoopStartWords = static_cast<uint16_t>(dice.Range(0, words - 1));
      // The + 1 keeps the range from being empty when the loop starts on the last word: 100 words
      // and a start of 99 give 2..2. A loop may thus reach one word past the sample.
      s.LoopLengthWords = static_cast<uint16_t>(dice.Range(2, words - s.LoopStartWords + 1));
    }
    if (!signature.empty() && dice.Chance(0.1)) s.ADPCM = true;
    m.Samples.push_back(std::move(s));
  }
  const int patterns = dice.Range(1, 4);
  const int orders = dice.Range(1, 8);
  for (int p = 0; p < patterns; ++p) {
    modbuild::Pattern pattern;
    for (int row = 0; row < modbuild::kRows; ++row) {
      for (int c = 0; c < channels; ++c) {
        modbuild::Cell cell;
        if (dice.Chance(0.35)) {
          cell.Period = modbuild::NotePeriod(dice.Range(25, 84));
          if (dice.Chance(0.8)) cell.Instrument = static_cast<uint8_t>(dice.Range(1, samples + 1));
        } else if (!plain && dice.Chance(0.05)) {
          cell.Instrument = static_cast<uint8_t>(dice.Range(1, samples));
        }
        if (dice.Chance(0.4)) {
          // Each `continue` in this loop redraws both effect and parameter for the same cell; the
          // `break` accepts them.
          for (;;) {
            cell.Effect = static_cast<uint8_t>(dice.Range(0, 15));
            cell.Parameter = static_cast<uint8_t>(dice.Range(0, 255));
            if (cell.Effect == 0xB) cell.Parameter = static_cast<uint8_t>(dice.Range(0, orders));
            if (cell.Effect == 0xD) cell.Parameter = static_cast<uint8_t>(dice.Range(0, 9));
            if (cell.Effect == 0xF && cell.Parameter == 0) cell.Parameter = 6;
            const int x = cell.Parameter >> 4;
            const int y = cell.Parameter & 15;
            if (plain && cell.Effect == 0xE && (x == 9 || x == 5)) continue;
            // No note cut at once, no note delay without a note.
            if (plain && cell.Effect == 0xE && ((x == 12 && y == 0) || (x == 13 && y != 0 && cell.Period == 0))) {
              continue;
            }
            if (plain && SteersTheSong(cell.Effect, cell.Effect == 0xE ? x : -1)) continue;
            // A glide naming an instrument keeps the channel's finetune, which
            // a later note alone then plays with.
            if (plain && cell.Instrument != 0 && (cell.Effect == 3 || cell.Effect == 5)) continue;
            break;
          }
        }
        pattern.Set(row, c, channels, cell);
      }
    }
    m.Patterns.push_back(pattern);
  }
  // The highest order drawn decides how many patterns are kept: orders 0, 2, 0 over four patterns
  // keep the first three, including pattern 1, which is not played in order.
  for (int i = 0; i < orders; ++i) m.Orders.push_back(static_cast<uint8_t>(dice.Range(0, patterns - 1)));
  // A MOD file holds exactly the patterns its order list names.
  m.Patterns.resize(static_cast<std::size_t>(*std::max_element(m.Orders.begin(), m.Orders.end()) + 1));
  m.Restart = static_cast<uint8_t>(plain ? dice.Range(0, orders - 1) : dice.Range(0, orders + 1));
  // Full songs now and then carry a few stray bytes after the samples.
  if (!plain && !signature.empty() && dice.Chance(0.2)) m.Trailer.resize(static_cast<std::size_t>(dice.Range(1, 40)));
  char name[64];
  std::snprintf(name, sizeof name, "%s-mod-%u", plain ? "plain" : "full", seed);
  return {name, modbuild::Build(m), plain};
}

std::vector<Song> FixedSongs() {
  std::vector<Song> songs;
  songs.push_back({"demo", xmbuild::Build(demo::DemoSong()), false});
  for (int channels : {4, 8, 32}) {
    songs.push_back({"busy-" + std::to_string(channels), xmbuild::Build(nuvrel::bench::BusySong(channels)), false});
  }
  songs.push_back({"drums-8", xmbuild::Build(nuvrel::bench::DrumSong(8)), false});
  songs.push_back({"chip-8", xmbuild::Build(nuvrel::bench::ChipSong(8)), false});
  return songs;
}

// Neighbouring songs share a seed, plain first: 0 is plain with seed 0, 1 full with seed 0, 2
// plain with seed 1. Raising a count only adds songs of that format after its existing ones, so
// those keep their names and bytes. A count of zero or less adds none.
std::vector<Song> AllSongs(int xmCount, int modCount) {
  std::vector<Song> songs = FixedSongs();
  for (int i = 0; i < xmCount; ++i) songs.push_back(RandomXM(static_cast<uint32_t>(i / 2), i % 2 == 0));
  for (int i = 0; i < modCount; ++i) songs.push_back(RandomMOD(static_cast<uint32_t>(i / 2), i % 2 == 0));
  return songs;
}

}  // namespace corpus
