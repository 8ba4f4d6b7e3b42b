/*
 * Keeps a doubly linked list of effect items beside one block of interleaved 32-bit samples, and
 * fills that list from tagged chunks. MixInto is the audio path: it adds the fading click residues
 * to the buffer, runs the items in list order and sums the buffer into the caller's mix.
 * LoadFromStream builds the list through AddItem and stores each item it keeps as raw bytes. The
 * list owns its items through plain pointers, so an item ends either in Clear or with whoever
 * takes it from RemoveItem.
 */
#include "chains/audio_process_chain.h"

#include <cstring>
#include <string_view>

#include "base/memory.h"
#include "base/stream.h"
#include "base/utility.h"

namespace nuvrel {

namespace {

// Four signature bytes and a four-byte length; the length counts the body alone.
constexpr int32_t kChunkHeaderBytes = 8;

// Exactly four bytes are compared, so text must hold at least four characters.
bool IsSignature(const ChunkSignature& id, std::string_view text) {
  return std::memcmp(id.data(), text.data(), 4) == 0;
}

// Item types this library has no classes for: their chunks are dropped.
bool IsDroppedItemType(const ChunkSignature& type) {
  for (std::string_view dropped : {"DELA", "CHOR", "FILT", "FLAN", "REVE"}) {
    if (IsSignature(type, dropped)) return true;
  }
  return false;
}

bool ReadSignature(Stream& stream, ChunkSignature& id) { return stream.Read(id.data(), 4) == 4; }

bool ReadLength(Stream& stream, int32_t& length) {
  uint8_t bytes[4];
  if (stream.Read(bytes, 4) != 4) return false;
  // The length is stored low byte first: 0A 01 00 00 gives 10 + 256 = 266. Each byte is widened to
  // unsigned before its shift, so the top byte never shifts into a sign bit. A set top bit yields
  // a negative length, which CopyBody refuses.
  length = static_cast<int32_t>(uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) |
                                (uint32_t{bytes[3]} << 24));
  return true;
}

// The next length bytes of the source in a new stream; false when fewer are
// there (a negative length included).
bool CopyBody(Stream& source, int32_t length, Stream& body) {
  const int32_t copied = body.CopyFrom(source, length);
  if (length < 0 || copied < length) return false;
  // Callers parse the body from its first byte, whatever position the copy left.
  body.SetPosition(0);
  return true;
}

// One decay step of a residue: its magnitude drops by ceil(|r| / 256).
int32_t DecayResidue(int32_t r) {
  // Adding 255 to positive values only makes the shift round away from zero on both sides: 1000
  // drops by 1255 >> 8 = 4 to 996, and -1000 rises by 4 to -996. A residue of 1 or -1 therefore
  // reaches exactly 0 instead of lingering. The 64-bit copy keeps the addition from overflowing
  // near the top of the 32-bit range.
  const int64_t w = r;
  return static_cast<int32_t>(w - ((w + (w > 0 ? 255 : 0)) >> 8));
}

}  // namespace

// --- items -------------------------------------------------------------------

AudioProcessChainItemUnknown::AudioProcessChainItemUnknown(AudioProcessChain* chain)
    : AudioProcessChainItem(chain), Data(std::make_unique<Stream>()) {}

AudioProcessChainItemUnknown::~AudioProcessChainItemUnknown() = default;

bool AudioProcessChainItemUnknown::LoadFromStream(Stream& stream) {
  Data->Assign(stream);
  return true;
}

bool AudioProcessChainItemUnknown::SaveToStream(Stream& stream) {
  stream.Assign(*Data);
  return true;
}

// --- the chain -----------------------------------------------------------------

AudioProcessChain::AudioProcessChain(Module* owner, int32_t bufferFrames, int32_t channels)
    : Owner(owner), BufferFrames(bufferFrames), Channels(channels), BufferBytes(bufferFrames * channels * 4) {
  // With a size of zero or less Buffer stays null, which FramesFor turns into zero frames for
  // every user of the buffer.
  if (BufferBytes > 0) Buffer = AllocateBlockOf<int32_t>(static_cast<std::size_t>(BufferBytes) / 4);
  Clear();
}

AudioProcessChain::~AudioProcessChain() { Clear(); }

