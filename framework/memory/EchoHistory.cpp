/*
 * Keeps copies of the input in a ring of slots, each with its capture time. Run decides once per
 * frame whether a capture is due, and writeIndex marks the slot it overwrites next. SlotFor counts
 * back from writeIndex, and BindInto uses it to hand the slots and their ages to a later pass, so
 * Run comes first in a frame.
 */
#include "framework/memory/EchoHistory.h"

#include <algorithm>

#include "ffgl/ffglqs/Plugin.h"
#include "shaders/MemoryShaders.h"

namespace fx {

namespace {

// Past this gap the host has paused or jumped: the old frames no longer belong to the picture.
constexpr double kMaxCaptureGap = 1.5;
// The elapsed time before the first capture: always due.
constexpr double kNeverCaptured = 1.0e9;
constexpr float kMinDelay = 0.02f;
constexpr GLuint kFirstEchoUnit = 9;
const char* const kSamplerNames[EchoHistory::kSlots] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};

}  // namespace

float EchoInterval(bool hasDelayParameter, float delay, float settingSeconds) {
    if (!hasDelayParameter) return settingSeconds;
    // Written so that a Delay that is not a number takes the minimum too.
    return delay > kMinDelay ? delay : kMinDelay;
}

bool EchoHistory::Compile() {
    return program.Compile(ffglqs::kPassThroughVertexText, shaders::kEchoCaptureFS);
}

void EchoHistory::Release() {
    program.Release();
    for (ffglex::RenderTarget& slot : slots) slot.Release();
    std::fill(std::begin(captureTimes), std::end(captureTimes), 0.0);
    lastCapture.reset();
    writeIndex = 0;
    width = 0;
    height = 0;
}

bool EchoHistory::EnsureSlots(int count, TargetSize size) {
    // Testing the first slot is enough: slots are created in index order, and a failure stores 0 x
    // 0, which no requested size equals.
    if (size == TargetSize{width, height} && slots[0].IsReady()) return false;
    for (ffglex::RenderTarget& slot : slots) slot.Release();
    width = size.width;
    height = size.height;
    for (int i = 0; i < count; ++i) {
        if (!slots[i].Create(size.width, size.height, GL_RGBA8)) {
            // Tried again next frame: the stored size no longer matches.
            width = 0;
            height = 0;
            break;
        }
    }
    return true;
}

void EchoHistory::Run(const ffglex::ScreenQuad& quad, const EchoSettings& settings, const EchoFrame& frame) {
    const int count = std::clamp(settings.count, 0, kSlots);
    if (count == 0) return;
    bool refill = EnsureSlots(count, ViewportMemorySize(frame.viewportWidth, frame.viewportHeight,
                                                        settings.scale, frame.maxTextureSize));
    const double now = frame.now;
    double elapsed = kNeverCaptured;
    if (!lastCapture.has_value()) {
        refill = true;
    } else {
        elapsed = now - *lastCapture;
        if (elapsed < 0.0 || elapsed > kMaxCaptureGap) refill = true;
    }
    // Sizes are at least 8 a side, so a width of 0 here means that creating the slots failed.
    if (width <= 0 || !(refill || elapsed >= frame.interval)) return;

    const auto capture = [&](int slot) {
        Pass(program, Into(slots[slot]))
            .Read(0, "inputTexture", frame.inputTexture)
            .Set("maxUV", frame.maxU, frame.maxV)
            .Draw(quad);
        captureTimes[slot] = now;
    };
    if (refill) {
        // Every slot gets the current frame, so all echoes start out alike and with the same age.
        for (int slot = 0; slot < count; ++slot) capture(slot);
        writeIndex = 0;
    } else {
        capture(writeIndex);
        writeIndex = (writeIndex + 1) % count;
    }
    // Counts from the actual capture, so lateness is not made up: frames 0.04 s apart with an
    // interval of 0.1 s capture every 0.12 s.
    lastCapture = now;
}

int EchoHistory::SlotFor(int i, int count) const {
    // At least 1, since BindInto may pass a count of 0 and the remainder below divides by n.
    const int n = std::clamp(count, 1, kSlots);
    // The remainder keeps the sign, hence the correction below: with writeIndex 1 and four slots,
    // i = 0 gives slot 0, and i = 1 gives -1, which becomes 3.
    const int slot = (writeIndex - std::min(i, n - 1) - 1) % n;
    return slot < 0 ? slot + n : slot;
}

void EchoHistory::BindInto(Pass& pass, const EchoSettings& settings, double now) const {
    const int count = std::clamp(settings.count, 0, kSlots);
    float ages[kSlots];
    for (int i = 0; i < kSlots; ++i) {
        const int slot = SlotFor(i, count);
        pass.Read(kFirstEchoUnit + static_cast<GLuint>(i), kSamplerNames[i], slots[slot].GetTextureId());
        // A host time before the capture gives age 0, not a negative one.
        ages[i] = static_cast<float>(std::max(0.0, now - captureTimes[slot]));
    }
    pass.Set("echoAge", ages[0], ages[1], ages[2], ages[3]).Set("echoCount", count);
}

}  // namespace fx
