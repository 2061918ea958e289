/*
 * Takes one plug-in from loading to shutdown, in a fixed order: Open, Initialise, one of the two
 * Instantiate calls, then parameters and frames, and End last. Initialise fills the parameter
 * table that later parsing relies on, and the parsed assignments point into it, so it must not be
 * read again while they are in use. The first instance and those from InstantiateAnother share one
 * renderer and its viewport.
 */
#include "PluginSession.h"

#include "PluginLog.h"

#include <cstdlib>
#include <stdexcept>

namespace fxhost::cli {

// The final 0 of setenv leaves a value already in the environment alone.
void PluginSession::Open(const std::string& path, bool quiet) {
    // Before loading: the plug-in reads it once, when its clock starts.
    setenv("FX_DEMO_CLOCK", "1", 0);
    library_ = PluginLibrary::Open(path);
    RoutePluginLog(library_, quiet);
}

void PluginSession::Initialise(const std::vector<std::string>& assignments) {
    if (library_.Initialise() != ffgl::kSuccess) throw std::runtime_error("the plug-in failed to initialise");
    parameters_ = ParameterTable::Read(library_);
    for (const std::string& text : assignments) assignments_.push_back(parameters_.ParseAssignment(text));
}

void PluginSession::Instantiate(const FrameSize& size) {
    context_ = EglContext::Create();
    InstantiateInCurrentContext(size);
}

void PluginSession::InstantiateInCurrentContext(const FrameSize& size) {
    renderer_.SetOutputSize(size.width, size.height);
    renderer_.BindHostState();
    instance_ = library_.Instantiate(renderer_.Viewport());
    if (!instance_)
        throw std::runtime_error("the plug-in could not create an instance at " + size.ToString());
}

// Values sent before a refusal stay set on the instance.
std::string PluginSession::SetParameters() const {
    for (const ParameterTable::Assignment& assignment : assignments_) {
        if (library_.SetParameter(instance_, assignment.parameter->index, assignment.value) != ffgl::kSuccess)
            return "the plug-in refused the value for " + assignment.parameter->name;
    }
    return "";
}

std::vector<ParameterTable::Assignment> PluginSession::Parse(const std::vector<std::string>& texts) const {
    std::vector<ParameterTable::Assignment> parsed;
    parsed.reserve(texts.size());
    for (const std::string& text : texts) parsed.push_back(parameters_.ParseAssignment(text));
    return parsed;
}

void* PluginSession::InstantiateAnother(const std::vector<ParameterTable::Assignment>& more) {
    renderer_.BindHostState();
    void* another = library_.Instantiate(renderer_.Viewport());
    if (!another) throw std::runtime_error("the plug-in could not create a second instance");
    const std::vector<ParameterTable::Assignment>* lists[] = {&assignments_, &more};
    for (const std::vector<ParameterTable::Assignment>* list : lists)
        for (const ParameterTable::Assignment& assignment : *list) {
            if (library_.SetParameter(another, assignment.parameter->index, assignment.value) ==
                ffgl::kSuccess)
                continue;
            // The caller never receives this pointer when the call throws, so the instance has to
            // be deleted here.
            library_.Deinstantiate(another);
            throw std::runtime_error("the plug-in refused the value for " + assignment.parameter->name);
        }
    return another;
}

// The instance goes before the renderer's objects, and both before the plug-in is deinitialised;
// the GL context must still be current.
void PluginSession::End() {
    renderer_.BindHostState();
    library_.Deinstantiate(instance_);
    renderer_.Release();
    library_.Deinitialise();
}

}  // namespace fxhost::cli
