// fxhost sheet PLUGIN: one PNG with a grid of small renders, for seeing a look at a glance. Either frames of
// one render (0, K, 2K, ...) or one frame under every value of the --vary parameters (the cross product when
// there are several). Each cell is flattened over a background and labelled; a title line names the plug-in,
// the clip and the fixed --set values.
#include "Commands.h"
#include "FrameLoop.h"
#include "PluginLog.h"
#include "ProgressBar.h"

#include "Background.h"
#include "BitmapText.h"
#include "ContactSheet.h"
#include "FrameSize.h"
#include "ImageIO.h"
#include "PluginLibrary.h"

#include <ffgl/FFGLTypes.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fxhost::cli {
namespace {

namespace fs = std::filesystem;

constexpr int kDefaultFrames = 180;  // one pass of the demo clips at 30 fps
constexpr int kDefaultEvery = 15;
constexpr int kDefaultVaryFrame = 45;   // 1.5 s into the dancer: walking, so debris has broken off
constexpr int kDefaultCellWidth = 256;  // and 144 high, or the input's aspect ratio
constexpr int kStandardSteps = 5;       // values of a standard parameter varied without a list
constexpr const char* kDot = " \xC2\xB7 ";

// The Given flags tell a typed value from a default. Validate needs them to turn down options that
// belong to the other kind of sheet, and columns is read only when its flag is set, so its 0
// stands for no choice made.
struct SheetOptions {
    std::string pluginPath;
    std::string inputPath;
    std::string demoName = "dancer";
    std::string size;
    int frames = kDefaultFrames;
    int every = kDefaultEvery;
    int frame = kDefaultVaryFrame;
    int columns = 0;
    bool framesGiven = false, everyGiven = false, frameGiven = false, columnsGiven = false;
    double fps = 30.0;
    std::vector<std::string> vary;
    std::vector<std::string> assignments;
    std::string background = "checker";
    std::string outputPath;
};

// One --vary: a parameter and the values its cells take.
struct Variation {
    // Points into the table that was handed to ParseVariation, so that table must outlive the
    // variation and the cells made from it.
    const ParameterInfo* parameter = nullptr;
    std::vector<float> values;
};

// Cuts at every comma and keeps empty pieces, so the answer has at least one item: "1,,2" gives
// "1", "" and "2", and an empty text gives one empty item. ParseVariation depends on this to
// notice a missing value.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

// The values a parameter takes when --vary names it without a list: every option, both states of a
// boolean, or evenly spaced values from its minimum to its maximum (whole numbers for an integer one).
std::vector<float> EveryValue(const ParameterInfo& parameter) {
    std::vector<float> values;
    if (parameter.IsOption()) {
        for (const OptionInfo& option : parameter.options) values.push_back(option.value);
    } else if (parameter.type == ffgl::kParamBoolean) {
        values = {0.0f, 1.0f};
    } else {
        for (int step = 0; step < kStandardSteps; ++step) {
            // Five steps make four gaps, so both ends are included: a range of 0 to 1 gives 0,
            // 0.25, 0.5, 0.75 and 1.
            float value = parameter.min + (parameter.max - parameter.min) * static_cast<float>(step) /
                                              static_cast<float>(kStandardSteps - 1);
            // Rounding can make neighbours equal: an integer from 0 to 2 gives 0, 1, 1, 2, 2. The
            // values run in one direction, so comparing with the last one kept is enough to reduce
            // them to 0, 1, 2. A parameter whose minimum equals its maximum ends up with one
            // value.
            if (parameter.type == ffgl::kParamInteger) value = std::round(value);
            if (values.empty() || values.back() != value) values.push_back(value);
        }
    }
    return values;
}

// Turns NAME or NAME=V1,V2,... into a parameter and its values. The result has at least one value,
// since an option parameter without options and an empty list item are both refused; a variation
// without values would wipe out the whole cross product.
Variation ParseVariation(const ParameterTable& table, const std::string& text) {
    const size_t equals = text.find('=');
    Variation variation;
    // Without an equals sign the position is npos, and substr then takes the whole text as the
    // name.
    variation.parameter = &table.Get(text.substr(0, equals));
    const ParameterInfo& parameter = *variation.parameter;
    // Checked before the values are looked at, so a text or event parameter is refused with or
    // without a list.
    if (parameter.IsText() || parameter.type == ffgl::kParamEvent)
        throw std::invalid_argument("--vary " + parameter.name + ": only numbers, booleans and options vary");
    if (equals == std::string::npos) {
        variation.values = EveryValue(parameter);
        // Only an option parameter with an empty option list can get here, because booleans and
        // numbers yield at least one value.
        if (variation.values.empty())
            throw std::invalid_argument("--vary " + parameter.name + ": no options");
        return variation;
    }
    for (const std::string& item : SplitList(text.substr(equals + 1))) {
        // Catches "Size=" as well as "Size=1,,2", since SplitList hands on the empty pieces.
        if (item.empty()) throw std::invalid_argument("--vary \"" + text + "\": an empty value in the list");
        variation.values.push_back(ParameterTable::ParseValue(parameter, item));
    }
    return variation;
}

// A cell's settings and label lines.
struct Cell {
    // The frame shown in the cell. In a varied sheet it is the same for all cells and RenderCells
    // renders up to it; in a sheet of frames it rises from cell to cell and settings stays empty.
    int frame = 0;
    std::vector<ParameterTable::Assignment> settings;
    std::vector<std::string> label;
};

// The cross product of the variations, the first changing slowest, one label line per variation.
std::vector<Cell> VariedCells(const std::vector<Variation>& variations, int frame) {
    // Starts from one cell without settings, so the first variation has something to extend. Each
    // round replaces the list with a copy of every cell for every value: two values of A and three
    // of B give six cells, in the order A1 B1, A1 B2, A1 B3, A2 B1 and so on.
    std::vector<Cell> cells(1, Cell{frame, {}, {}});
    for (const Variation& variation : variations) {
        std::vector<Cell> next;
        next.reserve(cells.size() * variation.values.size());
        for (const Cell& cell : cells)
            for (const float value : variation.values) {
                // Copied because the same cell is the base for the other values of this variation
                // too.
                Cell more = cell;
                more.settings.push_back({variation.parameter, value});
                more.label.push_back(variation.parameter->name + ": " +
                                     ValueText(*variation.parameter, value));
                next.push_back(std::move(more));
            }
        cells = std::move(next);
    }
    return cells;
}

// Makes a cell for each frame shown, in rising order, which RenderCells needs to take them all
// from one run. 180 frames with a step of 15 give frames 0 to 165, twelve cells, the last labelled
// 5.50 s at 30 fps.
std::vector<Cell> FrameCells(int frames, int every, double fps) {
    std::vector<Cell> cells;
    // The step must be at least 1 or the loop would not end; Validate sees to that for a typed
    // value.
    for (int frame = 0; frame < frames; frame += every) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.2f s", frame / fps);
        cells.push_back({frame, {}, {"frame " + std::to_string(frame) + kDot + seconds}});
    }
    return cells;
}

