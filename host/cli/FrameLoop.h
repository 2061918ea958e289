// A plug-in rendering a clip into memory, for the commands that look at the pictures rather than write each
// frame (sheet, compare). The host's side is render's: time advances 1/fps per frame from 0 with the demo
// clock on, beat info at 120 bpm, the input premultiplied in 32-bit float. Each run is an instance made with
// the --set values and then its own, fed frames in order from 0, so that an effect that builds up over time
// shows the same frame as `fxhost render` does.
#pragma once

#include "PluginSession.h"

#include "FrameSize.h"
#include "FrameSource.h"
#include "Image.h"
#include "ParameterTable.h"

#include <memory>
#include <string>
#include <vector>

namespace fxhost::cli {

// The built-in clip `demoName`, or the image or video at `inputPath` when it is not empty. Throws for an
// unknown clip name (naming the known ones) or a file that cannot be read.
std::unique_ptr<FrameSource> OpenClip(const std::string& inputPath, const std::string& demoName);

// "Name=value" as a user reads it: an option's label, true or false for a boolean, a short number.
std::string SettingText(const ParameterTable::Assignment& assignment);
std::string ValueText(const ParameterInfo& parameter, float value);

class FrameLoop {
public:
    // Loads and initialises the plug-in, parses the --set texts against its parameters and creates its
    // context and first instance at `size`. Throws for a library that is not an effect or a source.
    FrameLoop(const std::string& pluginPath, const std::vector<std::string>& assignments,
              const FrameSize& size, double fps, bool quiet);
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;
    // Ends the session if End was not called, so that a failure on the way still deletes the instances.
    ~FrameLoop();

    const PluginLibrary& Library() const { return session_.Library(); }
    const ParameterTable& Parameters() const { return parameters_; }
    const std::vector<ParameterTable::Assignment>& Assignments() const { return assignments_; }
    std::vector<ParameterTable::Assignment> Parse(const std::vector<std::string>& texts) const;
    double SecondsOf(int frame) const { return frame / fps_; }

    // An instance with the --set values and then `more`, before its first frame. Throws when the plug-in
    // refuses a value or cannot make the instance.
    void* Start(const std::vector<ParameterTable::Assignment>& more = {});
    // Renders frame `frame` of `clip` through an instance from Start and reads it back; frames go in order
    // from 0. Throws when the plug-in answers failure.
    PremultipliedImage Render(void* instance, const FrameSource& clip, int frame);
    // Deletes an instance from Start.
    void Stop(void* instance);
    // Deletes the instances left and ends the session.
    void End();

private:
    PluginSession session_;
    ParameterTable parameters_;  // the session's own is private; this one is read the same way
    std::vector<ParameterTable::Assignment> assignments_;
    FrameSize size_;
    double fps_;
    bool feedsInput_ = true;
    bool setsTime_ = false;
    bool firstInstanceTaken_ = false;
    std::vector<void*> started_;  // from Start and not yet stopped, the session's first instance excepted
    const FrameSource* inputClip_ = nullptr;  // what the input texture holds, so runs in step upload it once
    int inputFrame_ = -1;
    bool ended_ = false;
};

}  // namespace fxhost::cli
