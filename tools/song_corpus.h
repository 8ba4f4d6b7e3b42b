// A corpus of generated songs for checking that the player's output stays
// the same across changes: the project's fixed songs (demo, benchmark and
// Java test songs) and random Extended Module and MOD files that use every
// effect, sample layout, loop kind and envelope shape the formats have.
//
// Each random song comes from its own seed, so a song's bytes never depend
// on which other songs are made. A "plain" song leaves out the cases whose
// playback was corrected on purpose at some point (retriggers, E5x finetune,
// tremor, restart positions outside the order list, instrument numbers
// without a note, key-offs and Kxx, glides naming an instrument, EC0, note
// delays without a note, envelopes that touch zero before their last point,
// MOD trailing bytes, and the commands that steer the song: speed and tempo,
// global volume, position jumps, pattern breaks, loops and delays), so that
// plain songs must render the same across every change, while "full" songs
// may legitimately differ after such a correction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corpus {

struct Song {
  std::string Name;
  std::vector<uint8_t> Bytes;
  bool Plain = false;  // free of the corrected cases (see above)
};

// The project's own fixed songs: the demo song, the benchmarks' songs
// and the Java tests' songs.
std::vector<Song> FixedSongs();

// One random Extended Module or MOD file from a seed.
Song RandomXM(uint32_t seed, bool plain);
Song RandomMOD(uint32_t seed, bool plain);

// The whole corpus: the fixed songs, then xmCount random Extended Modules
// and modCount random MODs, half of each plain.
std::vector<Song> AllSongs(int xmCount, int modCount);

}  // namespace corpus
