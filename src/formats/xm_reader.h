// The reading steps of a module load. The Extended Module steps run in the
// order the file's layout version asks for (see module_loader.cpp); each
// works on the shared ModuleImage and the module being filled. A step that
// fails leaves the module half filled: the load clears it.
#pragma once

#include <cstdint>

#include "formats/module_image.h"

namespace nuvrel {

class Module;
class Sample;
class Stream;

inline constexpr uint32_t kXMHeaderBytes = 336;
inline constexpr uint32_t kXMInstrumentHeaderBytes = 29;
inline constexpr uint32_t kXMInstrumentExtensionBytes = 214;
inline constexpr uint32_t kXMSampleHeaderBytes = 40;
inline constexpr uint16_t kXMLastOldLayoutVersion = 0x0103;     // and below: instruments before patterns
inline constexpr uint16_t kXMLastShortPatternVersion = 0x0102;  // and below: 8-byte pattern headers
inline constexpr uint8_t kXMADPCMMark = 0xAD;

// Whether the 336 header bytes are an Extended Module header the reader takes.
bool IsXMHeader(const uint8_t* header);
// Takes the header into the module and the image and moves the position to
// where the patterns (or, in the old layout, the instruments) begin.
void ReadXMHeader(Module& module, ModuleImage& image, const uint8_t* header);

// False when a pattern header comes up short or memory for a cell cannot be
// had.
bool ReadPatterns(Module& module, ModuleImage& image);
// False when an instrument header, its extension or a sample header comes up
// short, or sample memory cannot be had.
bool ReadInstruments(Module& module, ModuleImage& image);
// Decodes the data of the instrument's first count samples from the
// position. False only when sample memory cannot be had.
bool ReadSampleData(Module& module, ModuleImage& image, int32_t instrument, uint32_t count);
// Old layout: the data of every instrument's samples, after the patterns.
// False for an instrument count of 0 (a refusal that keeps the header and
// the patterns in the module).
bool ReadDeferredSampleData(Module& module, ModuleImage& image);

// Sample decoders: allocate the sample's block and fill it from the image.
// count is the block's byte length (ADPCM: its value count), which lays out
// the two halves of a stereo block; the delta decoders keep its first
// `frames` frames (at most what count holds), and values the image does not
// hold stay 0. They leave Length alone; false when the block cannot be
// allocated.
bool DecodeDelta8(ModuleImage& image, uint32_t count, uint32_t frames, Sample& sample);
bool DecodeDelta16(ModuleImage& image, uint32_t count, uint32_t frames, Sample& sample);
bool DecodeADPCM(ModuleImage& image, uint32_t count, Sample& sample);

// Whether the loop points lie inside the sample (start and length not
// negative, the end at most the sample's length); the loop flags aside.
bool LoopPointsInside(const Sample& sample);
// Once a sample's length and loop count frames: a loop that is switched off
// or holds no frame is off in every field (no loop, no ping-pong), and loop
// points outside the sample become 0, so the mixer never meets a loop that
// the flags do not mean and a save stores what a reload keeps.
void SettleLoop(Sample& sample);

// Readers built elsewhere.
// The extension chunks after the module data (extension_chunks.cpp).
bool ReadExtensionChunks(Module& module, ModuleImage& image);
// The body of a "MIDI" chunk of the given length at the position, in the
// builds that read it (extension_chunks.cpp); false when a read comes up
// short.
bool ReadMIDIConfigChunk(Module& module, ModuleImage& image, uint32_t length);
// Copies up to count bytes from the image into the stream; the count copied.
uint32_t CopyToStream(ModuleImage& image, Stream& stream, uint32_t count);
// Everything that is not an Extended Module (mod_reader.cpp); starts at
// position 0 of a freshly cleared module. False when the image is refused.
bool LoadMOD(Module& module, ModuleImage& image);

}  // namespace nuvrel