// Counts the cross product without building it, so a request for far too many cells costs no
// memory. The product is held down to 2^40 after each factor, which leaves room in 64 bits to
// multiply by the next one; beyond the sheet's limit the exact figure no longer matters for
// choosing whether to build the cells.
long long CountCells(const std::vector<Variation>& variations) {
    long long count = 1;
    for (const Variation& variation : variations)
        count = std::min(count * static_cast<long long>(variation.values.size()), 1LL << 40);
    return count;
}

// What the sheet shows: its cells (none when there would be too many for a sheet; then only the count), the
// lines under each and the words of the title that say what varies.
struct Plan {
    // Can be larger than cells.size(): over the limit the list stays empty while the count still
    // tells how many were asked for.
    long long cellCount = 0;
    std::vector<Cell> cells;
    int labelLines = 1;
    std::string what;
};

Plan PlanFrames(const SheetOptions& options) {
    const int frames = options.frames;
    const int every = options.every;
    Plan plan;
    // Rounds up, to agree with the loop in FrameCells: 180 frames by 15 give 179 / 15 + 1 = 12
    // cells, and 181 frames give 13, because frame 180 then belongs to the render.
    plan.cellCount = (frames - 1) / every + 1;
    if (plan.cellCount <= ContactSheet::kMaxCells) plan.cells = FrameCells(frames, every, options.fps);
    plan.what = "every " + std::to_string(every) + (every == 1 ? " frame" : " frames");
    return plan;
}

