// Per-stage timing of a frame. Render names each stage as it starts; the diagnostics that report the
// figures attach here.
#pragma once

namespace fx {

class PassTimers {
public:
    void BeginFrame() { frameOpen = true; }
    void StartStage(const char* label) { currentStage = label; }
    void EndFrame(int width, int height, float scale) {
        (void)width;
        (void)height;
        (void)scale;
        currentStage = nullptr;
        frameOpen = false;
    }
    void Release() { frameOpen = false; }

    const char* CurrentStage() const { return currentStage; }

private:
    const char* currentStage = nullptr;
    bool frameOpen = false;
};

}  // namespace fx
