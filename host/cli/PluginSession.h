// The set-up that render and bench share: the plug-in loaded with its log routed, initialised, the --set
// texts checked against its parameters, then a GL context, the host's frame renderer and one instance at the
// output size. Each step throws on failure; only End() deinstantiates and deinitialises, so a command calls
// it once its frames are done. The destructor frees the context and unloads the library, nothing more.
#pragma once

#include "EglContext.h"
#include "FrameRenderer.h"
#include "FrameSize.h"
#include "ParameterTable.h"
#include "PluginLibrary.h"

#include <string>
#include <vector>

namespace fxhost::cli {

class PluginSession {
public:
    explicit PluginSession(FrameRendererOptions rendererOptions) : renderer_(rendererOptions) {}
    PluginSession(const PluginSession&) = delete;
    PluginSession& operator=(const PluginSession&) = delete;

    // Loads the library and routes its log.
    void Open(const std::string& path, bool quiet);
    // Initialises the plug-in and parses each NAME=VALUE against its parameters.
    void Initialise(const std::vector<std::string>& assignments);
    // Creates the GL context and an instance drawing at `size`.
    void Instantiate(const FrameSize& size);
    // The same in a context the caller made current (a window's); the context stays the caller's.
    void InstantiateInCurrentContext(const FrameSize& size);
    // Sends the parsed values to the instance, stopping at the first it refuses. Answers why, or empty.
    std::string SetParameters() const;
    // Parses more NAME=VALUE texts against the plug-in's parameters (after Initialise).
    std::vector<ParameterTable::Assignment> Parse(const std::vector<std::string>& texts) const;
    // A further instance at the same size, with the same values and then `more`; the caller deletes it
    // (Deinstantiate) before End. Throws when it cannot be made or refuses a value.
    void* InstantiateAnother(const std::vector<ParameterTable::Assignment>& more);
    // Deletes the instance with the host's state bound, frees the renderer's GL objects and deinitialises.
    void End();

    // Makes the session's context current on this thread, for commands that take turns with two sessions.
    void MakeCurrent() const { context_.MakeCurrent(); }

    const PluginLibrary& Library() const { return library_; }
    const ParameterTable& Parameters() const { return parameters_; }
    FrameRenderer& Renderer() { return renderer_; }
    void* Instance() const { return instance_; }

private:
    PluginLibrary library_;
    ParameterTable parameters_;
    std::vector<ParameterTable::Assignment> assignments_;  // they point into parameters_
    EglContext context_;
    FrameRenderer renderer_;
    void* instance_ = nullptr;
};

}  // namespace fxhost::cli
