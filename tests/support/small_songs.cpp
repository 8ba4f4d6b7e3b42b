/*
 * Fills a builder's module from a SongSpec and returns the bytes of the finished file, one
 * function per format. Both size the patterns first, then lay notes on channel 0 if Notes is set,
 * and write the listed cells last, over those notes. The two share one tone, so the formats carry
 * the same waveform.
 */
#include "support/small_songs.h"

#include "mod_builder.h"
#include "xm_builder.h"

namespace nuvrel {

namespace {

// A short decaying tone: it ends well inside a row.
std::vector<int8_t> Tone() {
  std::vector<int8_t> values;
  // Multiplying before dividing keeps the fade in whole numbers: i = 1 gives -71 * 299 / 300 =
  // -70, i = 299 gives -29 / 300 = 0. The range -100 to 99 fits int8_t.
  for (int i = 0; i < 300; ++i) values.push_back(static_cast<int8_t>(((i * 29) % 200 - 100) * (300 - i) / 300));
  return values;
}

}  // namespace

std::vector<uint8_t> BuildXMSong(const SongSpec& song) {
  xmbuild::Module m;
  m.Channels = kSongChannels;
  m.Speed = song.Speed;
  m.Tempo = song.Tempo;
  m.Restart = song.Restart;
  m.Flags = 0;  // Amiga periods, as a MOD file has
  m.Orders = song.Orders;
  for (int32_t rows : song.Rows) m.Patterns.emplace_back(static_cast<uint16_t>(rows));
  for (std::size_t p = 0; p < m.Patterns.size() && song.Notes; ++p) {
    for (int32_t row = 0; row < song.Rows[p]; ++row) m.Patterns[p].Set(row, 0, kSongChannels, xmbuild::Cell{49, 1});
  }
  for (const SongCell& c : song.Cells) {
    xmbuild::Pattern& p = m.Patterns[static_cast<std::size_t>(c.Pattern)];
    // The note is put in again beside the effect, or an effect on channel 0 would cost that row
    // its note.
    xmbuild::Cell cell = c.Channel == 0 && song.Notes ? xmbuild::Cell{49, 1} : xmbuild::Cell{};
    cell.Effect = c.Effect;
    cell.Parameter = c.Parameter;
    p.Set(c.Row, c.Channel, kSongChannels, cell);
  }
  xmbuild::Instrument instrument;
  xmbuild::Sample sample;
  for (int8_t v : Tone()) sample.Values.push_back(v);
  if (song.Sustained) {
    sample.LoopKind = xmbuild::Loop::Forward;
    sample.LoopStart = 100;
    sample.LoopLength = 100;
  }
  instrument.Samples = {sample};
  m.Instruments = {instrument};
  return xmbuild::Build(m);
}

std::vector<uint8_t> BuildMODSong(const SongSpec& song) {
  modbuild::Module m;
  m.Channels = kSongChannels;
  m.Restart = song.Restart;
  m.Orders = song.Orders;
  // Rows gives only the pattern count here; its values are not read.
  m.Patterns.resize(song.Rows.size());
  const uint16_t period = modbuild::NotePeriod(49);
  for (std::size_t p = 0; p < m.Patterns.size() && song.Notes; ++p) {
    for (int32_t row = 0; row < modbuild::kRows; ++row)
      m.Patterns[p].Set(row, 0, kSongChannels, modbuild::Cell{period, 1});
  }
  for (const SongCell& c : song.Cells) {
    modbuild::Cell cell = c.Channel == 0 && song.Notes ? modbuild::Cell{period, 1} : modbuild::Cell{};
    cell.Effect = c.Effect;
    cell.Parameter = c.Parameter;
    m.Patterns[static_cast<std::size_t>(c.Pattern)].Set(c.Row, c.Channel, kSongChannels, cell);
  }
  modbuild::Sample sample;
  sample.Values = Tone();
  if (song.Sustained) {
    // In words of two bytes: 50 and 50 loop bytes 100 to 199, as in the Extended Module.
    sample.LoopStartWords = 50;
    sample.LoopLengthWords = 50;
  }
  m.Samples = {sample};
  return modbuild::Build(m);
}

}  // namespace nuvrel
