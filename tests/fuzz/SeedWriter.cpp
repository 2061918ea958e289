// Writes the seed corpus of the plugMain fuzzer: the call sequences of careless and hostile hosts, one file
// each, in the input format of FuzzInput.h. The committed tests/fuzz/seeds are this program's output;
// scripts/fuzz.sh checks that they still are.
// Usage: fx_plugmain_fuzz_seeds DIRECTORY
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "ffgl/FFGLTypes.h"

namespace fx::fuzz {
namespace {

// Turns a table of scripted call sequences into files a fuzzer can replay. Each script drives a
// small recorder whose chained methods append one encoded record after another to a single byte
// buffer; no plugin code runs here. The instance byte, textures and framebuffers are written as
// symbolic codes, so a script can refer to things that will exist only at replay. The main
// function builds the sequences one at a time and writes each buffer unchanged to a file named
// after its table entry. Field order and widths must match what the input format expects, because
// a misplaced byte shifts the meaning of everything after it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr uint8_t kNone = kNoInstance;
// Gives a code relative to kLiveInstance, not a handle. There is no range check, and the cast
// keeps the low eight bits, so a large index would run into other codes.
constexpr uint8_t Live(uint8_t i) {
    return static_cast<uint8_t>(kLiveInstance + i);
}
constexpr uint8_t Destroyed(uint8_t i) {
    return static_cast<uint8_t>(kDestroyedInstance + i);
}
// Counts from one: NumberHandle(1) is kNumberInstance itself and NumberHandle(64) is
// kNumberInstance + 63. A value of 0 would give the code just below the range.
constexpr uint8_t NumberHandle(uint8_t value) {
    return static_cast<uint8_t>(kNumberInstance + value - 1);
}

// What a process record holds, with the ordinary values of a well-behaved host as defaults.
struct Frame {
    // The stated sizes and the real allocation are independent, which lets a seed describe a
    // texture that differs from the one bound. The defaults agree everywhere at 32 x 18, so a seed
    // sets only the fields in which it departs from that.
    uint32_t width = 32, height = 18;                  // stated picture size
    uint32_t hardwareWidth = 32, hardwareHeight = 18;  // stated allocation
    TextureName name = kTextureReal;
    uint32_t realWidth = 32, realHeight = 18;  // the allocation the harness makes for kTextureReal
    HostFramebuffer framebuffer = kFramebufferHarness;
    uint32_t viewportWidth = 32, viewportHeight = 18;
};

// The operations of a host, each one plugMain call.
class Host {
public:
    explicit Host(uint8_t flags = 0) : out_(flags) {}
    const std::vector<uint8_t>& Bytes() const { return out_.Bytes(); }
    // Direct access to the writer for records that have no method here. The caller must then
    // append every field of the record itself, in order, before the next call begins.
    FuzzWriter& Out() { return out_; }

