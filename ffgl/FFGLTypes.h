// The FFGL 2.x binary interface: function codes, constants and the records that cross plugMain.
// Layouts are identical on 64-bit Windows and 64-bit Linux; the static_asserts below pin them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
// C linkage keeps the exported name unmangled, so a host can look it up by its plain name.
#define FFGL_EXPORT extern "C" __declspec(dllexport)
#else
// Default visibility keeps the symbol exported even when the library is built with hidden
// visibility.
#define FFGL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace ffgl {

// plugMain's input and result: a number (read through the 32-bit member only) or a pointer.
union FFMixed {
    // Both members start at the same address, so on a little-endian machine this is the low half
    // of the pointer. Writing it alone leaves the upper four bytes as they were.
    uint32_t UIntValue;
    void* PointerValue;
};

using FFResult = uint32_t;

constexpr uint32_t kSuccess = 0;
// All 32 bits set, so as an unsigned result it is the largest value and not a negative one; test
// for equality, not for less than zero.
constexpr uint32_t kFail = 0xFFFFFFFFu;
constexpr uint32_t kTrue = 1;
constexpr uint32_t kFalse = 0;

enum PluginType : uint32_t { kTypeEffect = 0, kTypeSource = 1, kTypeMixer = 2 };

// The numbers are part of the binary interface: a host passes them as they stand, so an entry must
// keep its value.
enum Capability : uint32_t {
    kCapSetTime = 5,
    kCapMinInputFrames = 10,
    kCapMaxInputFrames = 11,
    kCapTopLeftTextureOrientation = 16,
};

// Values are explicit because the ranges have gaps, such as 14 to 100 and 100 to 200. A new entry
// needs its own number and must not rely on counting on.
enum ParameterType : uint32_t {
    kParamBoolean = 0,
    kParamEvent = 1,
    kParamRed = 2,
    kParamGreen = 3,
    kParamBlue = 4,
    kParamX = 5,
    kParamY = 6,
    kParamStandard = 10,
    kParamOption = 11,
    kParamBuffer = 12,
    kParamInteger = 13,
    kParamFile = 14,
    kParamText = 100,
    kParamHue = 200,
    kParamSaturation = 201,
    kParamBrightness = 202,
    kParamAlpha = 203,
};

enum ParameterUsage : uint32_t { kUsageStandard = 0, kUsageFFT = 1 };

// Each flag is a single bit, so several changes fit in one eventFlags value: visibility and value
// together are 0x01 | 0x04 = 0x05.
enum ParameterEventFlag : uint64_t {
    kEventVisibility = 0x01,
    kEventDisplayName = 0x02,
    kEventValue = 0x04,
    kEventElements = 0x08,
};

// The number selects the operation in plugMain, and it also decides how the input and result
// unions are to be read. The codes jump from 23 to 31, so a code cannot be used as an index into a
// dense table.
enum FunctionCode : uint32_t {
    kGetInfo = 0,
    kInitialise = 1,  // retired FreeFrame 1
    kDeinitialise = 2,
    kProcessFrame = 3,  // retired FreeFrame 1
    kGetNumParameters = 4,
    kGetParameterName = 5,
    kGetParameterDefault = 6,
    kGetParameterDisplay = 7,
    kSetParameter = 8,
    kGetParameter = 9,
    kGetPluginCaps = 10,
    kInstantiate = 11,    // retired FreeFrame 1
    kDeinstantiate = 12,  // retired FreeFrame 1
    kGetExtendedInfo = 13,
    kProcessFrameCopy = 14,  // retired FreeFrame 1
    kGetParameterType = 15,
    kGetInputStatus = 16,
    kProcessOpenGL = 17,
    kInstantiateGL = 18,
    kDeinstantiateGL = 19,
    kSetTime = 20,
    kConnect = 21,
    kDisconnect = 22,
    kResize = 23,
    kGetNumParameterElements = 31,
    kGetParameterUsage = 32,
    kGetPluginShortName = 33,
    kInitialiseV2 = 34,
    kGetParameterElementName = 35,
    kGetParameterElementValue = 36,
    kSetParameterElementValue = 37,
    kSetBeatInfo = 38,
    kSetHostInfo = 39,
    kSetSampleRate = 40,
    kGetRange = 41,
    kGetThumbnail = 42,
    kGetNumFileParameterExtensions = 43,
    kGetFileParameterExtension = 44,
    kGetParameterVisibility = 45,
    kGetParameterEvents = 46,
    kGetNumOptionSeparators = 47,
    kGetOptionSeparator = 48,
    kEnablePluginCap = 49,
    kGetParameterGroup = 50,
    kGetParameterDisplayName = 51,
};

