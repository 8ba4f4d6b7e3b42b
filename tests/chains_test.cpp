// Audio process chains: the chunk loader, the item list, the declick decay
// and the mix into the main buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/stream.h"
#include "chains/audio_process_chain.h"
#include "engine/engine.h"
#include "formats/module_io.h"
#include "mixer/cubic_spline.h"
#include "mixer/mix_driver.h"
#include "song/channel.h"
#include "song/module.h"
#include "xm_builder.h"

namespace nuvrel {
namespace {

using Bytes = std::vector<uint8_t>;

// Lays a chunk out as its id, four length bytes with the lowest first, then the body. The `length`
// argument replaces the true size for the failure cases: -1 becomes four 0xFF bytes, and 50 over a
// one-byte body claims data that is not there.
Bytes Chunk(const std::string& id, const Bytes& body, std::optional<int32_t> length = std::nullopt) {
  Bytes bytes(id.begin(), id.end());
  const auto n = static_cast<uint32_t>(length.value_or(static_cast<int32_t>(body.size())));
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(n >> (8 * k)));
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// An "ITEM" body: type, data length, data.
Bytes Item(const std::string& type, const Bytes& data) { return Chunk(type, data); }

// Goes through a string because ReadAll delivers text; bytes of value zero survive, since the copy
// runs over the string's full size.
Bytes Content(Stream& stream) {
  std::string text;
  stream.ReadAll(text);
  return Bytes(text.begin(), text.end());
}

// Follows the Next links only, so a broken Previous link goes unnoticed here; Order compares both
// directions.
int ItemCount(const AudioProcessChain& chain) {
  int n = 0;
  for (const AudioProcessChainItem* item = chain.First; item != nullptr; item = item->Next) ++n;
  return n;
}

// There is no bounds check: callers first assert the item count, so the index must be below it.
// The reference cast throws std::bad_cast when the item is of another type.
AudioProcessChainItemUnknown& UnknownAt(const AudioProcessChain& chain, int index) {
  AudioProcessChainItem* item = chain.First;
  for (int i = 0; i < index; ++i) item = item->Next;
  return dynamic_cast<AudioProcessChainItemUnknown&>(*item);
}

// One row of the loader table. `result` is the expected return value, and `check` runs after
// failed loads too, because what a failure leaves in the chain is part of the expected behaviour.
struct LoadCase {
  const char* name;
  Bytes bytes;
  bool result;
  std::function<void(AudioProcessChain&, Stream&)> check;
};

TEST(ChainLoader, ChunksAndWhatStaysAfterAFailure) {
  // Ten bytes: four of id, four of length and two of body. The stream positions expected below
  // count on that size.
  const Bytes data = Chunk("DATA", {1, 7});
  const Bytes name = Chunk("NAME", {'b', 'u', 's'});
  const LoadCase
      cases
          [] =
              {
                  {"DATA and NAME", Join({data, name}), true,
                   [](AudioProcessChain& c, Stream&) {
                     EXPECT_TRUE(c.Enabled);
                     // The second body byte of DATA arrives here unchanged, while the first one
                     // only decides Enabled.
                     EXPECT_EQ(c.DataByte2, 7);
                     EXPECT_EQ(c.Name, "bus");
                   }},
                  {"an unknown chunk stops the load after it", Join({data, Chunk("junk", {1, 2}), name}), true,
                   [](AudioProcessChain& c, Stream& s) {
                     EXPECT_TRUE(c.Enabled);
                     EXPECT_EQ(c.Name, "");
                     // Ten bytes of DATA and ten of junk: the unknown chunk is consumed with its
                     // body, and the NAME chunk behind it stays unread although the load reports
                     // success.
                     EXPECT_EQ(s.GetPosition(), 10 + 10);
                   }},
                  {"an id up to its zero byte is no known id", Join({Chunk(std::string("DAT\0", 4), {1, 1}), name}),
                   true,
                   [](AudioProcessChain& c, Stream&) {
                     // The explicit length of 4 keeps the zero byte in the id, so the header stays
                     // eight bytes long. Had the id been taken for DATA, the first body byte of 1
                     // would have set Enabled.
                     EXPECT_FALSE(c.Enabled);
                     EXPECT_EQ(c.Name, "");
                   }},
                  {"a dropped item type adds no item", Chunk("ITEM", Item("REVE", {1, 2, 3})), true,
                   [](AudioProcessChain& c, Stream&) { EXPECT_EQ(ItemCount(c), 0); }},
                  {"every dropped type",
                   Join({Chunk("ITEM", Item("DELA", {})), Chunk("ITEM", Item("CHOR", {})),
                         Chunk("ITEM", Item("FILT", {})), Chunk("ITEM", Item("FLAN", {1}))}),
                   true, [](AudioProcessChain& c, Stream&) { EXPECT_EQ(ItemCount(c), 0); }},
                  {"an unknown item type is kept with its data",
                   Chunk("ITEM", Join({Item("ABCD", {4, 5, 6}), Bytes{9, 9}})), true,
                   [](AudioProcessChain& c, Stream&) {
                     // The ITEM body is 13 bytes: an eight-byte item header, three data bytes and
                     // two spare nines. The item's own length of 3 sets where its data ends, so
                     // the nines do not show up in it.
                     ASSERT_EQ(ItemCount(c), 1);
                     AudioProcessChainItemUnknown& item = UnknownAt(c, 0);
                     EXPECT_EQ(item.Signature, (ChunkSignature{'A', 'B', 'C', 'D'}));
                     EXPECT_EQ(item.Chain, &c);
                     EXPECT_EQ(Content(*item.Data), (Bytes{4, 5, 6}));
                     Stream out;
                     // Text already in the target shows that saving an item replaces what is read
                     // back: only the three data bytes come out, without "old" before them and
                     // without the signature or a length.
                     out.WriteText("old");
                     EXPECT_TRUE(item.SaveToStream(out));
                     EXPECT_EQ(Content(out), (Bytes{4, 5, 6}));
                   }},
                  {"items in file order", Join({Chunk("ITEM", Item("one.", {1})), Chunk("ITEM", Item("two.", {2}))}),
                   true,
                   [](AudioProcessChain& c, Stream&) {
                     ASSERT_EQ(ItemCount(c), 2);
                     EXPECT_EQ(UnknownAt(c, 1).Signature[0], 't');
                     // Last has to move along with every appended item, or the next append would
                     // go to the wrong place.
                     EXPECT_EQ(c.Last, &UnknownAt(c, 1));
                   }},
                  {"a length past the end fails and keeps the items before",
                   Join({Chunk("ITEM", Item("keep", {})), Chunk("NAME", {'x'}, 50)}), false,
                   [](AudioProcessChain& c, Stream&) {
                     // The item read before the bad chunk survives. NAME claims 50 bytes with one
                     // present, and that one byte is not taken over as a partial name.
                     EXPECT_EQ(ItemCount(c), 1);
                     EXPECT_EQ(c.Name, "");
                   }},
                  {"a negative length fails", Chunk("NAME", {'x'}, -1), false,
                   [](AudioProcessChain& c, Stream&) { EXPECT_EQ(c.Name, ""); }},
                  {"an item length past its body fails", Chunk("ITEM", {'A', 'B', 'C', 'D', 5, 0, 0, 0, 1, 2}), false,
                   [](AudioProcessChain& c, Stream&) { EXPECT_EQ(ItemCount(c), 0); }},
                  {"a short item header fails", Chunk("ITEM", {'A', 'B', 'C', 'D', 1}), false,
                   [](AudioProcessChain& c, Stream&) { EXPECT_EQ(ItemCount(c), 0); }},
                  {"an empty last chunk is not read", Join({data, Chunk("NAME", {})}), true,
                   [](AudioProcessChain& c, Stream& s) {
                     EXPECT_EQ(c.Name, "");
                     // The last eight bytes are a bare NAME header. The load ends in front of it,
                     // at 10 rather than 18, and still succeeds.
                     EXPECT_EQ(s.GetPosition(), 10);
                   }},
                  {"a one-byte DATA sets Enabled and fails", Chunk("DATA", {1}), false,
                   [](AudioProcessChain& c, Stream&) {
                     // The flag is applied before the second byte is found missing, so a failed
                     // load can still leave the chain enabled. DataByte2 keeps the 255 it had.
                     EXPECT_TRUE(c.Enabled);
                     EXPECT_EQ(c.DataByte2, 255);
                   }},
                  {"an empty stream", {}, true, [](AudioProcessChain&, Stream&) {}},
              };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new chain for every row, so that nothing left by one load, least of all a failed one,
    // reaches the next check.
    AudioProcessChain chain(nullptr, 16, 2);
    Stream stream;
    stream.Write(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    // Rewinds after the write: the load starts at the stream's position, and the checks count
    // theirs from zero.
    stream.SetPosition(0);
    // EXPECT rather than ASSERT, so the check and the remaining rows still run after a wrong
    // result.
    EXPECT_EQ(chain.LoadFromStream(stream), c.result);
    c.check(chain, stream);
  }
}

// Loading does not clear the chain first: the same one-item stream read twice gives two items. A
// caller who wants only the stream's contents has to call Clear before.
TEST(ChainLoader, LoadingAddsToWhatTheChainHolds) {
  AudioProcessChain chain(nullptr, 16, 2);
  Stream stream;
  const Bytes bytes = Chunk("ITEM", Item("ABCD", {1}));
  stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  for (int round = 1; round <= 2; ++round) {
    stream.SetPosition(0);
    EXPECT_TRUE(chain.LoadFromStream(stream));
    EXPECT_EQ(ItemCount(chain), round);
  }
  Stream out;
  // Saving a whole chain reports false and writes nothing, even with two items in it, unlike the
  // saving of a single unknown item.
  EXPECT_FALSE(chain.SaveToStream(out));
  EXPECT_EQ(out.Size, 0);
  chain.Clear();
  EXPECT_EQ(chain.First, nullptr);
  EXPECT_EQ(chain.Last, nullptr);
  EXPECT_EQ(chain.DataByte2, 255);
}

// An item that records the order in which items run and leaves a mark in the
// chain's buffer.
class MarkItem : public AudioProcessChainItem {
 public:
  // The log is borrowed, not owned, and shared between items, so one string shows the order across
  // the whole chain.
  MarkItem(AudioProcessChain* chain, std::string* log, char mark)
      : AudioProcessChainItem(chain), log_(log), mark_(mark) {}
  void Process() override {
    log_->push_back(mark_);
    // Shifting by a decimal digit makes the result depend on the order: from zero, a then b gives
    // 12, while b then a would give 21.
    Chain->Buffer[0] = Chain->Buffer[0] * 10 + (mark_ - 'a' + 1);
  }
  // Upper case separates a reset from a run in the same log: 'a' is logged as 'A'.
  void Reset() override { log_->push_back(static_cast<char>(mark_ - 'a' + 'A')); }