    // Takes no instance because none exists yet. The record is a viewport, with x and y fixed at 0
    // ahead of width and height; Resize writes the same layout but names an instance.
    Host& Instantiate(uint32_t width, uint32_t height) {
        out_.Call(ffgl::kInstantiateGL, kNone, kInputRecord).Size(0).Size(0).Size(width).Size(height);
        return *this;
    }
    Host& Resize(uint8_t instance, uint32_t width, uint32_t height) {
        out_.Call(ffgl::kResize, instance, kInputRecord).Size(0).Size(0).Size(width).Size(height);
        return *this;
    }
    Host& Deinstantiate(uint8_t instance) {
        out_.Call(ffgl::kDeinstantiateGL, instance, kInputNull);
        return *this;
    }
    Host& Time(uint8_t instance, double seconds) {
        out_.Call(ffgl::kSetTime, instance, kInputRecord).Time(seconds);
        return *this;
    }
    // The one frame plays both parts: as the only entry of the input list, and as the source of
    // the framebuffer and viewport written after the list.
    Host& Process(uint8_t instance, const Frame& frame = {}) { return Process(instance, {frame}, frame); }
    // Several input textures (a null entry where `nullEntries` has its bit set) and the frame's host side.
    Host& Process(uint8_t instance, const std::vector<Frame>& inputs, const Frame& host,
                  bool nullList = false, uint8_t nullEntries = 0) {
        out_.Call(ffgl::kProcessOpenGL, instance, kInputRecord);
        // The low seven bits hold the entry count and the top bit marks a null list: three inputs
        // give 0x03, one input with nullList gives 0x81. The entries are still written when the
        // list is null. A list must stay below 128 entries or its count would spill into the flag.
        out_.Byte(static_cast<uint8_t>(inputs.size() | (nullList ? 0x80 : 0)));
        for (size_t i = 0; i < inputs.size(); ++i) {
            const Frame& input = inputs[i];
            // A null entry is the single byte 1 with no fields behind it. For two inputs and a
            // mask of 0x01, the first entry is that one byte and the second is written in full.
            // The mask has eight bits, so only the first eight entries can be null.
            if ((nullEntries >> i) & 1) {
                out_.Byte(1);
                continue;
            }
            out_.Byte(0)
                .Size(input.width)
                .Size(input.height)
                .Size(input.hardwareWidth)
                .Size(input.hardwareHeight);
            out_.Byte(input.name);
            // The real allocation follows only for kTextureReal. For the other names the entry
            // ends at the name byte, and setting realWidth or realHeight has no effect on the
            // output.
            if (input.name == kTextureReal) out_.Size(input.realWidth).Size(input.realHeight).Byte(0x5A);
        }
        // Written once per call, even for an empty list. Only `host` supplies these fields; the
        // framebuffer and viewport inside the `inputs` entries are ignored.
        out_.Byte(host.framebuffer).Size(host.viewportWidth).Size(host.viewportHeight);
        return *this;
    }
    Host& Frames(uint8_t instance, int count, double start = 0.0, const Frame& frame = {}) {
        // Sets the time before each process call, in steps of 1/30 s: a count of 3 from 0.0 gives
        // 0, 0.0333 and 0.0667. A count of 0 writes nothing.
        for (int i = 0; i < count; ++i) Time(instance, start + i / 30.0).Process(instance, frame);
        return *this;
    }
    Host& SetParameter(uint8_t instance, uint32_t index, float value) {
        out_.Call(ffgl::kSetParameter, instance, kInputRecord).Index(index).Float(value);
        return *this;
    }
    Host& Number(uint32_t code, uint8_t instance, uint32_t value, bool garbageUpperHalf = false) {
        // Sends the value as a plain number instead of a record. Some codes are sent both ways:
        // kSetTime goes out as a record holding a double from Time, and as a 32-bit number through
        // this method.
        out_.Call(code, instance, kInputNumber).Number(value, garbageUpperHalf);
        return *this;
    }
    Host& Null(uint32_t code, uint8_t instance) {
        out_.Call(code, instance, kInputNull);
        return *this;
    }
    Host& ElementQuery(uint32_t code, uint32_t parameter, uint32_t element) {
        out_.Call(code, kNone, kInputRecord).Index(parameter).Index(element);
        return *this;
    }
    // Code 50 or 51 with a buffer of exactly maxToWrite bytes, or none.
    Host& TextQuery(uint32_t code, uint8_t instance, uint32_t parameter, uint8_t maxToWrite,
                    bool buffer = true) {
        // The last byte is inverted: 0 asks for a buffer and 1 for none, the same sense as the
        // null marker of a texture entry. The size is one byte, so 255 is the largest buffer a
        // seed can ask for.
        out_.Call(code, instance, kInputRecord).Index(parameter).Byte(maxToWrite).Byte(buffer ? 0 : 1);
        return *this;
    }
    Host& DeleteTexture(uint8_t slot) {
        // Not a plugin call but an action of the host, recorded in the same stream. Its place
        // between the calls decides which frames come after the deletion.
        out_.DeleteTexture(slot);
        return *this;
    }

private:
    // Grows in the order the methods are called, so reordering a chain changes the seed even where
    // the calls look independent.
    FuzzWriter out_;
};

using Seed = std::pair<const char*, std::function<Host()>>;

// Copies the bytes because reading a float through an integer pointer is undefined behaviour.
// Bits(0x00000001) is the smallest positive subnormal, about 1.4e-45; in the other direction,
// FloatBits(1.5f) is 0x3FC00000.
float Bits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

const std::vector<Seed>& Seeds() {
    // Built once, on the first call. Entries hold functions, so a sequence is encoded only when
    // main asks for it. Each name becomes a file name and must be unique, or the later seed would
    // overwrite the earlier one.
    static const std::vector<Seed> seeds = {
        {"instantiate_before_initialise",
         [] {
             Host host;
             host.Instantiate(32, 18)
                 .Number(ffgl::kInitialiseV2, Live(0), 1920)
                 .Number(ffgl::kInitialiseV2, kNone, 0);
             // The chain yields a reference to the local host, but the lambda's deduced return
             // type is Host by value, so the recorder is copied out before the local dies. The
             // other seeds that return a chain rely on this too.
             return host.Frames(Live(0), 3).Deinstantiate(Live(0));
         }},
        {"deinitialise_while_instances_live",
         [] {
             Host host(kDeinitialiseAtEnd);
             host.Number(ffgl::kInitialiseV2, kNone, 0)
                 .Instantiate(32, 18)
                 .Instantiate(16, 16)
                 .Frames(Live(0), 2);
             // Deinitialise arrives while both instances are still undestroyed, and then both are
             // asked for frames. Live(1) gets its first frame only here, with its time starting at
             // 0.
             host.Null(ffgl::kDeinitialise, kNone).Frames(Live(0), 2, 0.1).Frames(Live(1), 2);
             host.Number(ffgl::kGetNumParameters, kNone, 0).Number(ffgl::kGetParameterName, kNone, 3);
             return host.Deinstantiate(Live(0)).Null(ffgl::kDeinitialise, kNone).Frames(Live(0), 1);
         }},
        {"set_time_float_bits",
         [] {
             Host host(kWildValues);
             host.Instantiate(32, 18).Number(ffgl::kSetTime, Live(0), FloatBits(1.5f)).Process(Live(0));
             host.Number(ffgl::kSetTime, Live(0), FloatBits(kNaN)).Process(Live(0));
             // Read as float bits, 0x0000FFFF has a zero exponent and is a subnormal of about
             // 9.2e-41. The extra flag also asks for garbage in the upper half of the number, so a
             // reader must use the low 32 bits alone.
             host.Number(ffgl::kSetTime, Live(0), 0x0000FFFF, true).Process(Live(0));
             return host.Time(Live(0), 2.0).Process(Live(0));
         }},
        {"group_and_display_name",
         [] {
             Host host(kWildValues);
             host.Number(ffgl::kGetParameterGroup, kNone, 0).Number(ffgl::kGetParameterGroup, kNone, 21);
             host.TextQuery(ffgl::kGetParameterGroup, kNone, 0, 16)
                 .TextQuery(ffgl::kGetParameterGroup, kNone, 0, 0);
             host.TextQuery(ffgl::kGetParameterGroup, kNone, 22, 16)
                 .TextQuery(ffgl::kGetParameterGroup, kNone, 3, 8, false);
             host.Instantiate(16, 16);
             host.Number(ffgl::kGetParameterDisplayName, Live(0), 5)
                 .Number(ffgl::kGetParameterDisplayName, Live(0), 999);
             // The sizes include the edges: 0 has no room even for a terminator, 1 has room for
             // nothing else, and 255 is the most the size byte can express.
             for (uint8_t size : {0, 1, 5, 12, 64, 255})
                 host.TextQuery(ffgl::kGetParameterDisplayName, Live(0), 9, size);
             host.TextQuery(ffgl::kGetParameterDisplayName, Live(0), 0xFFFFFFFF, 16);
             host.TextQuery(ffgl::kGetParameterDisplayName, Live(0), 2, 16, false);
             return host.TextQuery(ffgl::kGetParameterDisplayName, kNone, 2, 16).Deinstantiate(Live(0));
         }},
        {"resize_instead_of_recreate",
         [] {
             Host host;
             host.Instantiate(32, 18).Frames(Live(0), 2).Resize(Live(0), 64, 36).Frames(Live(0), 2, 0.1);
             // Each new size gets a frame before the next one replaces it. The frames keep the
             // default 32 x 18 viewport, so the size given to Resize and the viewport at drawing
             // time disagree throughout.
             host.Resize(Live(0), 0, 0)
                 .Frames(Live(0), 1, 0.2)
                 .Resize(Live(0), 1, 100000)
                 .Frames(Live(0), 1, 0.3);
             host.Resize(Live(0), 100000, 1)
                 .Frames(Live(0), 1, 0.4)
                 .Resize(Live(0), 16, 9)
                 .Frames(Live(0), 2, 0.5);
             host.Out().Call(ffgl::kResize, Live(0), kInputNull);
             return host.Deinstantiate(Live(0));
         }},
        {"garbage_host_times",
         [] {
             Host host;
             host.Instantiate(32, 18);
             // One instance receives all of these in turn, so each value is also a jump from the
             // one before, including steps out of NaN and between the two infinities. 1e300 is
             // finite as a double but beyond the range of a float.
             for (double t : {-6e66, std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1.0})
                 host.Time(Live(0), t).Process(Live(0));
             return host.Frames(Live(0), 3, 0.0)
                 .Time(Live(0), 4294967296.0)
                 .Process(Live(0))
                 .Deinstantiate(Live(0));
         }},
        {"process_retry_with_framebuffer_zero",
         [] {
             Host host;
             Frame unusable;
             unusable.framebuffer = kFramebufferUnused;
             Frame zero;
             zero.framebuffer = kFramebufferDefault;
             Frame deleted;
             deleted.framebuffer = kFramebufferDeleted;
             // The time is set once and not again in this seed, so the later process calls are
             // retries at the same moment, differing in their framebuffer or, in one case, in
             // having no input at all.
             host.Instantiate(32, 18).Time(Live(0), 0.0).Process(Live(0), unusable).Process(Live(0), zero);
             host.Process(Live(0), zero).Process(Live(0), deleted).Process(Live(0));
             return host.Null(ffgl::kProcessOpenGL, Live(0)).Process(Live(0), zero).Deinstantiate(Live(0));
         }},
        {"set_parameter_hostile_values",
         [] {
             Host host;
             host.Instantiate(32, 18);
             for (uint32_t index : {0u, 3u, 7u, 12u, 15u, 17u, 21u, 22u, 0xFFFFFFFFu}) {
                 for (float value : {kNaN, kInf, -kInf, 1e30f, -1e30f, std::numeric_limits<float>::max(),
                                     Bits(0x00000001), -0.0f, 1e9f})
                     host.SetParameter(Live(0), index, value);
                 // One frame follows the nine values of each index, so 1e9 is the last value sent
                 // before it. Index 3 gives 0.03 s, while 0xFFFFFFFF gives about 42.9 million
                 // seconds, so the last frame is also a huge jump in time.
                 host.Frames(Live(0), 1, index * 0.01);
             }
             host.Null(ffgl::kSetParameter, Live(0)).Number(ffgl::kGetParameter, Live(0), 7);
             return host.Number(ffgl::kGetParameterDisplay, Live(0), 15).Deinstantiate(Live(0));
         }},
        {"degenerate_viewports",
         [] {
             Host host;
             Frame tiny;
             tiny.viewportWidth = tiny.viewportHeight = 0;
             Frame tall;
             tall.viewportWidth = 1;
             tall.viewportHeight = 100000;
             host.Instantiate(0, 0)
                 .Frames(Live(0), 2, 0.0, tiny)
                 .Instantiate(1, 100000)
                 .Frames(Live(1), 2, 0.0, tall);
             // These two instances are made with extreme sizes but processed with the default 32 x
             // 18 frame, unlike the first two, whose frames repeat the degenerate size they were
             // made with.
             host.Instantiate(0xFFFFFFFF, 1).Frames(Live(2), 1).Instantiate(1, 0).Frames(Live(3), 1);
             return host.Deinstantiate(Live(0)).Deinstantiate(Live(0));
         }},
        {"texture_names",
         [] {
             Host host;
             host.Instantiate(32, 18).Frames(Live(0), 1);
             for (TextureName name :
                  {kTextureZero, kTextureNotATexture, kTexture3D, kTextureUnused, kTextureDeleted}) {
                 Frame frame;
                 frame.name = name;
                 host.Frames(Live(0), 1, 0.1, frame);
             }
             // The host deletes the texture it just handed over, and hands the dead name again.
             Frame deleted;
             deleted.name = kTextureDeleted;
             host.DeleteTexture(0).Frames(Live(0), 2, 0.2, deleted);
             return host.Deinstantiate(Live(0));
         }},
        {"hardware_size_zero",
         [] {
             Host host;
             Frame frame;
             // The picture and the real texture stay at 32 x 18; only the stated allocation is
             // zero, so dividing picture size by allocation would divide by zero. `noPicture` is
             // the reverse: an empty picture in a stated 32 x 18 allocation.
             frame.hardwareWidth = frame.hardwareHeight = 0;
             Frame noPicture;
             noPicture.width = noPicture.height = 0;
             noPicture.realWidth = noPicture.realHeight = 0;
             host.Instantiate(32, 18).Frames(Live(0), 2, 0.0, frame).Frames(Live(0), 2, 0.1, noPicture);
             return host.Deinstantiate(Live(0));
         }},
        {"texture_smaller_than_stated",
         [] {
             Host host;
             Frame smaller;
             smaller.width = smaller.hardwareWidth = 64;
             smaller.height = smaller.hardwareHeight = 64;
             smaller.realWidth = smaller.realHeight = 8;
             Frame picturePastAllocation;
             // Picture over allocation is normally at most 1; here it is 100000 / 16 = 6250 across
             // and 64 / 16 = 4 down. `padded` is the consistent case: 32 x 18 inside a real 64 x
             // 64 texture, covering 0.5 by 0.28.
             picturePastAllocation.width = 100000;
             picturePastAllocation.height = 64;
             picturePastAllocation.hardwareWidth = 16;
             picturePastAllocation.hardwareHeight = 16;
             Frame padded;
             padded.hardwareWidth = padded.hardwareHeight = 64;
             padded.realWidth = padded.realHeight = 64;
             host.Instantiate(32, 18)
                 .Frames(Live(0), 2, 0.0, smaller)
                 .Frames(Live(0), 2, 0.1, picturePastAllocation);
             return host.Frames(Live(0), 2, 0.2, padded).Deinstantiate(Live(0));
         }},
        {"metadata_without_context_order",
         [] {
             Host host;
             for (uint32_t code :
                  {0u, 13u, 4u, 33u, 34u, 1u, 3u, 11u, 12u, 14u, 24u, 30u, 52u, 55u, 0xFFFFFFFFu})
                 host.Number(code, kNone, 0);
             for (uint32_t index : {0u, 7u, 15u, 21u, 22u, 0xFFFFFFFFu}) {
                 // Only index 7 is sent with a garbage upper half, so the other indices show the
                 // same codes with an ordinary number. No instance is created anywhere in this
                 // seed.
                 for (uint32_t code : {5u, 6u, 15u, 31u, 32u, 43u, 45u, 47u})
                     host.Number(code, kNone, index, index == 7);
             }
             for (uint32_t cap : {5u, 10u, 11u, 16u, 0u, 0xFFFFFFFFu})
                 host.Number(ffgl::kGetPluginCaps, kNone, cap, true);
             for (uint32_t code : {35u, 36u, 44u, 48u}) {
                 host.ElementQuery(code, 7, 0).ElementQuery(code, 7, 1).ElementQuery(code, 7, 2);
                 host.ElementQuery(code, 15, 11)
                     .ElementQuery(code, 0, 0)
                     .ElementQuery(code, 0xFFFFFFFF, 0xFFFFFFFF);
                 host.Null(code, kNone);
             }
             for (uint32_t index : {0u, 21u, 22u, 0xFFFFFFFFu})
                 host.Out().Call(ffgl::kGetRange, kNone, kInputRecord).Index(index);
             host.Null(ffgl::kGetRange, kNone);
             host.Out().Call(ffgl::kGetThumbnail, kNone, kInputRecord).Size(0).Size(0).Byte(0);
             host.Out().Call(ffgl::kGetThumbnail, kNone, kInputRecord).Size(8).Size(8).Byte(1);
             return host.Null(ffgl::kDeinitialise, kNone).Number(ffgl::kGetParameterName, kNone, 0);
         }},
        {"destroyed_and_made_up_handles",
         [] {
             Host host;
             host.Instantiate(32, 18).Instantiate(16, 16).Frames(Live(0), 1).Deinstantiate(Live(0));
             host.Frames(Destroyed(0), 1).SetParameter(Destroyed(0), 0, 3.0f).Deinstantiate(Destroyed(0));
             host.Resize(Destroyed(0), 8, 8).Number(ffgl::kGetParameter, Destroyed(0), 0);
             host.Frames(NumberHandle(1), 1)
                 .Deinstantiate(NumberHandle(1))
                 .SetParameter(NumberHandle(64), 0, 1.0f);
             // One of the two instances was destroyed above, so the first of these calls removes
             // the survivor and the second asks for Live(0) when none should remain.
             return host.Frames(Live(0), 1).Deinstantiate(Live(0)).Deinstantiate(Live(0));
         }},
        {"several_instances_interleaved",
         [] {
             Host host;
             host.Instantiate(32, 18).Instantiate(64, 36).Instantiate(16, 9);
             Frame large;
             // Every width and height changes together, so the 64 x 36 instance gets a consistent
             // frame. The 16 x 9 instance is given the default 32 x 18 one.
             large.width = large.hardwareWidth = large.realWidth = large.viewportWidth = 64;
             large.height = large.hardwareHeight = large.realHeight = large.viewportHeight = 36;
             for (int i = 0; i < 3; ++i) {
                 host.Frames(Live(0), 1, i / 30.0)
                     .Frames(Live(1), 1, i / 30.0, large)
                     .Frames(Live(2), 1, i / 30.0);
             }
             // The middle instance goes and a new one is made while the others are in use. The
             // sequence then ends without destroying the remaining instances.
             host.Deinstantiate(Live(1)).Frames(Live(0), 1, 0.2).Instantiate(32, 18).Frames(Live(2), 2, 0.3);
             return host.SetParameter(Live(0), 15, 9.0f)
                 .SetParameter(Live(0), 12, 1.0f)
                 .Frames(Live(0), 3, 0.4);
         }},
        {"input_texture_lists",
         [] {
             Host host;
             Frame frame;
             host.Instantiate(32, 18).Time(Live(0), 0.0);
             host.Process(Live(0), std::vector<Frame>{}, frame)
                 .Process(Live(0), {frame, frame}, frame, false, 0x01);
             host.Process(Live(0), {frame}, frame, true).Process(Live(0), {frame}, frame, false, 0x01);
             host.Process(Live(0), {frame, frame, frame}, frame).Number(ffgl::kGetInputStatus, Live(0), 1);
             return host.Number(ffgl::kGetInputStatus, Live(0), 0xFFFFFFFF).Deinstantiate(Live(0));
         }},
        {"beat_host_info_and_events",
         [] {
             Host host;
             host.Instantiate(32, 18);
             for (float bpm : {120.0f, kNaN, -kInf, 0.0f, 1e30f})
                 host.Out().Call(ffgl::kSetBeatInfo, Live(0), kInputRecord).Float(bpm).Float(kNaN);
             host.Null(ffgl::kSetBeatInfo, Live(0));
             for (uint8_t name : {kTextNull, kTextShort, kTextEmpty, kTextLong})
                 host.Out().Call(ffgl::kSetHostInfo, Live(0), kInputRecord).Byte(name).Byte(kTextLong - name);
             host.Out().Call(ffgl::kSetHostInfo, kNone, kInputRecord).Byte(kTextShort).Byte(kTextShort);
             host.Number(ffgl::kSetSampleRate, Live(0), 0)
                 .Number(ffgl::kSetSampleRate, Live(0), 0xFFFFFFFF, true);
             host.Out().Call(ffgl::kGetParameterEvents, Live(0), kInputRecord).Byte(0).Byte(0);
             host.Out().Call(ffgl::kGetParameterEvents, Live(0), kInputRecord).Byte(8).Byte(1);
             host.Out().Call(ffgl::kGetParameterEvents, Live(0), kInputRecord).Byte(3).Byte(0);
             host.Number(ffgl::kEnablePluginCap, Live(0), 16)
                 .Number(ffgl::kEnablePluginCap, Live(0), 0xFFFFFFFF);
             host.Null(ffgl::kConnect, Live(0)).Null(ffgl::kDisconnect, Live(0)).Frames(Live(0), 2);
             host.Out()
                 .Call(ffgl::kSetParameterElementValue, Live(0), kInputRecord)
                 .Index(7)
                 .Index(1)
                 .Float(1.0f);
             return host.Deinstantiate(Live(0));
         }},
    };
    return seeds;
}

}  // namespace
}  // namespace fx::fuzz

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    for (const auto& [name, make] : fx::fuzz::Seeds()) {
        const std::string path = std::string(argv[1]) + "/" + name;
        // Binary mode keeps a byte of value 10 from being expanded on Windows. An existing file is
        // replaced, but a missing directory is not created, so opening then fails and is reported
        // below.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        // Must stay a named local: `bytes` refers into it and is read until the file is written.
        const fx::fuzz::Host host = make();
        const std::vector<uint8_t>& bytes = host.Bytes();
        // The order matters: the null check has to come before the write. The result of fclose
        // counts as well, since buffered bytes may reach the disk only then and a full disk can
        // show up there first. The first failure ends the run with status 1 and leaves the files
        // already written in place.
        if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
            std::fclose(file) != 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
