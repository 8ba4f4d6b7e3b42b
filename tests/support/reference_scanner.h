// A tick-by-tick song scan to check the engine's scanner against: the same
// results and the same effects on the module and the play position.
#pragma once

#include <cstdint>

namespace nuvrel {

class Engine;
struct SongPass;

int64_t ReferenceScanSong(Engine& engine, int64_t rate, int64_t target);

// The pass that continuous play from the start holds after the first tick
// of a row the first time it plays it, and the frame at 44100 Hz that row
// starts at; false when no pass reaches it.
bool ReferencePassAtRow(Engine& engine, int32_t order, int32_t row, SongPass& pass, int64_t& frame);

}  // namespace nuvrel

#include <string>

namespace nuvrel {

bool SamePass(const SongPass& a, const SongPass& b);
std::string DescribePass(const SongPass& pass);

// Puts the song and the play position at a position no scan would leave
// by chance, so a test sees what a scan hands over and what it leaves alone.
void PrimeForScan(Engine& engine);

// Runs the engine's scan and the reference on the module primed alike
// (looping as the engine has it); empty when results and everything the
// scans wrote agree, else what differs.
std::string CompareWithReference(Engine& engine, int64_t target);

// Whether the reference can walk a song of that duration quickly (a tick
// lasts at least 432 frames at 44100 Hz).
inline bool ReferenceCanWalk(int64_t duration, int64_t maxTicks = 400000) { return duration / 432 < maxTicks; }

}  // namespace nuvrel
