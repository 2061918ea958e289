// The byte format of one fuzz input: a flags byte, then host actions until the bytes run out. Read front to
// back, every missing byte reads as 0, so any byte string is a valid input and a short prefix means the
// same as the longer one cut there. The harness reads it (FuzzReader) and the seed writer writes it
// (FuzzWriter), so the two cannot drift apart.
//
//   input   := flags action*
//   action  := kCall code instance inputKind payload   (one plugMain call)
//            | kDeleteTexture slot                     (the host deletes one of its input textures)
//   payload := what the code's record holds, in the record's field order (see PlugMainFuzzer.cpp)
//
// Values that a host may send wrong (sizes, indices, floats, times) are one tag byte: plain tags map to
// small ordinary values and the top tags to the hostile ones (NaN, infinities, 0xFFFFFFFF, 100000, ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace fx::fuzz {

enum InputFlag : uint8_t {
    kDeinitialiseAtEnd = 0x01,  // code 2 after the last instance is gone
    // Non-pointer values (float bits, indices, garbage) in the input of codes that take a record. Honoured
    // only when the harness allows them (kAllowWildValues in PlugMainFuzzer.cpp).
    kWildValues = 0x80,
};

enum Action : uint8_t { kCall = 0, kDeleteTexture = 1, kActionCount = 2 };

enum InputKind : uint8_t {
    kInputNumber = 0,  // a 32-bit value, upper half optionally garbage; null for a record code unless wild
    kInputNull = 1,
    kInputRecord = 2,  // a record of the code's layout in memory the harness owns
    kInputKindCount = 3,
};

// Instance selector: 0 none, 1-127 a live instance, 128-191 a destroyed one, 192-255 a small number.
constexpr uint8_t kNoInstance = 0;
constexpr uint8_t kLiveInstance = 1;
constexpr uint8_t kDestroyedInstance = 128;
constexpr uint8_t kNumberInstance = 192;

// Function codes: tags below 0xF0 are code tag % 56; the rest pick from these.
constexpr uint32_t kSpecialCodes[] = {0xFFFFFFFFu, 0x80000000u, 1000, 255, 256, 0x10000 + 17, 60, 100};
constexpr uint8_t kFirstSpecialCode = 0xF0;

// Sizes: tags up to 64 are the size; 65-239 wrap into 0-64; the rest pick from these.
constexpr uint32_t kSpecialSizes[] = {0,    1,     2,     3,          100000,      65535,      4096,
                                      4097, 16384, 16385, 0x7FFFFFFF, 0xFFFFFFFFu, 0x80000000u};
constexpr uint8_t kFirstSpecialSize = 0xF0;

// Indices (parameters, options, capabilities): tags below 0xF0 are the index; the rest pick from these.
constexpr uint32_t kSpecialIndices[] = {0xFFFFFFFFu, 0x7FFFFFFF, 0x80000000u, 65535, 65536, 256, 1000, 22};
constexpr uint8_t kFirstSpecialIndex = 0xF0;

// Floats: tags below 200 are (tag - 100) / 20, i.e. -5 to 4.95 in steps of 0.05; 255 is four raw bytes.
constexpr uint8_t kFirstSpecialFloat = 200;
constexpr uint8_t kRawFloat = 255;
inline const float kSpecialFloats[] = {
    std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::max(),
    -std::numeric_limits<float>::max(),
    std::numeric_limits<float>::denorm_min(),
    -0.0f,
    1e30f,
    -1e30f,
    1e9f,
    -6e36f,
    16777217.0f,
    -std::numeric_limits<float>::quiet_NaN(),
};

// Host times (code 20): tags below 200 are tag / 30 seconds; 255 is eight raw bytes.
constexpr uint8_t kFirstSpecialTime = 200;
constexpr uint8_t kRawTime = 255;
inline const double kSpecialTimes[] = {
    -6e66,
    std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    1e300,
    -1e300,
    std::numeric_limits<double>::max(),
    std::numeric_limits<double>::denorm_min(),
    -1.0,
    4294967296.0,
    1e15,
    -0.0,
};

// Input texture names in a process record.
enum TextureName : uint8_t {
    kTextureReal = 0,         // a 2D texture of the harness, its real size in two more bytes
    kTextureZero = 1,         // name 0
    kTextureDeleted = 2,      // a name the harness created and deleted
    kTextureNotATexture = 3,  // a live renderbuffer's name
    kTextureUnused = 4,       // a name never created
    kTexture3D = 5,           // a live texture of another target
    kTextureNameCount = 6,
};

