// Prints one line per song and way of playing it: the song's name, the way
// (resampling method, output layout, looping, seek, save and reload), a hash
// of the PCM it renders, and the duration the scanner reports. Two runs of
// this tool on two versions of the library, compared line by line, show
// which songs a change made sound different.
//
// Usage: render_hashes [--quick] [--songs N] [--only NAME]
//   --quick    one second a render and fewer songs (for emulated targets)
//   --songs N  N random Extended Modules and N/3 random MODs (default 240)
//   --only     just the song of that name
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/build_traits.h"
#include "base/stream.h"
#include "engine/engine.h"
#include "formats/module_io.h"
#include "mixer/resampling_method.h"
#include "song/module.h"
#include "song_corpus.h"

namespace {

using nuvrel::Engine;
using nuvrel::EngineSettings;
using nuvrel::ResamplingMethod;

constexpr int32_t kRate = 44100;

uint64_t Fnv1a(uint64_t hash, const uint8_t* data, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    hash ^= data[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

struct Way {
  const char* Name;
  ResamplingMethod Method;
  bool Stereo;
  bool Looping;
  int64_t SeekFrame;  // -1: no seek
  bool Reload;        // save as an Extended Module and load that
  double Seconds;
};

// Renders a way of playing a song; false when the song does not load.
bool Render(const corpus::Song& song, const Way& way, double secondsScale, uint64_t& hash, int64_t& duration) {
  std::unique_ptr<Engine> engine = Engine::Create(EngineSettings{.Stereo = way.Stereo});
  if (!engine) return false;
  if (!LoadFromMemory(*engine->Module, song.Bytes.data(), static_cast<int32_t>(song.Bytes.size()))) return false;
  if (way.Reload) {
    nuvrel::Stream saved;
    if (!SaveToStream(*engine->Module, saved)) return false;
    std::vector<uint8_t> bytes(static_cast<std::size_t>(saved.GetSize()));
    saved.ReadAt(0, bytes.data(), static_cast<int32_t>(bytes.size()));
    if (!LoadFromMemory(*engine->Module, bytes.data(), static_cast<int32_t>(bytes.size()))) return false;
  }
  engine->ResamplingMethod = way.Method;
  engine->Looping = way.Looping;
  duration = engine->ScanSong(kRate, -1);
  engine->Play();
  if (way.SeekFrame >= 0) engine->Seek(kRate, way.SeekFrame);
  const auto frames = static_cast<int64_t>(way.Seconds * secondsScale * kRate);
  std::vector<uint8_t> out(static_cast<std::size_t>(4096 * engine->BytesPerFrame));
  hash = 14695981039346656037ull;
  for (int64_t done = 0; done < frames; done += 4096) {
    engine->FillBuffer(out.data(), static_cast<uint32_t>(out.size()));
    hash = Fnv1a(hash, out.data(), out.size());
    if (!way.Looping && engine->Module->TrackEnded) break;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  int songs = 240;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strcmp(argv[i], "--songs") == 0 && i + 1 < argc) {
      songs = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::fprintf(stderr, "usage: render_hashes [--quick] [--songs N] [--only NAME]\n");
      return 2;
    }
  }
  if (quick && songs == 240) songs = 40;
  const double scale = quick ? 0.125 : 1.0;

  std::vector<Way> ways = {
      {"nearest", ResamplingMethod::None, true, true, -1, false, 8.0},
      {"linear", ResamplingMethod::Linear, true, true, -1, false, 8.0},
      {"cubic", ResamplingMethod::CubicSpline, true, true, -1, false, 8.0},
      {"cubic-mono", ResamplingMethod::CubicSpline, false, true, -1, false, 4.0},
      {"cubic-once", ResamplingMethod::CubicSpline, true, false, -1, false, 8.0},
      {"cubic-seek", ResamplingMethod::CubicSpline, true, true, 3 * kRate, false, 3.0},
      {"cubic-reload", ResamplingMethod::CubicSpline, true, true, -1, true, 4.0},
  };
  if constexpr (nuvrel::build::kWindows) {
    ways.push_back({"fir", ResamplingMethod::WindowedFIR, true, true, -1, false, 8.0});
  }

  for (const corpus::Song& song : corpus::AllSongs(songs, songs / 3)) {
    if (!only.empty() && song.Name != only) continue;
    for (const Way& way : ways) {
      uint64_t hash = 0;
      int64_t duration = 0;
      if (Render(song, way, scale, hash, duration)) {
        std::printf("%s %s %s %016llx %lld\n", song.Name.c_str(), song.Plain ? "plain" : "full", way.Name,
                    static_cast<unsigned long long>(hash), static_cast<long long>(duration));
      } else {
        std::printf("%s %s %s refused\n", song.Name.c_str(), song.Plain ? "plain" : "full", way.Name);
      }
    }
  }
  return 0;
}