void AudioProcessChain::Clear() {
  AudioProcessChainItem* item = First;
  while (item != nullptr) {
    // The link is read before the delete, because it lives inside the item.
    AudioProcessChainItem* next = item->Next;
    delete item;
    item = next;
  }
  First = nullptr;
  Last = nullptr;
  Enabled = false;
  DataByte2 = 255;
  Name.clear();
  // The list is already empty here, so this only zeroes the residues and touches no deleted item.
  Reset();
}

void AudioProcessChain::Reset() {
  for (AudioProcessChainItem* item = First; item != nullptr; item = item->Next) item->Reset();
  DeclickLeft = 0;
  DeclickRight = 0;
}

int32_t AudioProcessChain::FramesFor(int32_t count, int32_t width) const {
  if (Buffer == nullptr || count <= 0 || width <= 0) return 0;
  // Capacity depends on the width asked for: 32768 bytes are 8192 values, which is 4096 frames at
  // width 2 but 8192 at width 1. A count of 5000 at width 2 is thus cut to 4096.
  const int32_t held = BufferBytes / 4 / width;
  return count < held ? count : held;
}

void AudioProcessChain::ClearBuffer(int32_t count) {
  const int32_t frames = FramesFor(count, Channels);
  if (frames > 0)
    std::memset(Buffer.get(), 0, static_cast<std::size_t>(frames) * static_cast<std::size_t>(Channels) * 4);
}

void AudioProcessChain::ApplyDeclick(int32_t count, int32_t outputChannels) {
  if (outputChannels == 2) {
    int32_t left = DeclickLeft;
    int32_t right = DeclickRight;
    if (left == 0 && right == 0) return;
    const int32_t frames = FramesFor(count, 2);
    for (int32_t i = 0; i < frames; ++i) {
      // The residue decays before it is added, so even the first frame gets the reduced value.
      // What remains after the last frame is stored back, and the next call continues the same
      // fade.
      left = DecayResidue(left);
      right = DecayResidue(right);
      Buffer[2 * i] = WrapAdd(Buffer[2 * i], left);
      Buffer[2 * i + 1] = WrapAdd(Buffer[2 * i + 1], right);
    }
    DeclickLeft = left;
    DeclickRight = right;
  } else {
    int32_t left = DeclickLeft;
    if (left == 0) return;
    const int32_t frames = FramesFor(count, 1);
    for (int32_t i = 0; i < frames; ++i) {
      left = DecayResidue(left);
      Buffer[i] = WrapAdd(Buffer[i], left);
    }
    DeclickLeft = left;
  }
}

void AudioProcessChain::MixInto(int32_t* mixPointer, int32_t outputChannels, int32_t offset, int32_t count) {
  ApplyDeclick(count, outputChannels);
  // The items run even when there is no mix pointer or no frame to add, so the early return below
  // skips only the summing.
  for (AudioProcessChainItem* item = First; item != nullptr; item = item->Next) item->Process();
  const int32_t frames = FramesFor(count, Channels);
  if (mixPointer == nullptr || frames == 0) return;
  // The offset counts frames, not values: frame 100 of a stereo mix starts at value 200. The loop
  // below walks both buffers value by value, which lines up only while Channels equals
  // outputChannels.
  int32_t* destination = mixPointer + static_cast<std::ptrdiff_t>(offset) * outputChannels;
  const int32_t values = frames * Channels;
  for (int32_t i = 0; i < values; ++i) destination[i] = WrapAdd(destination[i], Buffer[i]);
}

// --- list operations -------------------------------------------------------------

bool AudioProcessChain::LinkIntoEmpty(AudioProcessChainItem* item) {
  // Every insertion tries this first, so the code after it can rely on First and Last being set.
  // The item must not be null.
  if (First != nullptr) return false;
  item->Previous = nullptr;
  item->Next = nullptr;
  First = item;
  Last = item;
  return true;
}

void AudioProcessChain::AddItem(std::unique_ptr<AudioProcessChainItem> owned) {
  AudioProcessChainItem* item = owned.release();
  if (LinkIntoEmpty(item)) return;
  item->Previous = Last;
  item->Next = nullptr;
  Last->Next = item;
  Last = item;
}

