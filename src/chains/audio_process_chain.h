// Audio process chains: effect buses of a module. Channels routed to a chain
// are mixed into the chain's own buffer; the chain runs its list of items
// over that buffer and adds the result into the main mix. The module holds
// 256 slots for chains; nothing in the library creates one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/memory.h"

namespace nuvrel {

class Module;
class Stream;
class AudioProcessChain;

using ChunkSignature = std::array<uint8_t, 4>;

// One effect of a chain. The base item does nothing; derived items override
// what they do.
class AudioProcessChainItem {
 public:
  explicit AudioProcessChainItem(AudioProcessChain* chain) : Chain(chain) {}
  virtual ~AudioProcessChainItem() = default;
  AudioProcessChainItem(const AudioProcessChainItem&) = delete;
  AudioProcessChainItem& operator=(const AudioProcessChainItem&) = delete;

  virtual void Reset() {}
  virtual void Process() {}
  virtual bool LoadFromStream(Stream&) { return false; }
  virtual bool SaveToStream(Stream&) { return false; }

  AudioProcessChain* Chain = nullptr;
  // Neighbours in the owning chain's list.
  AudioProcessChainItem* Previous = nullptr;
  AudioProcessChainItem* Next = nullptr;
};

// An item of a type this library does not know, kept with its raw data so it
// can be written back unchanged.
class AudioProcessChainItemUnknown : public AudioProcessChainItem {
 public:
  explicit AudioProcessChainItemUnknown(AudioProcessChain* chain);
  ~AudioProcessChainItemUnknown() override;

  // The data become the stream's whole content (and the other way round).
  bool LoadFromStream(Stream& stream) override;
  bool SaveToStream(Stream& stream) override;

  ChunkSignature Signature = {};
  std::unique_ptr<Stream> Data;
};

class AudioProcessChain {
 public:
  AudioProcessChain(const AudioProcessChain&) = delete;
  AudioProcessChain& operator=(const AudioProcessChain&) = delete;
  // The buffer must hold the longest mix run of the engine, and channels must
  // be the engine's output channel count.
  AudioProcessChain(Module* owner, int32_t bufferFrames, int32_t channels);
  virtual ~AudioProcessChain();

  // Loads the chain's chunks ("DATA", "NAME", "ITEM") from the stream's
  // position, adding to what the chain holds; false on a short read.
  virtual bool LoadFromStream(Stream& stream);
  // Chains cannot be written: false, nothing written.
  virtual bool SaveToStream(Stream& stream);

  // Destroys every item; disabled, unnamed, then Reset.
  void Clear();
  // Every item's Reset in list order; the residues to 0.
  void Reset();
  void ClearBuffer(int32_t count);
  // Adds the decaying residues into the first count frames of the buffer.
  void ApplyDeclick(int32_t count, int32_t outputChannels);
  // Declick, the items in list order, then the buffer added into the main mix
  // from frame offset on.
  void MixInto(int32_t* mixPointer, int32_t outputChannels, int32_t offset, int32_t count);

  // List operations. The chain owns every item in its list; an empty list
  // takes an inserted item as its only element. Ref must be in the list.
  void AddItem(std::unique_ptr<AudioProcessChainItem> item);
  void InsertFirst(std::unique_ptr<AudioProcessChainItem> item);
  void InsertAfter(std::unique_ptr<AudioProcessChainItem> item, AudioProcessChainItem* ref);
  void InsertBefore(std::unique_ptr<AudioProcessChainItem> item, AudioProcessChainItem* ref);
  // Unlinks the item (its own links stay as they were) and hands it back.
  std::unique_ptr<AudioProcessChainItem> RemoveItem(AudioProcessChainItem* item);

  Module* Owner = nullptr;
  Block<int32_t> Buffer;
  int32_t BufferFrames = 0;
  int32_t Channels = 0;
  int32_t BufferBytes = 0;
  uint8_t Enabled = 0;      // channels are routed here only while it is not 0 (the first "DATA" byte)
  uint8_t DataByte2 = 255;  // the second byte of the chain's "DATA" chunk; nothing reads it
  std::string Name;
  int32_t DeclickLeft = 0;
  int32_t DeclickRight = 0;
  AudioProcessChainItem* First = nullptr;
  AudioProcessChainItem* Last = nullptr;

 private:
  // Values of the buffer that a run of count frames of width values may use.
  int32_t FramesFor(int32_t count, int32_t width) const;
  // Links a released item into an empty list as its only element.
  bool LinkIntoEmpty(AudioProcessChainItem* item);
};

}  // namespace nuvrel