// Every member is four-byte aligned, so there is no padding: 4 + 4 + 4 + 16 + 4 = 32 bytes. Read
// the two text fields with their sizes, not as C strings.
struct PluginInfoStruct {
    uint32_t APIMajorVersion;
    uint32_t APIMinorVersion;
    char PluginUniqueID[4];  // no terminator
    char PluginName[16];     // zero-padded, no terminator when 16 long
    uint32_t PluginType;
};

// The texts are borrowed pointers, so their owner must outlive the record. Four bytes of padding
// follow FreeFrameExtendedDataSize to align the last pointer at 32.
struct PluginExtendedInfoStruct {
    uint32_t PluginMajorVersion;
    uint32_t PluginMinorVersion;
    const char* Description;
    const char* About;
    uint32_t FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
};

struct FFGLViewportStruct {
    uint32_t x, y, width, height;
};

// Width and Height measure the image, the Hardware pair the texture that holds it. An image 960
// wide in a texture 1024 wide ends at coordinate 960 / 1024 = 0.9375.
struct FFGLTextureStruct {
    uint32_t Width, Height;
    uint32_t HardwareWidth, HardwareHeight;
    uint32_t Handle;  // GL texture name
};

// inputTextures is an array of pointers to records, not an array of records, so each entry needs
// its own null check.
struct ProcessOpenGLStruct {
    uint32_t numInputTextures;
    FFGLTextureStruct** inputTextures;
    uint32_t HostFBO;
};

// The union is eight-byte aligned, so four bytes of padding follow the index and the value starts
// at 8.
struct SetParameterStruct {
    uint32_t ParameterNumber;
    FFMixed NewParameterValue;
};

struct RangeStruct {
    float min, max;
};

struct GetRangeStruct {
    uint32_t parameterNumber;
    RangeStruct range;
};

struct SetBeatInfoStruct {
    float bpm;
    float barPhase;
};

struct SetHostinfoStruct {
    const char* name;
    const char* version;
};

struct GetThumbnailStruct {
    uint32_t width, height;
    void* rgbaPixelBuffer;
};

// Also used for option separators and file extensions: {parameter, second index}.
struct GetParameterElementNameStruct {
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
};
using GetParameterElementValueStruct = GetParameterElementNameStruct;

// The two indices fill the first eight bytes, so the value starts at 8 without padding.
struct SetParameterElementValueStruct {
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
    FFMixed NewParameterValue;
};

struct GetStringStruct {
    char* address;
    uint32_t maxToWrite;
};

// The nested record holds a pointer, which moves it to offset 8 and makes the whole 8 + 16 = 24
// bytes.
struct GetParameterGroupStruct {
    uint32_t parameterNumber;
    GetStringStruct stringBuffer;
};
using GetParameterDisplayNameStruct = GetParameterGroupStruct;

// The flags are 64 bits wide and start at 8, after four bytes of padding.
struct ParamEventStruct {
    uint32_t ParameterNumber;
    uint64_t eventFlags;
};

struct GetParamEventsStruct {
    uint32_t numEvents;
    ParamEventStruct* events;
};

using PlugMainFunc = FFMixed (*)(uint32_t functionCode, FFMixed input, void* instance);
using LogCallbackFunc = void (*)(const char* message);
using SetLogCallbackFunc = void (*)(LogCallbackFunc callback);