// Needs the loop because --vary names are looked up in the plug-in's own parameters, so mistakes
// in them come to light only once the plug-in is loaded. Parameters are compared by address, which
// works as the variations and the fixed assignments refer to the same table.
Plan PlanVaried(const SheetOptions& options, const FrameLoop& loop) {
    std::vector<Variation> variations;
    for (const std::string& text : options.vary) {
        variations.push_back(ParseVariation(loop.Parameters(), text));
        const ParameterInfo* parameter = variations.back().parameter;
        // Stops short of the last entry, which is the one just added and would match itself.
        for (size_t i = 0; i + 1 < variations.size(); ++i)
            if (variations[i].parameter == parameter)
                throw std::invalid_argument("--vary names " + parameter->name + " twice");
        // A parameter that is both fixed and varied would have two values in one cell, so it is
        // refused and neither wins silently.
        for (const ParameterTable::Assignment& fixed : loop.Assignments())
            if (fixed.parameter == parameter)
                throw std::invalid_argument(parameter->name + " is both --set and --vary");
    }
    const int frame = options.frame;
    Plan plan;
    plan.cellCount = CountCells(variations);
    if (plan.cellCount <= ContactSheet::kMaxCells) plan.cells = VariedCells(variations, frame);
    // Each variation adds one line to a cell's label in VariedCells, so the sheet must leave room
    // for as many lines.
    plan.labelLines = static_cast<int>(variations.size());
    // Joins the names for the title, giving for instance "Material x Size at frame 45 (1.50 s)" at
    // 30 fps.
    for (const Variation& variation : variations)
        plan.what += (plan.what.empty() ? "" : " x ") + variation.parameter->name;
    char at[64];
    std::snprintf(at, sizeof at, " at frame %d (%.2f s)", frame, loop.SecondsOf(frame));
    plan.what += at;
    return plan;
}

// Checks what can be judged from the options alone. Numbers are tested only if they were typed, as
// the defaults are known to fit, except for the rate, which is tested either way. The last two
// checks keep the two kinds of sheet apart: --frame goes with --vary, --frames and --every go
// without it.
void Validate(const SheetOptions& options) {
    std::string extension = fs::path(options.outputPath).extension().string();
    // Lower case lets ".PNG" through. The cast to unsigned char is needed because tolower is
    // undefined for negative values, which a plain char may hold.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".png")
        throw std::invalid_argument("--out must name a .png file, not \"" + options.outputPath + "\"");
    // The negated comparison turns down NaN along with zero and negative rates.
    if (!(options.fps > 0.0) || !std::isfinite(options.fps))
        throw std::invalid_argument("--fps must be a positive number");
    if (options.columnsGiven && options.columns < 1)
        throw std::invalid_argument("--columns must be at least 1");
    if (options.framesGiven && options.frames < 1) throw std::invalid_argument("--frames must be at least 1");
    if (options.everyGiven && options.every < 1) throw std::invalid_argument("--every must be at least 1");
    if (options.frameGiven && options.frame < 0) throw std::invalid_argument("--frame must not be negative");
    if (options.vary.empty() && options.frameGiven)
        throw std::invalid_argument(
            "--frame picks the frame of a --vary sheet; a sheet of frames takes --frames "
            "and --every");
    if (!options.vary.empty() && (options.framesGiven || options.everyGiven))
        throw std::invalid_argument(
            "--frames and --every make a sheet of frames; with --vary, --frame picks the "
            "one frame shown");
}

// Picks the size in order of preference: --size as typed, then the default width at the clip's own
// aspect ratio, then 256x144 for a clip that has no size of its own.
FrameSize CellSize(const SheetOptions& options, const FrameSource& clip) {
    if (!options.size.empty()) return FrameSize::Parse(options.size);
    int width = 0;
    int ownHeight = 0;
    if (!clip.OwnSize(width, ownHeight)) return {kDefaultCellWidth, kDefaultCellWidth * 9 / 16};
    // A 640x480 input gives 256 * 480 / 640 = 192 rows. The width is raised to at least 1 so that
    // a clip reporting zero cannot cause a division by zero.
    const int height = static_cast<int>(
        std::lround(static_cast<double>(kDefaultCellWidth) * ownHeight / std::max(width, 1)));
    // A very wide input could round to no rows at all: 2000x2 gives 0.256, which rounds to 0 and
    // is lifted to 1. The upper bound does the same service for very tall ones.
    return {kDefaultCellWidth, std::clamp(height, 1, FrameSize::kMaxExtent)};
}