 private:
  std::string* log_;
  char mark_;
};

// Reads the list once along Next and once along Previous, and expects the same text from both.
// Each operation has to repair both links of its neighbours, and a one-way walk would miss half of
// that. Works only on chains of unknown items, as the casts throw on others.
std::string Order(const AudioProcessChain& chain) {
  std::string forward;
  for (const AudioProcessChainItem* i = chain.First; i != nullptr; i = i->Next) {
    forward += static_cast<char>(dynamic_cast<const AudioProcessChainItemUnknown&>(*i).Signature[0]);
  }
  std::string backward;
  for (const AudioProcessChainItem* i = chain.Last; i != nullptr; i = i->Previous) {
    // Inserting at the front undoes the reversed walk: visiting c, b, a builds "abc".
    backward.insert(backward.begin(),
                    static_cast<char>(dynamic_cast<const AudioProcessChainItemUnknown&>(*i).Signature[0]));
  }
  EXPECT_EQ(forward, backward) << "the links disagree";
  return forward;
}

// The item knows its chain but is not linked into it yet; ownership passes to the list when the
// caller moves it in.
std::unique_ptr<AudioProcessChainItemUnknown> Named(AudioProcessChain& chain, char name) {
  auto item = std::make_unique<AudioProcessChainItemUnknown>(&chain);
  item->Signature[0] = static_cast<uint8_t>(name);
  return item;
}

TEST(ChainList, OperationsAtBothEnds) {
  AudioProcessChain chain(nullptr, 4, 1);
  auto b = Named(chain, 'b');
  // The raw pointer is taken before the move empties `b`; it stays good for as long as the list
  // holds the item.
  AudioProcessChainItem* bp = b.get();
  chain.InsertAfter(std::move(b), nullptr);  // into an empty list: the only item
  EXPECT_EQ(chain.First, bp);
  EXPECT_EQ(chain.Last, bp);
  chain.InsertFirst(Named(chain, 'a'));
  chain.AddItem(Named(chain, 'd'));
  AudioProcessChainItem* dp = chain.Last;
  chain.InsertBefore(Named(chain, 'c'), dp);
  EXPECT_EQ(Order(chain), "abcd");
  chain.InsertAfter(Named(chain, 'e'), dp);            // after the last: the new last
  chain.InsertBefore(Named(chain, '0'), chain.First);  // before the first: the new first
  EXPECT_EQ(Order(chain), "0abcde");

  // Removing from either end and from the middle.
  AudioProcessChainItem* first = chain.First;
  // Noted before the removal, to compare against the list's new first item afterwards.
  AudioProcessChainItem* second = first->Next;
  // RemoveItem hands ownership back. Keeping the result alive is what allows the removed item's
  // links to be read below.
  std::unique_ptr<AudioProcessChainItem> removed = chain.RemoveItem(first);
  EXPECT_EQ(chain.First, second);
  EXPECT_EQ(second->Previous, nullptr);
  EXPECT_EQ(removed->Next, second);  // its own links stay as they were
  std::unique_ptr<AudioProcessChainItem> last = chain.RemoveItem(chain.Last);
  EXPECT_EQ(chain.Last, dp);
  EXPECT_EQ(dp->Next, nullptr);
  // The returned owner is dropped at once, which destroys the item, so `bp` must not be used after
  // this line. Of "0abcde" the ends 0 and e are gone already, and without b "acd" remains.
  chain.RemoveItem(bp);
  EXPECT_EQ(Order(chain), "acd");

  // Removing the only item has to clear both ends, as it is first and last at once.
  AudioProcessChain single(nullptr, 4, 1);
  single.AddItem(Named(single, 'x'));
  single.RemoveItem(single.First);
  EXPECT_EQ(single.First, nullptr);
  EXPECT_EQ(single.Last, nullptr);
}

TEST(ChainMix, ItemsRunInOrderAndTheBufferIsAddedIntoTheMix) {
  AudioProcessChain chain(nullptr, 8, 2);
  std::string log;
  chain.AddItem(std::make_unique<MarkItem>(&chain, &log, 'b'));
  chain.InsertFirst(std::make_unique<MarkItem>(&chain, &log, 'a'));
  chain.ClearBuffer(8);
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(chain.Buffer[i], 0);
  // Index 3 is the right value of frame 1, which lands on mix[7] once the run starts at frame 2.
  chain.Buffer[3] = INT32_MAX;
  // Filled with ones rather than zeroes, so that adding into the mix can be told from overwriting
  // it.
  std::vector<int32_t> mix(20, 1);
  chain.MixInto(mix.data(), 2, 2, 3);  // 3 frames from frame 2 on
  EXPECT_EQ(log, "ab");
  EXPECT_EQ(mix[4], 1 + 12);     // buffer[0] = (0 x 10 + 1) x 10 + 2
  EXPECT_EQ(mix[7], INT32_MIN);  // a wrapping addition
  // The last value of the run: frames 2 to 4 cover mix[4] to mix[9], and the buffer holds zero
  // here.
  EXPECT_EQ(mix[9], 1);
  EXPECT_EQ(mix[10], 1);  // past the run
  EXPECT_EQ(mix[3], 1);   // before it

  chain.DeclickLeft = 5;
  // Reset reaches the items in list order and drops the pending residue as well, so an old click
  // cannot decay into new playback.
  chain.Reset();
  EXPECT_EQ(log, "abAB");
  EXPECT_EQ(chain.DeclickLeft, 0);
}

// The decay the engine's declick applies: the magnitude drops by
// ceil(|r| / 256) per frame.
int32_t Decayed(int32_t r) {
  // Adding 255 rounds the division up, so any nonzero residue loses at least 1 and reaches zero
  // without overshooting: 300 gives 555 / 256 = 2, and 1 gives 256 / 256 = 1. Zero stays zero.
  const int32_t step = (std::abs(r) + 255) / 256;
  return r > 0 ? r - step : r + step;
}

TEST(ChainMix, DeclickDecaysToZero) {
  for (int32_t outputChannels : {1, 2}) {
    SCOPED_TRACE(outputChannels);
    // Ample for the decay to end: 300 falls to 256 in 22 steps of 2, then to zero in 256 steps of
    // 1, which makes 278 frames.
    constexpr int32_t kFrames = 1200;
    AudioProcessChain chain(nullptr, kFrames, outputChannels);
    chain.ClearBuffer(kFrames);
    chain.DeclickLeft = 300;
    chain.DeclickRight = -300;
    std::vector<int32_t> mix(static_cast<std::size_t>(kFrames * outputChannels), 0);
    chain.MixInto(mix.data(), outputChannels, 0, kFrames);
    // The decay comes before the output, so the first frame already holds 298 and not the full
    // 300.
    EXPECT_EQ(mix[0], 298);
    EXPECT_EQ(mix[static_cast<std::size_t>(outputChannels)], 296);
    int32_t left = 300;
    int32_t right = -300;
    for (int32_t f = 0; f < kFrames; ++f) {
      left = Decayed(left);
      ASSERT_EQ(mix[static_cast<std::size_t>(f * outputChannels)], left) << "frame " << f;
      if (outputChannels == 2) {
        right = Decayed(right);
        ASSERT_EQ(mix[static_cast<std::size_t>(f * 2 + 1)], right) << "frame " << f;
      }
    }
    EXPECT_EQ(left, 0);
    EXPECT_EQ(chain.DeclickLeft, 0);
    EXPECT_EQ(chain.DeclickRight, outputChannels == 2 ? 0 : -300);  // mono output uses the left residue only
  }
}

// Both calls ask for 100 frames of a chain that has room for 4, and both have to stop at its eight
// values. mix[6] is the left value of frame 3, the last that fits; mix[8] belongs to frame 4 and
// stays untouched.
TEST(ChainMix, RunsLongerThanTheBufferStayInsideIt) {
  AudioProcessChain chain(nullptr, 4, 2);
  chain.DeclickLeft = 1000;
  chain.ClearBuffer(100);
  std::vector<int32_t> mix(200, 0);
  chain.MixInto(mix.data(), 2, 0, 100);
  EXPECT_NE(mix[6], 0);
  EXPECT_EQ(mix[8], 0);
}

// --- chains in a song render ----------------------------------------------------

// Four channels of notes that start, stop at their sample's end, are cut,
// released and restarted, so that channels hand residues to the declick.
std::vector<uint8_t> BusySong() {
  xmbuild::Module m;
  m.Channels = 4;
  m.Speed = 3;
  m.Orders = {0};
  xmbuild::Pattern p(32);
  for (int r = 0; r < 32; ++r) {
    // Notes run from 37 to 60 and the two instruments alternate by row. The release and the cut
    // below go to the next two channels, so they never replace this row's own note.
    p.Set(r, r % 4, 4,
          xmbuild::Cell{static_cast<uint8_t>(37 + (r * 5) % 24), static_cast<uint8_t>(1 + r % 2), 0, 0, 0});
    if (r % 3 == 0) p.Set(r, (r + 1) % 4, 4, xmbuild::Cell{97});
    // Parameter C1 cuts at tick 1, which is reached because a row lasts three ticks.
    if (r % 5 == 0) p.Set(r, (r + 2) % 4, 4, xmbuild::Cell{0, 0, 0, 0x0E, 0xC1});  // note cut
  }
  m.Patterns = {p};
  xmbuild::Sample once;
  // Values stay within -100 to 99, which fits eight bits; the sixteen-bit sample below stays
  // within -20000 to 19999.
  for (int i = 0; i < 900; ++i) once.Values.push_back((i * 37) % 200 - 100);
  xmbuild::Sample looped;
  looped.SixteenBit = true;
  for (int i = 0; i < 400; ++i) looped.Values.push_back((i * 911) % 40000 - 20000);
  looped.LoopKind = xmbuild::Loop::PingPong;
  looped.LoopStart = 100;
  looped.LoopLength = 250;
  // One instrument per sample, in this order: instrument 1 plays to its end and stops, instrument
  // 2 keeps looping until its envelope, a release or a cut silences it.
  for (const xmbuild::Sample& sample : {once, looped}) {
    xmbuild::Instrument inst;
    inst.Samples = {sample};
    inst.VolumeEnvelope.Points = {{0, 64}, {20, 10}, {40, 0}};
    inst.VolumeEnvelope.Type = xmbuild::Envelope::kOn;
    inst.FadeOut = 2000;
    m.Instruments.push_back(inst);
  }
  return xmbuild::Build(m);
}

std::unique_ptr<Engine> PlayingEngine(const std::vector<uint8_t>& song, bool stereo = true) {
  EngineSettings settings;
  settings.Stereo = stereo;
  auto engine = Engine::Create(settings);
  // EXPECT because ASSERT cannot be used in a function that returns a value; a failed load is
  // reported and the test goes on.
  EXPECT_TRUE(LoadFromMemory(*engine->Module, song.data(), static_cast<int32_t>(song.size())));
  engine->ResamplingMethod = ResamplingMethod::CubicSpline;
  engine->Play();
  return engine;
}

using Pcm = std::vector<uint8_t>;

// Buffers follow one another in the same playback, so every call moves the engine on. Renders that
// are to be compared each need an engine of their own.
Pcm Render(Engine& engine, int buffers) {
  const std::size_t bytes = static_cast<std::size_t>(engine.MixBufferFrames * engine.OutputChannels * 2);
  Pcm pcm(bytes * static_cast<std::size_t>(buffers));
  for (int b = 0; b < buffers; ++b) engine.RenderBuffer(pcm.data() + bytes * static_cast<std::size_t>(b));
  return pcm;
}

// The render loop as it would be without any process-chain pass: channels
// straight into the mix buffer, then the engine's declick.
Pcm RenderWithoutChainHooks(Engine& engine, int buffers) {
  const std::size_t bytes = static_cast<std::size_t>(engine.MixBufferFrames * engine.OutputChannels * 2);
  Pcm pcm(bytes * static_cast<std::size_t>(buffers));
  Module& module = *engine.Module;
  for (int b = 0; b < buffers; ++b) {
    engine.MixPointer = engine.MixBuffer.get();
    // Channels add into the buffer, so whatever the previous round left has to go first.
    std::fill(engine.MixBuffer.get(), engine.MixBuffer.get() + engine.MixBufferFrames * engine.OutputChannels, 0);
    int32_t done = 0;
    while (done < engine.MixBufferFrames) {
      // A new tick starts only when the old one is used up, so a tick may span two buffers. With
      // 882 frames left and a 1000-frame buffer, the loop mixes 882 frames, advances the song and
      // mixes the other 118.
      if (engine.SamplesLeftInTick == 0) engine.NextTick();
      const int32_t n = std::min(engine.SamplesLeftInTick, engine.MixBufferFrames - done);
      engine.SamplesLeftInTick -= n;
      MixTarget target;
      target.MixPointer = engine.MixPointer;
      target.OutputChannels = engine.OutputChannels;
      target.ResamplingMethod = engine.ResamplingMethod;
      target.CubicSplineTable = &engine.CubicSpline->Table[0][0];
      // The song's own channels are mixed without a test, the virtual and background ones only
      // while active.
      for (int32_t i = 0; i < module.ChannelCount; ++i) MixChannel(target, *module.Channels[i], done, n);
      for (auto& channel : module.VirtualChannels) {
        if (channel->Active) MixChannel(target, *channel, done, n);
      }
      for (auto& channel : module.BackgroundChannels) {
        if (channel->Active) MixChannel(target, *channel, done, n);
      }
      // Runs after the channels of the same stretch, so that residues they have just handed over
      // begin to decay within it.
      engine.ApplyDeclick(done, n);
      done += n;
    }
    engine.ConvertMix(pcm.data() + bytes * static_cast<std::size_t>(b));
  }
  return pcm;
}

bool Silent(const Pcm& pcm) {
  return std::all_of(pcm.begin(), pcm.end(), [](uint8_t b) { return b == 0; });
}

TEST(ChainRender, WithEverySlotEmptyTheOutputIsThatOfMixingWithoutHooks) {
  const std::vector<uint8_t> song = BusySong();
  for (bool stereo : {true, false}) {
    SCOPED_TRACE(stereo ? "stereo" : "mono");
    auto hooked = PlayingEngine(song, stereo);
    auto plain = PlayingEngine(song, stereo);
    const Pcm expected = RenderWithoutChainHooks(*plain, 6);
    // Without this, two silent renders would count as equal and the comparison would prove
    // nothing.
    ASSERT_FALSE(Silent(expected));
    EXPECT_EQ(Render(*hooked, 6), expected);
  }
}

// One channel routed to a chain in slot 1 of an engine playing the song.
AudioProcessChain& RouteChannel(Engine& engine, int32_t channel) {
  Module& module = *engine.Module;
  // The buffer matches the engine's in frames and channels, so a full mix buffer fits. The module
  // owns the chain, and the returned reference lasts only as long as the engine. The chain takes
  // no sound until the caller sets Enabled.
  module.ProcessChains[1] = std::make_unique<AudioProcessChain>(&module, engine.MixBufferFrames, engine.OutputChannels);
  module.Channels[channel]->ProcessChain = 1;
  return *module.ProcessChains[1];
}

// Zeroes the chain's buffer.
class MuteItem : public AudioProcessChainItem {
 public:
  using AudioProcessChainItem::AudioProcessChainItem;
  void Process() override {
    std::fill(Chain->Buffer.get(), Chain->Buffer.get() + Chain->BufferFrames * Chain->Channels, 0);
  }
};

TEST(ChainRender, ARoutedChannelSoundsThroughItsChain) {
  // Only channel 0 plays: routed through a chain without items it sounds as
  // it does unrouted, its residues decaying in the chain instead.
  std::vector<uint8_t> song = BusySong();
  Module probe(nullptr);
  ASSERT_TRUE(LoadFromMemory(probe, song.data(), static_cast<int32_t>(song.size())));
  // A single sounding channel is needed for an exact match, because rounding up makes split
  // residues decay faster than their sum: 600 in one declick drops to 597, while 300 in each of
  // two gives 298 + 298 = 596.
  for (int32_t c = 1; c < 4; ++c) {
    for (int32_t r = 0; r < 32; ++r) probe.Patterns[0]->SetNote(r, c, PatternNote{});
  }
  Stream saved;
  ASSERT_TRUE(SaveToStream(probe, saved));
  // The edited song replaces the original bytes, so all the engines below load the same
  // one-channel version.
  song.assign(saved.Data.get(), saved.Data.get() + saved.Size);

  auto reference = PlayingEngine(song);
  const Pcm expected = Render(*reference, 6);
  ASSERT_FALSE(Silent(expected));

  auto routed = PlayingEngine(song);
  AudioProcessChain& chain = RouteChannel(*routed, 0);
  chain.Enabled = true;
  EXPECT_EQ(Render(*routed, 6), expected);
  // The residues went to the chain, so the module's own declick was left with nothing.
  EXPECT_EQ(routed->Module->DeclickLeft, 0);

  // A disabled chain takes no channel; its (empty) buffer is still added.
  auto disabled = PlayingEngine(song);
  AudioProcessChain& off = RouteChannel(*disabled, 0);
  // The mute would silence the channel if its sound went through this chain, so unchanged output
  // shows that it bypasses it.
  off.AddItem(std::make_unique<MuteItem>(&off));
  EXPECT_EQ(Render(*disabled, 6), expected);

  auto muted = PlayingEngine(song);
  AudioProcessChain& mute = RouteChannel(*muted, 0);
  mute.Enabled = true;
  mute.AddItem(std::make_unique<MuteItem>(&mute));
  // Complete silence covers the residues too: any that the channel leaves must not get past the
  // muting item into the mix.
  EXPECT_TRUE(Silent(Render(*muted, 6)));
}

}  // namespace
}  // namespace nuvrel