void AudioProcessChain::InsertFirst(std::unique_ptr<AudioProcessChainItem> owned) {
  AudioProcessChainItem* item = owned.release();
  if (LinkIntoEmpty(item)) return;
  item->Previous = nullptr;
  item->Next = First;
  First->Previous = item;
  First = item;
}

void AudioProcessChain::InsertAfter(std::unique_ptr<AudioProcessChainItem> owned, AudioProcessChainItem* ref) {
  AudioProcessChainItem* item = owned.release();
  // An empty list never looks at ref, so ref may be null in that case only.
  if (LinkIntoEmpty(item)) return;
  item->Previous = ref;
  item->Next = ref->Next;
  if (ref->Next != nullptr) {
    ref->Next->Previous = item;
  } else {
    Last = item;
  }
  ref->Next = item;
}

void AudioProcessChain::InsertBefore(std::unique_ptr<AudioProcessChainItem> owned, AudioProcessChainItem* ref) {
  AudioProcessChainItem* item = owned.release();
  if (LinkIntoEmpty(item)) return;
  item->Next = ref;
  item->Previous = ref->Previous;
  if (ref->Previous != nullptr) {
    ref->Previous->Next = item;
  } else {
    First = item;
  }
  ref->Previous = item;
}

std::unique_ptr<AudioProcessChainItem> AudioProcessChain::RemoveItem(AudioProcessChainItem* item) {
  if (item->Previous != nullptr) {
    item->Previous->Next = item->Next;
  } else if (First == item) {
    // An item without a predecessor moves First only if it is the head, so an item with null links
    // that is not in the list leaves both ends alone. Removing the sole element sets First and
    // Last to null.
    First = item->Next;
  }
  if (item->Next != nullptr) {
    item->Next->Previous = item->Previous;
  } else if (Last == item) {
    Last = item->Previous;
  }
  // Ownership passes to the caller; dropping the result destroys the item.
  return std::unique_ptr<AudioProcessChainItem>(item);
}

// --- the chunk format ---------------------------------------------------------------

bool AudioProcessChain::LoadFromStream(Stream& stream) {
  for (;;) {
    // A header must be followed by at least one more byte. At position 92 of 100 the sum equals
    // the size, so an empty chunk at the very end is not read and loading ends as a success. The
    // 64-bit sum cannot overflow.
    if (int64_t{stream.GetPosition()} + kChunkHeaderBytes >= stream.GetSize()) return true;
    const int32_t start = stream.GetPosition();
    ChunkSignature id;
    int32_t length = 0;
    if (!ReadSignature(stream, id) || !ReadLength(stream, length)) return false;
    Stream body;
    if (!CopyBody(stream, length, body)) return false;

    if (IsSignature(id, "DATA")) {
      uint8_t enabled = 0;
      if (body.Read(&enabled, 1) != 1) return false;
      Enabled = enabled != 0;
      // Enabled is already set when this second read fails; a false result does not undo what was
      // loaded before it.
      if (body.Read(&DataByte2, 1) != 1) return false;
    } else if (IsSignature(id, "NAME")) {
      body.ReadAll(Name);
    } else if (IsSignature(id, "ITEM")) {
      ChunkSignature type;
      int32_t itemLength = 0;
      // An item has its own type and length inside the chunk body. Body bytes beyond that inner
      // length are ignored.
      if (!ReadSignature(body, type) || !ReadLength(body, itemLength)) return false;
      Stream itemData;
      if (!CopyBody(body, itemLength, itemData)) return false;
      if (!IsDroppedItemType(type)) {
        auto owned = std::make_unique<AudioProcessChainItemUnknown>(this);
        // The plain pointer stays valid after the move, because the chain then owns the item and
        // does not destroy it here.
        AudioProcessChainItemUnknown* item = owned.get();
        AddItem(std::move(owned));
        item->Signature = type;
        item->LoadFromStream(itemData);
      }
    } else {
      return true;  // an unknown chunk ends the chain; the stream stays after it
    }
    // The next chunk is found from the outer length, however much of the body was parsed: a chunk
    // at 100 with length 20 leads to 128.
    stream.SetPosition(WrapAdd(WrapAdd(start, kChunkHeaderBytes), length));
  }
}

bool AudioProcessChain::SaveToStream(Stream&) { return false; }

}  // namespace nuvrel