// Puts the title together from the plug-in, the clip, what varies and the fixed settings, with a
// separator between the parts. The library's file name stands in when the plug-in gives no info
// record, and the last part is left out when nothing was set, so the title does not end in a
// separator.
std::string Title(const FrameLoop& loop, const SheetOptions& options, const std::string& what) {
    const ffgl::PluginInfoStruct* info = loop.Library().Info();
    std::string title = info ? PluginName(*info) : fs::path(options.pluginPath).filename().string();
    title += kDot;
    title += options.inputPath.empty() ? options.demoName : fs::path(options.inputPath).filename().string();
    title += kDot + what;
    std::string settings;
    for (const ParameterTable::Assignment& assignment : loop.Assignments())
        settings += (settings.empty() ? "" : ", ") + SettingText(assignment);
    if (!settings.empty()) title += kDot + settings;
    return title;
}

void CreateParentDirectory(const std::string& file) {
    const fs::path parent = fs::path(file).parent_path();
    // A bare file name such as "sheet.png" has no parent and goes into the current folder, so
    // there is nothing to create.
    if (parent.empty()) return;
    std::error_code error;
    // The form with an error code does not throw on a failed creation, which lets the message
    // below name the folder; a folder that is already there is not an error.
    fs::create_directories(parent, error);
    if (error)
        throw std::runtime_error("cannot create the output folder " + parent.string() + ": " +
                                 error.message());
}

// A "Name: value" line too wide for the cell shows the value alone; the title's --vary names tell which.
std::vector<std::string> ShortLabel(const std::vector<std::string>& label, int width, int scale) {
    std::vector<std::string> lines = label;
    for (std::string& line : lines) {
        const size_t colon = line.find(": ");
        // Drops the name along with the colon and the space, so "Material: Glass" becomes "Glass".
        // Labels of a sheet of frames hold no ": " and stay whole however narrow the cell is.
        if (colon != std::string::npos && BitmapText::Width(line, scale) > width) line.erase(0, colon + 2);
    }
    return lines;
}

// Renders the cells into the sheet. A sheet of frames is one run up to its last frame; a varied sheet is a
// run per cell up to the frame shown.
void RenderCells(FrameLoop& loop, const FrameSource& clip, const std::vector<Cell>& cells, bool oneRun,
                 const Background& background, ContactSheet& sheet) {
    // The bar counts rendered frames, not cells. A run with its last cell at frame 165 takes 166
    // frames; twelve varied cells at frame 45 take 12 * 46 = 552. The first cell's frame serves
    // for all of them because varied cells share one, and the list must not be empty here.
    const int total =
        oneRun ? cells.back().frame + 1 : static_cast<int>(cells.size()) * (cells.front().frame + 1);
    ProgressBar progress("sheet", total);
    int done = 0;
    void* instance = oneRun ? loop.Start() : nullptr;
    // In a single run this carries over from cell to cell, so each frame is rendered once and the
    // cells must come in rising frame order.
    int next = 0;
    for (size_t index = 0; index < cells.size(); ++index) {
        const Cell& cell = cells[index];
        if (!oneRun) {
            // A fresh instance for each cell keeps what the plug-in built up under one cell's
            // settings out of the next, and so the count of frames starts again at 0 as well.
            instance = loop.Start(cell.settings);
            next = 0;
        }
        // Frames before the one shown are rendered too, since a plug-in may build its picture on
        // earlier frames; jumping straight to the shown frame could give a different result.
        for (; next <= cell.frame; ++next) {
            const PremultipliedImage picture = loop.Render(instance, clip, next);
            progress.Update(++done);
            // Flattening and labelling are done only for the frame that is shown; the others are
            // rendered and dropped.
            if (next == cell.frame)
                sheet.Place(static_cast<int>(index), Flatten(picture, background),
                            ShortLabel(cell.label, picture.width, sheet.TextScale()));
        }
        // The single run must keep its instance until the last cell, so it is not stopped here.
        if (!oneRun) loop.Stop(instance);
    }
    progress.Finish();
}