inline FFMixed MixedUInt(uint32_t value) {
    FFMixed m;
    // Clears all eight bytes first, so the upper half is zero when the result is read as a
    // pointer. MixedUInt(kFail) then matches the test in IsFailPointer.
    m.PointerValue = nullptr;
    m.UIntValue = value;
    return m;
}
inline FFMixed MixedPointer(const void* pointer) {
    FFMixed m;
    // The union has only a non-const pointer; the cast gives the receiver no right to write
    // through it.
    m.PointerValue = const_cast<void*>(pointer);
    return m;
}
inline FFMixed MixedFloat(float value) {
    FFMixed m;
    m.PointerValue = nullptr;
    static_assert(sizeof(float) == sizeof(uint32_t));
    // Copies the bits and converts nothing: 1.0f travels as 0x3F800000, not as the integer 1.
    std::memcpy(&m.UIntValue, &value, sizeof value);
    return m;
}
inline float FloatOf(FFMixed m) {
    float value;
    // The reverse of MixedFloat. Only the low 32 bits are read, so the upper half does not matter.
    std::memcpy(&value, &m.UIntValue, sizeof value);
    return value;
}
// A pointer-returning code answers failure as 0xFFFFFFFF, zero-extended.
inline bool IsFailPointer(FFMixed m) {
    // Null counts as failure too. The comparison widens kFail with zeros, so a pointer with all 64
    // bits set would not match.
    return m.PointerValue == nullptr || reinterpret_cast<uintptr_t>(m.PointerValue) == kFail;
}

// The layouts hosts were compiled against.
static_assert(sizeof(FFMixed) == 8 && alignof(FFMixed) == 8);
// A failed assertion means a member was added, reordered or resized; restore the layout and leave
// the number alone.
static_assert(sizeof(PluginInfoStruct) == 32 && alignof(PluginInfoStruct) == 4);
static_assert(offsetof(PluginInfoStruct, APIMinorVersion) == 4);
static_assert(offsetof(PluginInfoStruct, PluginUniqueID) == 8);
static_assert(offsetof(PluginInfoStruct, PluginName) == 12);
static_assert(offsetof(PluginInfoStruct, PluginType) == 28);
static_assert(sizeof(PluginExtendedInfoStruct) == 40 && alignof(PluginExtendedInfoStruct) == 8);
static_assert(offsetof(PluginExtendedInfoStruct, Description) == 8);
static_assert(offsetof(PluginExtendedInfoStruct, About) == 16);
static_assert(offsetof(PluginExtendedInfoStruct, FreeFrameExtendedDataSize) == 24);
static_assert(offsetof(PluginExtendedInfoStruct, FreeFrameExtendedDataBlock) == 32);
static_assert(sizeof(FFGLViewportStruct) == 16 && alignof(FFGLViewportStruct) == 4);
static_assert(offsetof(FFGLViewportStruct, width) == 8 && offsetof(FFGLViewportStruct, height) == 12);
static_assert(sizeof(FFGLTextureStruct) == 20 && alignof(FFGLTextureStruct) == 4);
static_assert(offsetof(FFGLTextureStruct, HardwareWidth) == 8);
static_assert(offsetof(FFGLTextureStruct, Handle) == 16);
static_assert(sizeof(ProcessOpenGLStruct) == 24 && alignof(ProcessOpenGLStruct) == 8);
static_assert(offsetof(ProcessOpenGLStruct, inputTextures) == 8);
static_assert(offsetof(ProcessOpenGLStruct, HostFBO) == 16);
static_assert(sizeof(SetParameterStruct) == 16 && alignof(SetParameterStruct) == 8);
static_assert(offsetof(SetParameterStruct, NewParameterValue) == 8);
static_assert(sizeof(GetRangeStruct) == 12 && alignof(GetRangeStruct) == 4);
static_assert(offsetof(GetRangeStruct, range) == 4);
static_assert(sizeof(SetBeatInfoStruct) == 8 && alignof(SetBeatInfoStruct) == 4);
static_assert(sizeof(SetHostinfoStruct) == 16 && offsetof(SetHostinfoStruct, version) == 8);
static_assert(sizeof(GetThumbnailStruct) == 16 && offsetof(GetThumbnailStruct, rgbaPixelBuffer) == 8);
static_assert(sizeof(GetParameterElementNameStruct) == 8 && alignof(GetParameterElementNameStruct) == 4);
static_assert(sizeof(SetParameterElementValueStruct) == 16);
static_assert(offsetof(SetParameterElementValueStruct, NewParameterValue) == 8);
static_assert(sizeof(GetStringStruct) == 16 && offsetof(GetStringStruct, maxToWrite) == 8);
static_assert(sizeof(GetParameterGroupStruct) == 24 && offsetof(GetParameterGroupStruct, stringBuffer) == 8);
static_assert(sizeof(ParamEventStruct) == 16 && offsetof(ParamEventStruct, eventFlags) == 8);
static_assert(sizeof(GetParamEventsStruct) == 16 && offsetof(GetParamEventsStruct, events) == 8);

}  // namespace ffgl
