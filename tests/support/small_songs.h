// Small songs described once and written as an Extended Module or a MOD
// file, for the scanner and playback tests.
#pragma once

#include <cstdint>
#include <vector>

namespace nuvrel {

struct SongCell {
  int32_t Pattern = 0;
  int32_t Row = 0;
  int32_t Channel = 0;
  uint8_t Effect = 0;
  uint8_t Parameter = 0;
};

struct SongSpec {
  std::vector<uint8_t> Orders;
  std::vector<int32_t> Rows;  // per pattern; 64 for MOD files
  std::vector<SongCell> Cells;
  uint8_t Restart = 0;
  uint8_t Speed = 6;    // Extended Module only (MOD files start at 6)
  uint8_t Tempo = 125;  // Extended Module only (MOD files start at 125)
  // A note of a short sample on channel 0 of every row, so that the song
  // makes sound.
  bool Notes = false;
  // The sample loops, so that channel 0 sounds on every tick.
  bool Sustained = false;
};

inline constexpr int32_t kSongChannels = 4;

std::vector<uint8_t> BuildXMSong(const SongSpec& song);
std::vector<uint8_t> BuildMODSong(const SongSpec& song);

}  // namespace nuvrel
