/*
 * Loads the test plug-in with PluginLibrary and drives it with PluginSession against a FilterHost.
 * After a run the tests compare the image with Inverted of the original. They also check the
 * selector and result lists and the host's logs of data requests, suite calls and progress. The
 * library tests cover entry lookup, the property list (resources or else the reader), how a bare
 * file name is resolved, and the .pipl path beside a library. The session tests cover a whole run,
 * a row-by-row continue loop, injected faults, single calls, and two in-process entries that
 * misbehave.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "tests/filterhost/FilterHostTestSupport.h"
#include "tools/filterhost/PluginLibrary.h"
#include "tools/filterhost/PluginSession.h"

namespace vexo::filterhost {
namespace {

using testing::DistinctImage;

// The test plug-in of this folder, built beside this test.
const char* const kTestPlugin = VEXO_TEST_PLUGIN_PATH;

std::vector<uint8_t> FileBytes(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Copying the image first keeps its size, plane count and depth. Fill then replaces every sample s
// with MaxSample() minus s.
HostImage Inverted(const HostImage& image) {
    HostImage inverted = image;
    inverted.Fill(
        [&](int p, int32_t x, int32_t y) { return image.MaxSample() - image.Sample(p, x, y); });
    return inverted;
}

TEST(FilterHostPluginLibrary, LoadsALibraryAndFindsItsEntryPoints) {
    PluginLibrary library(kTestPlugin);
    EXPECT_EQ(library.Path(), kTestPlugin);
    EXPECT_NE(library.Entry(), nullptr);
    EXPECT_NE(library.Entry("PluginMainByRows"), nullptr);
    EXPECT_EQ(library.Entry("NoSuchEntry"), nullptr);
    FilterHost host(HostImage(4, 4, 1, 8));
    // A null entry, here from a name that resolves to nothing, is refused when the session is
    // built.
    EXPECT_THROW(PluginSession(host, library.Entry("NoSuchEntry")), std::invalid_argument);
}

TEST(FilterHostPluginLibrary, SaysWhyALibraryDoesNotLoad) {
    try {
        PluginLibrary library(std::string(kTestPlugin) + ".missing");
        FAIL() << "a missing library loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()), "");
    }
}

// The expected bytes are those of the .pipl file built with the plug-in.
TEST(FilterHostPluginLibrary, ReadsThePropertyList) {
    PluginLibrary library(kTestPlugin);
    const std::vector<uint8_t> expected = FileBytes(VEXO_TEST_PLUGIN_PIPL);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(library.PropertyList(), expected);

    // Without resources the reader decides; with them it is never asked.
    const std::vector<uint8_t> other = {1, 2, 3};
    // The reader must be handed the library's own path. Whether its answer is used depends only on
    // HasResources.
    library.SetPropertyListReader([&](const std::string& path) {
        EXPECT_EQ(path, kTestPlugin);
        return std::optional(other);
    });
    EXPECT_EQ(library.PropertyList(), platform::DynamicLibrary::HasResources() ? expected : other);
}

// A folder of its own, made the current one while this lives.
class InFreshFolder {
public:
    // The steady_clock count in the name keeps runs from sharing a folder.
    InFreshFolder()
        : previous_(std::filesystem::current_path()),
          path_(std::filesystem::temp_directory_path() /
                ("filterhost-" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()))) {
        std::filesystem::create_directory(path_);
        // This changes the current folder for the whole process, so every relative path below
        // resolves inside the fresh folder.
        std::filesystem::current_path(path_);
    }
    // The old folder is restored before the removal, and removal errors go into ignored, so the
    // destructor does not throw.
    ~InFreshFolder() {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Copies are deleted: a second object would restore and remove the same folder again.
    InFreshFolder(const InFreshFolder&) = delete;
    InFreshFolder& operator=(const InFreshFolder&) = delete;

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

// A library the system's own search finds wherever the current folder is.
#if defined(_WIN32)
constexpr const char* kSystemLibrary = "kernel32.dll";
#else
// The system's search finds this name on glibc-based systems, yet it is never in the fresh folder,
// so loading it by a bare name must fail.
constexpr const char* kSystemLibrary = "libc.so.6";
#endif

// A path is a path: a name without a folder is the file of that name in the
// current folder, never one the system's search finds (beside the program, among
// the system's libraries), and a name without an extension is that file too.
TEST(FilterHostPluginLibrary, ANameWithoutAFolderIsTheFileInTheCurrentFolder) {
    // This is made absolute before the folder changes, since kTestPlugin may be relative to the
    // old current folder.
    const std::filesystem::path built = std::filesystem::absolute(kTestPlugin);
    const std::string builtName = built.filename().string();
    const InFreshFolder folder;
    // The fresh folder is still empty here, so both names must fail even though the system's
    // search could find them.
    for (const std::string& name : {builtName, std::string(kSystemLibrary)}) {
        EXPECT_THROW(PluginLibrary{name}, std::runtime_error) << name << " was found elsewhere";
    }
    // The second name has no extension and still loads, as the copied file of exactly that name.
    for (const std::string& name : {builtName, std::string("plugin")}) {
        std::filesystem::copy_file(built, name);
        PluginLibrary library(name);
        // Path gives back the name as passed, not a resolved path.
        EXPECT_EQ(library.Path(), name);
        EXPECT_NE(library.Entry(), nullptr) << name;
    }
}

TEST(FilterHostPluginLibrary, LooksForThePropertyListFileBesideTheLibrary) {
    // Only an extension in the last component is replaced. The dot in the folder "/a.b" is left
    // alone, and ".pipl" is appended to a name without an extension.
    EXPECT_EQ(PluginLibrary::PropertyListFileBeside("/a/b/Vexo.so"), "/a/b/Vexo.pipl");
    EXPECT_EQ(PluginLibrary::PropertyListFileBeside("C:\\x\\Vexo.8bf"), "C:\\x\\Vexo.pipl");
    EXPECT_EQ(PluginLibrary::PropertyListFileBeside("/a.b/plugin"), "/a.b/plugin.pipl");
}

// The cases cover one, three, four and sixteen planes at 8 bits, plus four planes at 16 bits.
TEST(FilterHostSession, RunsALoadedPlugInThatFetchesEachPlaneThroughAdvanceState) {
    struct Case {
        int planes, bits;
    };
    for (const Case c : {Case{1, 8}, Case{3, 8}, Case{4, 16}, Case{16, 8}}) {
        SCOPED_TRACE(::testing::Message() << c.planes << " planes @" << c.bits);
        PluginLibrary library(kTestPlugin);
        FilterHost host(DistinctImage(9, 7, c.planes, c.bits));
        const HostImage original = host.Image();
        PluginSession session(host, library.Entry());

        const SessionOutcome outcome = session.Run();
        EXPECT_EQ(outcome.result, noErr);
        EXPECT_EQ(outcome.failedSelector, -1);
        // This entry does all its work inside the start call, so there is nothing left for
        // continue.
        EXPECT_EQ(outcome.continueCalls, 0);
        EXPECT_TRUE(host.Image() == Inverted(original));
        EXPECT_EQ(session.Selectors(),
                  (std::vector<int16_t>{filterSelectorParameters, filterSelectorPrepare,
                                        filterSelectorStart, filterSelectorFinish}));
        EXPECT_EQ(session.Results(), std::vector<OSErr>(4, noErr));

        const auto& requests = host.DataRequests();
        // The plug-in fetches one plane per advanceState call, giving one request per plane.
        ASSERT_EQ(requests.size(), static_cast<size_t>(c.planes));
        for (int p = 0; p < c.planes; ++p) {
            EXPECT_EQ(requests[p].source, RequestSource::AdvanceState);
            // HostRect is written top, left, bottom, right, so {0, 0, 7, 9} is the whole 9-wide,
            // 7-high image.
            EXPECT_EQ(requests[p].inRect, (HostRect{0, 0, 7, 9}));
            EXPECT_EQ(requests[p].outRect, requests[p].inRect);
            EXPECT_EQ(requests[p].inLoPlane, p);
            EXPECT_EQ(requests[p].outHiPlane, p);
            EXPECT_EQ(requests[p].result, noErr);
            // After plane p the plug-in reports p+1 done out of the plane count.
            EXPECT_EQ(host.ProgressReports()[p], std::make_pair(p + 1, c.planes));
        }
        // Every suite was reached across the library boundary, and all is given back.
        EXPECT_EQ(host.BufferCalls().size(), 4u);
        EXPECT_EQ(host.HandleCalls().size(), 4u);
        ASSERT_EQ(host.PropertyCalls().size(), 1u);
        EXPECT_EQ(host.PropertyCalls()[0].key, propWatchSuspension);
        EXPECT_TRUE(host.LiveBuffers().empty());
        EXPECT_TRUE(host.LiveHandles().empty());
        // After finish the data slot is back to 0, so nothing lingers in it between sessions.
        EXPECT_EQ(*host.DataSlot(), 0);
        EXPECT_TRUE(host.Misuses().empty());
        // Every request falls between the start call's own sequence and its return sequence, so
        // all fetching happens inside start.
        EXPECT_LT(session.Calls()[2].sequence, requests.front().sequence);
        EXPECT_GT(session.Calls()[2].returnSequence, requests.back().sequence);
    }
}

// The filter rect {1, 1, 4, 5} selects rows 1 to 3 and columns 1 to 4 of the 5-by-6 image.
TEST(FilterHostSession, ServesTheRectsAPlugInLeavesAndCallsContinueUntilTheyAreEmpty) {
    PluginLibrary library(kTestPlugin);
    FilterHost host(DistinctImage(5, 6, 3, 16));
    host.SetFilterRect({1, 1, 4, 5});
    const HostImage original = host.Image();
    PluginSession session(host, library.Entry("PluginMainByRows"));

    // callParameters = false skips the parameters selector, so the run begins with prepare.
    const SessionOutcome outcome = session.Run({.callParameters = false});
    EXPECT_EQ(outcome.result, noErr);
    // The entry leaves one row's rects per call: start leaves the first row and each continue the
    // next. The host serves each row and calls continue until the rects are empty, which makes
    // three continue calls.
    EXPECT_EQ(outcome.continueCalls, 3);
    EXPECT_EQ(session.Selectors(),
              (std::vector<int16_t>{filterSelectorPrepare, filterSelectorStart,
                                    filterSelectorContinue, filterSelectorContinue,
                                    filterSelectorContinue, filterSelectorFinish}));
    const HostImage inverted = Inverted(original);
    for (int p = 0; p < 3; ++p) {
        for (int32_t y = 0; y < 6; ++y) {
            for (int32_t x = 0; x < 5; ++x) {
                // No x < 5 test is needed because the image is only 5 wide.
                const bool selected = y >= 1 && y < 4 && x >= 1;
                ASSERT_EQ(host.Image().Sample(p, x, y),
                          (selected ? inverted : original).Sample(p, x, y))
                    << "at " << x << "," << y << " plane " << p;
            }
        }
    }
    const auto& requests = host.DataRequests();
    ASSERT_EQ(requests.size(), 3u);
    for (int16_t row = 0; row < 3; ++row) {
        // SelectorReturn marks rects the host served because a selector returned with them set,
        // not because advanceState was called.
        EXPECT_EQ(requests[row].source, RequestSource::SelectorReturn);
        EXPECT_EQ(requests[row].outRect,
                  (HostRect{static_cast<int16_t>(row + 1), 1, static_cast<int16_t>(row + 2), 5}));
        // Each row request covers all three planes, 0 to 2, at once.
        EXPECT_EQ(requests[row].outLoPlane, 0);
        EXPECT_EQ(requests[row].outHiPlane, 2);
    }
    EXPECT_TRUE(host.Misuses().empty());
}

// planesInverted counts the planes the plug-in finished before the failure. Only the planes before
// the failure show the inversion.
TEST(FilterHostSession, AFailedCallEndsTheSessionWithItsResult) {
    struct Case {
        const char* name;
        HostFaults faults;
        int16_t failedSelector;
        int planesInverted;
    };
    const Case cases[] = {
        {"second plane refused", {.failAdvanceStateForPlane = 1}, filterSelectorStart, 1},
        {"first request refused",
         {.failAdvanceStateAt = 1, .failureCode = -1},
         filterSelectorStart,
         0},
        {"no scratch buffer", {.failAllocationAt = 1}, filterSelectorStart, 0},
        {"no data handle", {.failHandleCreationAt = 1}, filterSelectorPrepare, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PluginLibrary library(kTestPlugin);
        FilterHost host(DistinctImage(4, 4, 3, 8));
        host.SetFaults(c.faults);
        const HostImage original = host.Image();
        PluginSession session(host, library.Entry());

        const SessionOutcome outcome = session.Run();
        // Cases without their own failureCode take the HostFaults default, and the session must
        // pass that code through unchanged.
        EXPECT_EQ(outcome.result, c.faults.failureCode);
        EXPECT_EQ(outcome.failedSelector, c.failedSelector);
        EXPECT_EQ(session.Selectors().back(), c.failedSelector);
        EXPECT_EQ(session.Results().back(), c.faults.failureCode);
        for (int p = 0; p < 3; ++p) {
            const HostImage& expected = p < c.planesInverted ? Inverted(original) : original;
            // One sample per plane, at (2, 3), is enough, because DistinctImage makes every sample
            // differ from its inverse.
            EXPECT_EQ(host.Image().Sample(p, 2, 3), expected.Sample(p, 2, 3)) << "plane " << p;
        }
    }
}

TEST(FilterHostSession, MakesSingleCallsAndTheAboutCall) {
    PluginLibrary library(kTestPlugin);
    FilterHost host(HostImage(4, 4, 1, 8));
    PluginSession session(host, library.Entry());
    using WindowQuery = intptr_t (*)();
    // The test plug-in exports LastAboutWindow to report the window value its about call last
    // received.
    const auto lastAboutWindow = reinterpret_cast<WindowQuery>(library.Symbol("LastAboutWindow"));
    ASSERT_NE(lastAboutWindow, nullptr);

    // CallAbout hands the plug-in the value 0x1234, and the plug-in records it.
    EXPECT_EQ(session.CallAbout(0x1234), noErr);
    EXPECT_EQ(lastAboutWindow(), 0x1234);
    EXPECT_EQ(session.Call(filterSelectorAbout), noErr);
    // A plain Call of the about selector passes a zero window.
    EXPECT_EQ(lastAboutWindow(), 0);
    // The plug-in answers filterBadParameters to selectors it does not serve, 6 and -1 here, and
    // the session still records them.
    EXPECT_EQ(session.Call(6), filterBadParameters);
    EXPECT_EQ(session.Call(-1), filterBadParameters);
    EXPECT_EQ(session.Call(filterSelectorPrepare), noErr);
    // The prepare call is where this plug-in fills the data slot.
    EXPECT_NE(*host.DataSlot(), 0);
    EXPECT_EQ(session.Selectors(), (std::vector<int16_t>{filterSelectorAbout, filterSelectorAbout,
                                                         6, -1, filterSelectorPrepare}));
    EXPECT_EQ(session.Results(),
              (std::vector<OSErr>{noErr, noErr, filterBadParameters, filterBadParameters, noErr}));
}

// In-process entries for what no well-behaved plug-in does.
void NeverDone(int16_t selector, void* record, intptr_t*, int16_t*) {
    // Start and every continue leave a non-empty outRect, so the host always has more to serve and
    // never stops on its own.
    auto* r = static_cast<FilterRecord*>(record);
    if (selector == filterSelectorStart || selector == filterSelectorContinue) {
        r->outRect = {0, 0, 1, 1};
    }
}

// Asks for 5×5 input from a 4×4 image and asks for an error rather than padding.
void AsksBeyondTheImage(int16_t selector, void* record, intptr_t*, int16_t*) {
    auto* r = static_cast<FilterRecord*>(record);
    if (selector == filterSelectorStart) {
        r->inRect = {0, 0, 5, 5};
        r->inputPadding = plugInWantsErrorOnBoundsException;
    }
}

TEST(FilterHostSession, GivesUpOnAPlugInThatNeverStopsAsking) {
    FilterHost host(HostImage(4, 4, 1, 8));
    PluginSession session(host, &NeverDone);
    // maxContinueCalls caps the loop at 5 continue calls.
    const SessionOutcome outcome = session.Run({.maxContinueCalls = 5});
    EXPECT_TRUE(outcome.continueLimitReached);
    EXPECT_EQ(outcome.continueCalls, 5);
    // Reaching the cap is flagged in continueLimitReached, not as an error, and finish is still
    // called.
    EXPECT_EQ(outcome.result, noErr);
    EXPECT_EQ(session.Selectors().back(), filterSelectorFinish);
    // That is parameters, prepare, start, the five continue calls and finish, nine in all.
    EXPECT_EQ(session.Calls().size(), 1u + 1u + 1u + 5u + 1u);
}

TEST(FilterHostSession, EndsARunWhoseRectsTheHostCannotServe) {
    FilterHost host(HostImage(4, 4, 1, 8));
    PluginSession session(host, &AsksBeyondTheImage);
    const SessionOutcome outcome = session.Run();
    // paramErr comes from the host failing to serve the rect. failedSelector stays -1 because no
    // selector returned an error, and the run ends before any continue or finish.
    EXPECT_EQ(outcome.result, paramErr);
    EXPECT_EQ(outcome.failedSelector, -1);
    EXPECT_EQ(outcome.continueCalls, 0);
    EXPECT_EQ(session.Selectors().back(), filterSelectorStart);
    // The single request is the one built from the rects start left behind.
    ASSERT_EQ(host.DataRequests().size(), 1u);
    EXPECT_EQ(host.DataRequests()[0].source, RequestSource::SelectorReturn);
}

}  // namespace
}  // namespace vexo::filterhost
