/*
 * Loads a filter plug-in library, finds its entry point and runs it over an image through a
 * FilterHost and PluginSession, turning every failure into a ToolError with an exit code.
 * LoadPlugin opens the library, then takes the entry name from the property list's x64 entry, or
 * filterhost::kDefaultEntryName when there is none. RunPlugin checks the optional selection
 * against the planes, hands the planes to the host with the image mode, filter rectangle, filter
 * case and progress observer, then runs the session. Finally it maps the outcome: memFullErr while
 * the host was short of memory becomes kExitOutOfMemory; any other failing result, or a run that
 * reached the continue limit, becomes kExitPluginFailed, named through DescribeResult and
 * DescribeSelector.
 */
#include "tools/vexo-host/PluginRun.h"

#include <stdexcept>
#include <utility>

#include "tools/filterhost/FilterHost.h"
#include "tools/filterhost/PluginLibrary.h"
#include "tools/filterhost/PluginSession.h"
#include "tools/vexo-host/PropertyList.h"
#include "tools/vexo-host/ToolError.h"

namespace vexo::hosttool {
namespace {

using filterhost::FilterHost;
using filterhost::HostImage;
using filterhost::PluginEntry;
using filterhost::PluginLibrary;

// Same LEFT,TOP,RIGHT,BOTTOM order as the command line takes, e.g. {10,20,110,220} gives
// "10,20,110,220".
std::string SelectionText(const Selection& s) {
    return std::to_string(s.left) + "," + std::to_string(s.top) + "," + std::to_string(s.right) +
           "," + std::to_string(s.bottom);
}

// Right and bottom lie just outside, so they may equal the image's width and height: a 100 x 50
// image accepts 0,0,100,50 and rejects 0,0,101,50 or 5,0,5,50.
void CheckSelection(const Selection& s, const HostImage& planes) {
    if (s.left < 0 || s.top < 0 || s.left >= s.right || s.top >= s.bottom ||
        s.right > planes.Width() || s.bottom > planes.Height()) {
        throw ToolError(kExitUsage, "the selection " + SelectionText(s) +
                                        " does not lie within the " +
                                        std::to_string(planes.Width()) + " x " +
                                        std::to_string(planes.Height()) + " image");
    }
}

// A host calls the entry point that the property list names; a list that cannot
// be read leaves the published default.
std::string EntryPointName(const PluginLibrary& library) {
    const auto bytes = library.PropertyList();
    if (bytes) {
        // A list that does not parse, or one with an empty x64 entry, falls through to the default
        // name rather than failing the load.
        try {
            const std::string name = X64EntryPoint(ParsePropertyList(*bytes));
            if (!name.empty()) {
                return name;
            }
        } catch (const std::runtime_error&) {
        }
    }
    return filterhost::kDefaultEntryName;
}

std::unique_ptr<PluginLibrary> Load(const std::string& path) {
    try {
        // Only a runtime_error from the library's constructor becomes kExitPluginUnavailable; any
        // other exception reaches the caller as it is.
        return std::make_unique<PluginLibrary>(path);
    } catch (const std::runtime_error& e) {
        throw ToolError(kExitPluginUnavailable,
                        "cannot load the plug-in " + path + ": " + e.what());
    }
}

}  // namespace

std::string DescribeResult(OSErr result) {
    const char* name = nullptr;
    switch (result) {
        case noErr:
            name = "noErr";
            break;
        case memFullErr:
            name = "memFullErr";
            break;
        case userCanceledErr:
            name = "userCanceledErr";
            break;
        case filterBadParameters:
            name = "filterBadParameters";
            break;
        case filterhost::paramErr:
            name = "paramErr";
            break;
        case filterhost::errPlugInPropertyUndefined:
            name = "errPlugInPropertyUndefined";
            break;
        // An unnamed code gives only "error " and its number, without the name-and-parentheses
        // form below.
        default:
            return "error " + std::to_string(result);
    }
    return std::string(name) + " (" + std::to_string(result) + ")";
}

std::string DescribeSelector(int16_t selector) {
    switch (selector) {
        case filterSelectorAbout:
            return "about";
        case filterSelectorParameters:
            return "parameters";
        case filterSelectorPrepare:
            return "prepare";
        case filterSelectorStart:
            return "start";
        case filterSelectorContinue:
            return "continue";
        case filterSelectorFinish:
            return "finish";
        default:
            return "selector " + std::to_string(selector);
    }
}

// Only a depth of 16 counts as deep; any other depth takes the 8-bit mode. A colour value outside
// the three cases reaches the multichannel return.
int16_t ImageModeFor(ColourModel colour, int bitsPerSample) {
    const bool deep = bitsPerSample == 16;
    switch (colour) {
        case ColourModel::Gray:
            return deep ? filterhost::plugInModeGray16 : filterhost::plugInModeGrayScale;
        case ColourModel::Rgb:
            return deep ? filterhost::plugInModeRGB48 : filterhost::plugInModeRGBColor;
        case ColourModel::Cmyk:
            return deep ? filterhost::plugInModeCMYK64 : filterhost::plugInModeCMYKColor;
    }
    return filterhost::plugInModeMultichannel;
}

LoadedPlugin LoadPlugin(const std::string& path) {
    // The library is kept in the result, so the entry pointer taken from it stays usable as long
    // as the LoadedPlugin keeps its library.
    LoadedPlugin plugin{Load(path)};
    const std::string entryName = EntryPointName(*plugin.library);
    plugin.entry = plugin.library->Entry(entryName.c_str());
    if (!plugin.entry) {
        throw ToolError(kExitPluginUnavailable,
                        "the plug-in " + path + " has no entry point " + entryName);
    }
    return plugin;
}

HostImage RunPlugin(const LoadedPlugin& plugin, HostImage planes, ColourModel colour,
                    const PluginRunOptions& options) {
    // The check needs the planes' width and height, so it must come before the planes are moved
    // into the host.
    if (options.selection) {
        CheckSelection(*options.selection, planes);
    }

    FilterHost host(std::move(planes));
    // Alpha and other extra channels are further planes of the same colour image.
    host.SetImageMode(ImageModeFor(colour, host.Image().BitsPerSample()));
    if (options.selection) {
        const Selection& s = *options.selection;
        // The host's rectangle runs top, left, bottom, right, each value narrowed to int16_t.
        host.SetFilterRect({static_cast<int16_t>(s.top), static_cast<int16_t>(s.left),
                            static_cast<int16_t>(s.bottom), static_cast<int16_t>(s.right)});
        // Without a selection the filter case is not set here; the host's own setting stands.
        host.SetFilterCase(filterCaseFlatImageWithSelection);
    }
    if (options.progress) {
        host.SetProgressObserver(options.progress);
    }

    filterhost::PluginSession session(host, plugin.entry);
    // The session makes the selector calls; its outcome says which selector failed and whether the
    // continue limit was reached.
    const filterhost::SessionOutcome outcome = session.Run();
    if (outcome.result != noErr) {
        // A negative failedSelector is reported as the host failing a data request rather than as
        // a failed call.
        const std::string during =
            outcome.failedSelector >= 0
                ? " at its " + DescribeSelector(outcome.failedSelector) + " call"
                : " (the host could not serve its data request)";
        // The plug-in answers memFullErr for any failure of its run; only the host
        // knows whether memory was what it lacked.
        if (outcome.result == memFullErr && host.RefusedForWantOfMemory()) {
            throw ToolError(kExitOutOfMemory, "not enough memory for the plug-in's run: it failed" +
                                                  during + ": " + DescribeResult(outcome.result));
        }
        // The plug-in has told the user why it cancelled; we say where and how.
        const char* what = outcome.result == userCanceledErr ? "refused the image" : "failed";
        throw ToolError(kExitPluginFailed, std::string("the plug-in ") + what + during + ": " +
                                               DescribeResult(outcome.result));
    }
    // Checked only after a noErr result: the run fails even though every call succeeded.
    if (outcome.continueLimitReached) {
        throw ToolError(kExitPluginFailed, "the plug-in asked for data without end");
    }
    // The corrected planes are moved out of the host, which is destroyed on return.
    return std::move(host.Image());
}

}  // namespace vexo::hosttool