// Builds the sheet from start to end: check the options, open the clip, load the plug-in, plan the
// cells, render them into the sheet and write the file. The cell size is settled before the
// plug-in is loaded because the loop is created with it, and the plan comes after because --vary
// needs the plug-in's parameters.
void Sheet(const SheetOptions& options, const GlobalOptions& global) {
    // Checks that need neither the plug-in nor GL come first.
    Validate(options);
    const Background background = Background::Parse(options.background);
    const std::unique_ptr<FrameSource> clip = OpenClip(options.inputPath, options.demoName);
    const FrameSize cellSize = CellSize(options, *clip);

    FrameLoop loop(options.pluginPath, options.assignments, cellSize, options.fps, global.quiet);
    const Plan plan = options.vary.empty() ? PlanFrames(options) : PlanVaried(options, loop);
    // The count is capped before the cast because it can be as large as 2^40, which does not fit
    // an int.
    const int columns = options.columnsGiven
                            ? options.columns
                            : ContactSheet::DefaultColumns(static_cast<int>(
                                  std::min<long long>(plan.cellCount, ContactSheet::kMaxCells)));
    // Takes the number of cells asked for and not the length of the list, which is empty over the
    // limit and would hide the real figure.
    ContactSheet sheet(cellSize, plan.cellCount, columns, plan.labelLines);
    sheet.SetTitle(Title(loop, options, plan.what));
    RenderCells(loop, *clip, plan.cells, options.vary.empty(), background, sheet);
    // Rendering is over at this point; what follows works on the finished sheet alone.
    loop.End();

    // Left until the cells are rendered, so a render that throws does not leave a new, empty
    // folder behind.
    CreateParentDirectory(options.outputPath);
    WritePng(sheet.Picture(), options.outputPath);
    std::fprintf(CommandOutput(), "wrote %s: %zu %s of %s in %d x %d, %dx%d pixels\n",
                 options.outputPath.c_str(), plan.cells.size(), plan.cells.size() == 1 ? "cell" : "cells",
                 cellSize.ToString().c_str(), sheet.Columns(), sheet.Rows(), sheet.Width(), sheet.Height());
}

}  // namespace

// Binds the options to the parser and makes the sheet from the callback. That runs after this
// function has returned, so the callback holds a share of the options to keep the bound fields
// alive; global is held by reference and must outlive the parse.
void AddSheetCommand(CLI::App& app, GlobalOptions& global) {
    auto options = std::make_shared<SheetOptions>();
    CLI::App* command =
        app.add_subcommand("sheet", "Render a contact sheet: a grid of labelled small renders");
    command->footer(
        "Without --vary: frames 0, K, 2K, ... below --frames of one render (default every 15 of 180 frames), "
        "each labelled with its frame and time.\n"
        "With --vary: one frame (--frame, default 45) under each value: --vary NAME alone takes every option "
        "of an option parameter, both states of a boolean or five evenly spaced values of a number; "
        "--vary NAME=V1,V2,... the values given. Several --vary make every combination, the first "
        "changing slowest. Each cell is a fresh instance rendered from frame 0, as render would.\n"
        "Cells are flattened over --background; at most 256 cells and 16384 pixels a side.\n"
        "Example: fxhost sheet Zorb_Spotwhirl.so --vary Material --size 160x90 --out materials.png");
    AddQuietFlag(*command, global);
    command->add_option("plugin", options->pluginPath, "The plug-in library")->required();
    AddClipOptions(*command, options->inputPath, options->demoName);
    command->add_option("--size", options->size,
                        "Size of a cell WxH (default 256x144, or 256 wide at the "
                        "input image's aspect ratio)");
    CLI::Option* frames = command->add_option("--frames", options->frames,
                                              "Frames of the render the cells are taken from (180)");
    CLI::Option* every = command->add_option("--every", options->every, "A cell every K frames (15)");
    CLI::Option* frame = command->add_option("--frame", options->frame, "With --vary: the frame shown (45)");
    CLI::Option* columns =
        command->add_option("--columns", options->columns, "Cells per row (default: about a square grid)");
    command->add_option("--fps", options->fps, "Frames per second of host time")->capture_default_str();
    command->add_option("--vary", options->vary,
                        "NAME or NAME=V1,V2,...: the values the cells take (repeatable)");
    command->add_option("--set", options->assignments,
                        "NAME=VALUE, a number or an option's label, for every cell (repeatable)");
    command
        ->add_option("--background", options->background,
                     "Under the cells: checker, black, white, grey or "
                     "#RRGGBB")
        ->capture_default_str();
    command->add_option("--out", options->outputPath, "The sheet, a PNG file")->required();
    command->callback([options, &global, frames, every, frame, columns] {
        // The flags are taken from the parser's counts because a typed --frames 180 looks just
        // like the default; Validate needs to tell them apart to refuse --frames beside --vary.
        options->framesGiven = frames->count() > 0;
        options->everyGiven = every->count() > 0;
        options->frameGiven = frame->count() > 0;
        options->columnsGiven = columns->count() > 0;
        Sheet(*options, global);
    });
}

}  // namespace fxhost::cli
