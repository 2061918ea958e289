// fxhost info PLUGIN: what a host learns from a plug-in before it creates an instance.
#include "Commands.h"
#include "PluginLog.h"
#include "TextTable.h"

#include "ParameterTable.h"
#include "PluginLibrary.h"

#include "EglContext.h"
#include "FrameRenderer.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <sstream>

#include <cstdio>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace fxhost::cli {
namespace {

struct InfoOptions {
    std::string pluginPath;
};

// %g keeps six significant digits and drops trailing zeros, so 1.0f prints as 1 and 0.25f as 0.25.
std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A type outside the three known ones keeps its number in the text, so 7 gives "unknown (7)" and
// the table still prints.
std::string PluginTypeName(uint32_t type) {
    switch (type) {
        case ffgl::kTypeEffect:
            return "effect";
        case ffgl::kTypeSource:
            return "source";
        case ffgl::kTypeMixer:
            return "mixer";
        default:
            return "unknown (" + std::to_string(type) + ")";
    }
}

// Long option lists continue on further lines rather than widening the whole table.
std::vector<std::string> RangeLines(const ParameterInfo& parameter) {
    // The width limits how options are packed together, not a single option: a label longer than
    // 44 characters stays whole on a line of its own.
    constexpr size_t kWidth = 44;
    if (parameter.IsText()) return {"text"};
    if (!parameter.IsOption()) return {Number(parameter.min) + " to " + Number(parameter.max)};
    if (parameter.options.empty()) return {"(no options)"};
    // Starting from one empty line means lines.back() is valid from the first option on. Each
    // return in this function gives at least one line, which PrintInfo needs because it reads
    // range[0] unchecked.
    std::vector<std::string> lines{""};
    for (size_t i = 0; i < parameter.options.size(); ++i) {
        const std::string item = parameter.options[i].label + (i + 1 < parameter.options.size() ? " |" : "");
        // The 1 is the joining space. With 38 characters on the line, "Blue |" makes 38 + 1 + 6 =
        // 45 and moves to a new line, while a closing "Blue" without its bar makes 43 and stays.
        // The test for an empty line keeps a long first option from leaving a blank line above it.
        if (!lines.back().empty() && lines.back().size() + 1 + item.size() > kWidth) lines.emplace_back();
        lines.back() += (lines.back().empty() ? "" : " ") + item;
    }
    return lines;
}

std::string DefaultText(const ParameterInfo& parameter) {
    if (parameter.IsText()) return "";
    // When no option carries the default value the pointer is null and the plain number is shown
    // instead.
    if (const OptionInfo* option = parameter.OptionWithValue(parameter.defaultValue)) return option->label;
    return Number(parameter.defaultValue);
}

// Gathers the whole report in a string and writes it once to CommandOutput(), because under quiet
// the ordinary stdout leads to /dev/null. The caller has already checked that Info() is not null;
// `instance` may be null, and then only the display names are affected.
void PrintInfo(const PluginLibrary& library, void* instance) {
    const ffgl::PluginInfoStruct* info = library.Info();
    std::ostringstream out;

    TextTable identity({"Name", PluginName(*info)});
    identity.AddRow({"ID", PluginId(*info)});
    identity.AddRow({"Type", PluginTypeName(info->PluginType)});
    identity.AddRow(
        {"API version", std::to_string(info->APIMajorVersion) + "." + std::to_string(info->APIMinorVersion)});
    if (const ffgl::PluginExtendedInfoStruct* extended = library.ExtendedInfo()) {
        identity.AddRow({"Plug-in version", std::to_string(extended->PluginMajorVersion) + "." +
                                                std::to_string(extended->PluginMinorVersion)});
        // Both texts are optional in the record: a null pointer or an empty string leaves the row
        // out.
        if (extended->Description && *extended->Description)
            identity.AddRow({"Description", extended->Description});
        if (extended->About && *extended->About) identity.AddRow({"About", extended->About});
    }
    out << "Plug-in\n";
    identity.Print(out, "  ");

    TextTable capabilities({"Set time", library.Capability(ffgl::kCapSetTime) ? "yes" : "no"});
    capabilities.AddRow({"Inputs", std::to_string(library.Capability(ffgl::kCapMinInputFrames)) + " to " +
                                       std::to_string(library.Capability(ffgl::kCapMaxInputFrames))});
    capabilities.AddRow({"Top-left texture orientation",
                         library.Capability(ffgl::kCapTopLeftTextureOrientation) ? "yes" : "no"});
    out << "\nCapabilities\n";
    capabilities.Print(out, "  ");

    const ParameterTable parameters = ParameterTable::Read(library, instance);
    out << "\nParameters (" << parameters.Size() << ")\n";
    // Without parameters the count in the heading says enough, so the report ends here rather than
    // with a table of headings alone.
    if (parameters.Size() == 0) {
        std::fputs(out.str().c_str(), CommandOutput());
        return;
    }
    TextTable table({"#", "Name", "Display name", "Type", "Range / options", "Default"});
    for (const ParameterInfo& parameter : parameters.Parameters()) {
        const std::vector<std::string> range = RangeLines(parameter);
        table.AddRow({std::to_string(parameter.index), parameter.name, parameter.displayName,
                      ParameterTypeName(parameter.type), range[0], DefaultText(parameter)});
        // Further option lines fill the range column only; the blank cells keep them under the
        // parameter they belong to.
        for (size_t line = 1; line < range.size(); ++line) table.AddRow({"", "", "", "", range[line], ""});
    }
    table.Print(out, "  ");
    std::fputs(out.str().c_str(), CommandOutput());
}

}  // namespace

void AddInfoCommand(CLI::App& app, GlobalOptions& global) {
    // The callback runs during parsing, after this function has returned, so it shares ownership
    // of the options. `global` is held by reference and has to outlive the app's parsing.
    auto options = std::make_shared<InfoOptions>();
    CLI::App* command = app.add_subcommand("info", "Show a plug-in's identity, capabilities and parameters");
    AddQuietFlag(*command, global);
    command->add_option("plugin", options->pluginPath, "The plug-in library")->required();
    command->callback([options, &global] {
        PluginLibrary library = PluginLibrary::Open(options->pluginPath);
        // Routed before the first question to the plug-in, so that messages from the info call
        // onwards already obey quiet.
        RoutePluginLog(library, global.quiet);
        // Code 0 first, as hosts do right after loading: it is what tells an FFGL plug-in from other
        // libraries.
        if (!library.Info()) throw std::runtime_error(library.Path() + ": the plug-in gives no info record");
        library.Initialise();
        // Display names are answered per instance, so info makes one, as a host does before it shows a
        // parameter panel. Without GL the table still prints, with the names standing in.
        void* instance = nullptr;
        // Declared in this order so that the renderer is destroyed before the context its GL
        // objects live in. Either stays empty when its creation throws, which the clean-up below
        // tests for.
        std::optional<EglContext> context;
        std::optional<FrameRenderer> renderer;
        try {
            context.emplace(EglContext::Create());
            renderer.emplace();
            // No frame is drawn here; the instance just needs some viewport to be created with.
            renderer->SetOutputSize(64, 64);
            renderer->BindHostState();
            instance = library.Instantiate(renderer->Viewport());
        } catch (const std::exception&) {
            instance = nullptr;
        }
        PrintInfo(library, instance);
        if (instance != nullptr) {
            renderer->BindHostState();
            library.Deinstantiate(instance);
        }
        // The renderer can exist without an instance, when only the last step of the set-up
        // failed, so it is released on its own test and while the context is still there.
        if (renderer) renderer->Release();
        library.Deinitialise();
    });
}

}  // namespace fxhost::cli