// The host framebuffer named in a process record.
enum HostFramebuffer : uint8_t {
    kFramebufferDefault = 0,  // 0: without a surface it is incomplete, draws go nowhere
    kFramebufferHarness = 1,  // a complete 64x64 RGBA8 framebuffer
    kFramebufferUnused = 2,   // a name never created
    kFramebufferDeleted = 3,  // a framebuffer the harness created and deleted
    kFramebufferCount = 4,
};

// Strings of the host info record (code 39).
enum HostText : uint8_t { kTextNull = 0, kTextShort = 1, kTextEmpty = 2, kTextLong = 3, kTextCount = 4 };

class FuzzReader {
public:
    FuzzReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool AtEnd() const { return position_ >= size_; }
    uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
    uint32_t Raw32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(Byte()) << (8 * i);
        return value;
    }
    uint64_t Raw64() {
        const uint64_t low = Raw32();
        return low | static_cast<uint64_t>(Raw32()) << 32;
    }

    uint32_t Code() {
        const uint8_t tag = Byte();
        if (tag < kFirstSpecialCode) return tag % 56;
        return kSpecialCodes[(tag - kFirstSpecialCode) % std::size(kSpecialCodes)];
    }
    uint32_t Size() {
        const uint8_t tag = Byte();
        if (tag < kFirstSpecialSize) return tag % 65;
        return kSpecialSizes[(tag - kFirstSpecialSize) % std::size(kSpecialSizes)];
    }
    uint32_t Index() {
        const uint8_t tag = Byte();
        if (tag < kFirstSpecialIndex) return tag;
        return kSpecialIndices[(tag - kFirstSpecialIndex) % std::size(kSpecialIndices)];
    }
    float Float() {
        const uint8_t tag = Byte();
        if (tag < kFirstSpecialFloat) return static_cast<float>(tag - 100) / 20.0f;
        if (tag == kRawFloat) {
            const uint32_t bits = Raw32();
            float value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        return kSpecialFloats[(tag - kFirstSpecialFloat) % std::size(kSpecialFloats)];
    }
    double Time() {
        const uint8_t tag = Byte();
        if (tag < kFirstSpecialTime) return tag / 30.0;
        if (tag == kRawTime) {
            const uint64_t bits = Raw64();
            double value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        return kSpecialTimes[(tag - kFirstSpecialTime) % std::size(kSpecialTimes)];
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// Writes the same format; each method names the value it encodes.
class FuzzWriter {
public:
    explicit FuzzWriter(uint8_t flags) { bytes_.push_back(flags); }

    const std::vector<uint8_t>& Bytes() const { return bytes_; }

    FuzzWriter& Byte(uint8_t value) {
        bytes_.push_back(value);
        return *this;
    }
    FuzzWriter& Raw32(uint32_t value) {
        for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(value >> (8 * i)));
        return *this;
    }
    FuzzWriter& Raw64(uint64_t value) {
        Raw32(static_cast<uint32_t>(value));
        return Raw32(static_cast<uint32_t>(value >> 32));
    }
    FuzzWriter& Call(uint32_t code, uint8_t instance, InputKind kind) {
        Byte(kCall);
        Byte(CodeTag(code));
        Byte(instance);
        return Byte(kind);
    }
    FuzzWriter& DeleteTexture(uint8_t slot) { return Byte(kDeleteTexture).Byte(slot); }
    // A size or index from its tag table (ordinary values are their own tag).
    FuzzWriter& Size(uint32_t value) { return Byte(Tag(value, 64, kSpecialSizes, kFirstSpecialSize)); }
    FuzzWriter& Index(uint32_t value) { return Byte(Tag(value, 239, kSpecialIndices, kFirstSpecialIndex)); }
    FuzzWriter& Float(float value) {
        Byte(kRawFloat);
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return Raw32(bits);
    }
    FuzzWriter& Time(double value) {
        Byte(kRawTime);
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return Raw64(bits);
    }
    // A number input: the low half, and whether the upper half of the register is garbage.
    FuzzWriter& Number(uint32_t low, bool garbageUpperHalf = false) {
        Raw32(low);
        return Byte(garbageUpperHalf ? 1 : 0);
    }

private:
    template <size_t N>
    static uint8_t Tag(uint32_t value, uint32_t largestPlain, const uint32_t (&specials)[N], uint8_t first) {
        if (value <= largestPlain) return static_cast<uint8_t>(value);
        for (size_t i = 0; i < N; ++i) {
            if (specials[i] == value) return static_cast<uint8_t>(first + i);
        }
        std::abort();  // a seed names a value the format cannot carry: fix the seed
    }
    static uint8_t CodeTag(uint32_t code) {
        if (code < 56) return static_cast<uint8_t>(code);
        return Tag(code, 0, kSpecialCodes, kFirstSpecialCode);
    }

    std::vector<uint8_t> bytes_;
};

}  // namespace fx::fuzz
