// How the tool fails: one clear line, a telling exit code, and nothing lost: no
// output, no temporary file, and the input and any earlier output untouched.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/OddFiles.h"
#include "tests/cli/ToolRunner.h"
#include "tests/cli/ToolTestSupport.h"
#include "tools/vexo-host/ToolError.h"
#include "tools/vexo-host/images/ImageFiles.h"

namespace vexo::hosttool {
namespace {

using testing::PatternImage;
using testing::RunTool;
using testing::TempFolder;

// The hostile files claim gigabytes: under a limit on the tool's memory, taking
// them fails at once rather than burdening the machine. Builds with
// AddressSanitizer cannot limit it, and run such cases unlimited where they take
// no memory, and skip those that need the limit to fail.
enum class Memory { Unlimited, Limited, FailsOnlyUnderTheLimit };
// 512 << 20 is 536870912 bytes, which is 512 MiB. The address space is limited to this only for
// cases marked Limited or FailsOnlyUnderTheLimit, and only where the build allows a limit.
constexpr uint64_t kMemoryLimit = uint64_t{512} << 20;

// Root may write anywhere: what is refused only to a user without that power is
// tried as another user.
enum class User { Us, Another };
// Used only when the test runs as root, as the test checks before launching.
constexpr testing::ToolLaunch::User kAnotherUser{65534, 65534};

// A full disk fails a write as a file-size limit does, when the tool is started
// with SIGXFSZ ignored.
constexpr uint64_t kFileSizeLimit = 4096;

// One case of the parameterised test. setUp builds the inputs and returns the arguments. The run
// must then end with exitCode and have every string in messages somewhere in its standard error.
// memory, user and fileSizeLimit adjust how the tool is launched.
struct FailureCase {
    const char* name;
    // Makes the files in the folder and returns the arguments.
    std::function<std::vector<std::string>(const TempFolder&)> setUp;
    int exitCode;
    std::vector<std::string> messages;  // each found in standard error
    Memory memory = Memory::Unlimited;
    User user = User::Us;
    // When set, the tool runs under this file-size limit with SIGXFSZ ignored, so a write past the
    // limit fails with an error instead of killing the process.
    std::optional<uint64_t> fileSizeLimit = std::nullopt;
};

// The default 64 x 48 is above the plug-in's 24-pixel minimum; cases about small images pass
// smaller sizes.
void WritePng(const TempFolder& folder, const char* name, int32_t width = 64, int32_t height = 48) {
    WriteImage(folder / name, PatternImage(FileFormat::Png, ColourModel::Rgb, 0, 8, width, height));
}

std::vector<std::string> Correct(const TempFolder& folder, const std::string& input,
                                 const std::string& output, std::vector<std::string> more = {}) {
    // Extra arguments go after the two paths, so these cases also check that options are accepted
    // after them.
    std::vector<std::string> args = {"correct", folder / input, folder / output};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The message the plug-in writes before the host's own line when an image or selection is too
// small.
const char kTooSmall[] = "must be at least 24x24";

// For the other user, who must reach the folder (given folderMode) and the input,
// and runs a copy of the plug-in it can reach.
std::vector<std::string> CorrectAsAnotherUser(const TempFolder& f, mode_t folderMode) {
    namespace fs = std::filesystem;
    // The input is made readable by everyone before the folder's mode is set, so that the other
    // user can read it through the folder.
    WritePng(f, "in.png");
    fs::permissions(f / "in.png", fs::perms(0644));
    fs::permissions(f.Path(), fs::perms(folderMode));
    return Correct(f, "in.png", "out.png", {"--plugin", testing::ReachableByOtherUsers().plugin});
}

// Quiet: these fail after the run, and its progress would be more lines.
std::vector<std::string> CorrectBeyondTheFileSizeLimit(const TempFolder& f, FileFormat format) {
    // The input and output share one extension, because an output of another format would end as a
    // usage error instead (see OutputOfAnotherFormat).
    const std::string extension = format == FileFormat::Png ? ".png" : ".tif";
    // The raw samples, 256 x 256 x 3 = 196608 bytes, are many times the 4096-byte limit.
    WriteImage(f / ("in" + extension), PatternImage(format, ColourModel::Rgb, 0, 8, 256, 256));
    return Correct(f, "in" + extension, "out" + extension, {"-q"});
}

std::vector<std::string> CorrectCutPng(const TempFolder& f, const testing::CutPng& png) {
    testing::WriteCutPng(f / "cut.png", png);
    return Correct(f, "cut.png", "out.png");
}

// 32767 x 32767 pixels, of which the file holds none or a row or two.
std::vector<std::string> CorrectCutTiff(const TempFolder& f, testing::OddTiff tiff) {
    // One strip holds the whole image.
    tiff.width = tiff.height = tiff.rowsPerStrip = 32767;
    testing::WriteOddTiff(f / "cut.tif", tiff);
    return Correct(f, "cut.tif", "out.tif");
}

// Gray with extra channels: as many planes as samples.
std::vector<std::string> CorrectTiffOfPlanes(const TempFolder& f, uint16_t planes) {
    // Every other field keeps the default of OddTiff.
    testing::WriteOddTiff(f / "planes.tif", {.samplesPerPixel = planes});
    return Correct(f, "planes.tif", "out.tif");
}

// Each case's messages are fragments. They are found anywhere in standard error, so a path that
// differs from run to run can lie between them.
const FailureCase kCases[] = {
    {"MissingInput",
     [](const TempFolder& f) { return Correct(f, "missing.png", "out.png"); },
     kExitBadInput,
     {"vexo-host: cannot read ", "missing.png: No such file or directory"}},
    {"FolderAsInput",
     [](const TempFolder& f) {
         std::filesystem::create_directory(f.Path() / "photos");
         return Correct(f, "photos", "out.png");
     },
     kExitBadInput,
     {"photos: it is a folder"}},
    // Endless: refused by their first bytes.
    {"DevZeroAsInput",
     [](const TempFolder& f) {
         // Under the memory limit, a tool that tried to read the whole device would end with the
         // out-of-memory code rather than the bad-input code, so the case would fail.
         return std::vector<std::string>{"correct", "/dev/zero", f / "out.png"};
     },
     kExitBadInput,
     {"vexo-host: /dev/zero is not a PNG or TIFF file"},
     Memory::Limited},
    {"DevUrandomAsInput",
     [](const TempFolder& f) {
         return std::vector<std::string>{"correct", "/dev/urandom", f / "out.png"};
     },
     kExitBadInput,
     {"vexo-host: /dev/urandom is not a PNG or TIFF file"},
     Memory::Limited},
    {"NotAnImage",
     [](const TempFolder& f) {
         // The name ends in .png, but no PNG or TIFF signature is present, so the format must come
         // from the bytes and not from the extension.
         testing::WriteBytes(f / "notes.png", std::vector<uint8_t>(64, 'x'));
         return Correct(f, "notes.png", "out.png");
     },
     kExitBadInput,
     {"notes.png is not a PNG or TIFF file"}},
    {"TruncatedPng",
     [](const TempFolder& f) {
         WritePng(f, "whole.png");
         std::vector<uint8_t> bytes = testing::FileBytes(f / "whole.png");
         // Keeping only the first half cuts the file off partway through.
         bytes.resize(bytes.size() / 2);
         testing::WriteBytes(f / "whole.png", bytes);
         return Correct(f, "whole.png", "out.png");
     },
     kExitBadInput,
     {"whole.png is not a valid PNG file: "}},
    {"IndexedColourPng",
     [](const TempFolder& f) {
         testing::WritePalettePng(f / "palette.png", 64, 48);
         return Correct(f, "palette.png", "out.png");
     },
     kExitBadInput,
     {"indexed-colour PNG files are not supported"}},
    {"FourBitPng",
     [](const TempFolder& f) {
         testing::WriteGrayPngOfDepth(f / "gray4.png", 64, 48, 4);
         return Correct(f, "gray4.png", "out.png");
     },
     kExitBadInput,
     {"4-bit samples are not supported (8 and 16 are)"}},
    {"PngClaimingMorePixelsThanItsBytesHold",
     [](const TempFolder& f) { return CorrectCutPng(f, {}); },
     kExitBadInput,
     {"cut.png is not a valid PNG file: its ", " bytes cannot hold 32767 x 32767 pixels"},
     Memory::Limited},
    {"Rgba16PngClaimingMorePixelsThanItsBytesHold",
     [](const TempFolder& f) { return CorrectCutPng(f, {.bitDepth = 16, .colourType = 6}); },
     kExitBadInput,
     {"cut.png is not a valid PNG file: its ", " bytes cannot hold 32767 x 32767 pixels"},
     Memory::Limited},
    {"InterlacedPngClaimingMorePixelsThanItsBytesHold",
     [](const TempFolder& f) { return CorrectCutPng(f, {.interlaced = true}); },
     kExitBadInput,
     {" bytes cannot hold 32767 x 32767 pixels"},
     Memory::Limited},
    {"PngOfMorePixelsThanMemoryHolds",
     [](const TempFolder& f) {
         // A gigabyte of gray pixels, half of them there.
         return CorrectCutPng(f, {.colourType = 0, .rows = 16384, .paddingBytes = 1 << 20});
     },
     kExitOutOfMemory,
     {"vexo-host: not enough memory for the 32767 x 32767 pixels of ", "cut.png"},
     Memory::FailsOnlyUnderTheLimit},
    // Half a gigabyte of profile, held in half a megabyte of the file: libpng has
    // no memory for it, and the output must not go without it.
    {"PngProfileLargerThanMemory",
     [](const TempFolder& f) {
         // (512 + 2) << 20 is 538968064 bytes, 2 MiB more than kMemoryLimit, so no allocation of
         // the whole profile can succeed under the limit.
         constexpr uint32_t kProfileBytes = (512 + 2) << 20;
         // A 32 x 32 image whose iCCP chunk holds a profile that claims kProfileBytes.
         testing::WritePngWithChunks(
             f / "profiled.png", 32, 32,
             {{"iCCP", testing::IccpChunkData(testing::IccProfileStart("RGB ", kProfileBytes),
                                              kProfileBytes)}});
         return Correct(f, "profiled.png", "out.png");
     },
     kExitOutOfMemory,
     {"vexo-host: not enough memory for the ICC profile of ", "profiled.png"},
     Memory::FailsOnlyUnderTheLimit},
    {"UncompressedTiffEndingAfterItsFirstRow",
     [](const TempFolder& f) {
         // Photometric 2 is RGB in TIFF; a fourth sample rides along. With one row written,
         // reading must fail at row 2.
         return CorrectCutTiff(f, {.samplesPerPixel = 4, .photometric = 2, .writtenRows = 1});
     },
     kExitBadInput,
     {"cut.tif is not a valid TIFF file: ", "(row 2 of 32767)"},
     Memory::Limited},
    {"CompressedTiffOfTenPlanesEndingAfterItsFirstRow",
     [](const TempFolder& f) {
         // Compression 5 is LZW in TIFF: ten 16-bit samples with one row, so the failure again
         // comes at row 2.
         return CorrectCutTiff(
             f, {.bitsPerSample = 16, .samplesPerPixel = 10, .compression = 5, .writtenRows = 1});
     },
     kExitBadInput,
     {"cut.tif is not a valid TIFF file: ", "(row 2 of 32767)"},
     Memory::Limited},
    {"CompressedTiffOfTenSeparatePlanesEndingAfterTwoRows",
     [](const TempFolder& f) {
         // Planar configuration 2 keeps each sample in its own plane. With two rows written, the
         // failure must name row 3.
         return CorrectCutTiff(f, {.bitsPerSample = 16,
                                   .samplesPerPixel = 10,
                                   .planarConfig = 2,
                                   .compression = 5,
                                   .writtenRows = 2});
     },
     kExitBadInput,
     {"cut.tif is not a valid TIFF file: ", "(row 3 of 32767)"},
     Memory::Limited},
    {"ElevenPlanes",
     [](const TempFolder& f) { return CorrectTiffOfPlanes(f, 11); },
     kExitBadInput,
     {"planes.tif has 11 channels (gray and 10 extra); the plug-in corrects at most 10"}},
    {"SeventeenPlanes",
     [](const TempFolder& f) { return CorrectTiffOfPlanes(f, 17); },
     kExitBadInput,
     {"planes.tif has 17 channels (gray and 16 extra); the plug-in corrects at most 10"}},
    {"FloatTiff",
     [](const TempFolder& f) {
         // Sample format 3 is IEEE floating point in TIFF.
         testing::WriteOddTiff(f / "float.tif", {.bitsPerSample = 32, .sampleFormat = 3});
         return Correct(f, "float.tif", "out.tif");
     },
     kExitBadInput,
     {"32-bit samples are not supported"}},
    {"ImageUnder24Pixels",
     [](const TempFolder& f) {
         // 23 pixels wide, one under the minimum. The plug-in refuses the image, not the host, so
         // standard error holds the plug-in's line and then the host's.
         WritePng(f, "small.png", 23, 48);
         return Correct(f, "small.png", "out.png");
     },
     kExitPluginFailed,
     {kTooSmall,
      "vexo-host: the plug-in refused the image at its start call: userCanceledErr (-128)"}},
    {"SelectionUnder24Pixels",
     [](const TempFolder& f) {
         WritePng(f, "in.png");
         // The selection is the full width but only 23 rows tall, so the plug-in refuses it as it
         // does a small image.
         return Correct(f, "in.png", "out.png", {"--selection", "0,0,64,23"});
     },
     kExitPluginFailed,
     {kTooSmall, "userCanceledErr (-128)"}},
    {"SelectionOutsideTheImage",
     [](const TempFolder& f) {
         WritePng(f, "in.png");
         // 65 is one past the 64-pixel width, so the host refuses the selection as a usage error
         // before the plug-in runs.
         return Correct(f, "in.png", "out.png", {"--selection", "0,0,65,48"});
     },
     kExitUsage,
     {"the selection 0,0,65,48 does not lie within the 64 x 48 image"}},
    {"PluginThatFails",
     [](const TempFolder& f) {
         WritePng(f, "in.png");
         return Correct(f, "in.png", "out.png", {"--plugin", VEXO_FAILING_PLUGIN});
     },
     kExitPluginFailed,
     {"vexo-host: the plug-in failed at its start call: memFullErr (-108)"}},
    {"PluginThatRunsOutOfMemory",
     // It fails with the same code as the one above, but after the host could not
     // give it the buffer it asked for.
     [](const TempFolder& f) {
         WritePng(f, "in.png");
         // This plug-in fails only when the host cannot give it its buffer, so the case is skipped
         // where no memory limit can be set.
         return Correct(f, "in.png", "out.png", {"--plugin", VEXO_HUNGRY_PLUGIN});
     },
     kExitOutOfMemory,
     {"vexo-host: not enough memory for the plug-in's run: it failed at its start call: "
      "memFullErr (-108)\n"},
     Memory::FailsOnlyUnderTheLimit},
    {"PluginWithoutEntryPoint",
     [](const TempFolder& f) {
         WritePng(f, "in.png");
         return Correct(f, "in.png", "out.png", {"--plugin", VEXO_NO_ENTRY_PLUGIN});
     },
     kExitPluginUnavailable,
     {"has no entry point PluginMain"}},
    {"EmptyPluginPath",
     [](const TempFolder& f) {
         WritePng(f, "in.png");
         // The empty path is refused as a usage error before any load is tried.
         return Correct(f, "in.png", "out.png", {"--plugin", ""});
     },
     kExitUsage,
     {"vexo-host: --plugin", "not an empty one"}},
    {"TruncatedPlugin",
     // Its headers whole, the rest cut off: the system's loader would map pages
     // past the file's end and die of SIGBUS.
     [](const TempFolder& f) {
         WritePng(f, "in.png");
         // An earlier output already stands, so the comparison below checks that a failed load
         // leaves it untouched.
         WritePng(f, "out.png", 32, 32);
         std::vector<uint8_t> library = testing::FileBytes(VEXO_PLUGIN);
         // Keeps only the first 4096 bytes of the real plug-in.
         library.resize(4096);
         testing::WriteBytes(f / "cut.so", library);
         return Correct(f, "in.png", "out.png", {"--plugin", f / "cut.so"});
     },
     kExitPluginUnavailable,
     {"vexo-host: cannot load the plug-in ", "cut.so: the file ends before the library does"}},
    {"PluginThatIsNoLibrary",
     [](const TempFolder& f) {
         WritePng(f, "in.png");
         // Sixty-four zero bytes, which no loader can take for a library.
         testing::WriteBytes(f / "fake.so", std::vector<uint8_t>(64, 0));
         return Correct(f, "in.png", "out.png", {"--plugin", f / "fake.so"});
     },
     kExitPluginUnavailable,
     {"vexo-host: cannot load the plug-in ", "fake.so"}},
    {"PluginNamedWithoutAFolderAndNotInTheCurrentOne",
     // Not the system's library of that name, which the tool has loaded itself.
     [](const TempFolder& f) {
         WritePng(f, "in.png");
         // dlopen looks up a name without a slash along the library search path, where the
         // system's libz.so.1 lies. The tool must look for it in the current folder instead, and
         // fail there.
         return Correct(f, "in.png", "out.png", {"--plugin", "libz.so.1"});
     },
     kExitPluginUnavailable,
     {"vexo-host: cannot load the plug-in libz.so.1: ", "No such file or directory"}},
    {"OutputFolderMissing",
     [](const TempFolder& f) {
         WritePng(f, "in.png");
         // None of the three folders exists, so the message names the nearest one, "folder".
         return Correct(f, "in.png", "no/such/folder/out.png");
     },
     kExitOutputFailed,
     {"vexo-host: cannot write ", "out.png: cannot make a file in the folder ",
      "folder: No such file or directory"}},
    {"OutputLinkIntoAMissingFolder",
     [](const TempFolder& f) {
         WritePng(f, "in.png");
         // The link's target is relative, so it resolves against the link's own folder to a
         // missing folder inside it.
         std::filesystem::create_symlink("missing/out.png", f.Path() / "out.png");
         return Correct(f, "in.png", "out.png");
     },
     kExitOutputFailed,
     {"out.png: cannot make a file in the folder ", "missing: No such file or directory"}},
    {"OutputLinkThatLoops",
     [](const TempFolder& f) {
         WritePng(f, "in.png");
         std::filesystem::create_symlink("b.png", f.Path() / "a.png");
         // a.png and b.png point at each other, so following either never ends.
         std::filesystem::create_symlink("a.png", f.Path() / "b.png");
         return Correct(f, "in.png", "a.png");
     },
     kExitOutputFailed,
     {"vexo-host: cannot write ", "a.png: it is a symbolic link that loops"}},
    {"EmptyOutput",
     [](const TempFolder& f) {
         WritePng(f, "in.png");
         // The empty output path is given directly, because Correct would join it to the folder's
         // path.
         return std::vector<std::string>{"correct", f / "in.png", ""};
     },
     kExitUsage,
     {"vexo-host: OUTPUT: takes a file's path, not an empty one"}},
    {"OutputInAFolderItsUserMayNotWrite",
     [](const TempFolder& f) {
         WritePng(f, "out.png", 32, 32);
         // Mode 0755 on a root-owned folder lets the other user read the input but not create a
         // file.
         return CorrectAsAnotherUser(f, 0755);
     },
     kExitOutputFailed,
     {"vexo-host: cannot write ", "out.png: cannot make a file in the folder ",
      ": Permission denied"},
     Memory::Unlimited,
     User::Another},
    {"AnotherUsersOutputInAStickyFolder",
     [](const TempFolder& f) {
         WritePng(f, "out.png", 32, 32);
         // Mode 01777 lets anyone create files in the folder, but its sticky bit keeps them from
         // replacing a file they do not own.
         const std::vector<std::string> args = CorrectAsAnotherUser(f, 01777);
         chmod((f / "out.png").c_str(), 0666);  // theirs to write, not to replace
         return args;
     },
     kExitOutputFailed,
     {"vexo-host: cannot write ", "out.png: it is another user's file, and the folder ",
      " is sticky: only the file's owner or the folder's may replace it"},
     Memory::Unlimited,
     User::Another},
    {"PngOutputBeyondTheFileSizeLimit",
     [](const TempFolder& f) { return CorrectBeyondTheFileSizeLimit(f, FileFormat::Png); },
     kExitOutputFailed,
     {"vexo-host: cannot write ", "out.png: File too large"},
     Memory::Unlimited,
     User::Us,
     kFileSizeLimit},
    {"TiffOutputBeyondTheFileSizeLimit",
     [](const TempFolder& f) { return CorrectBeyondTheFileSizeLimit(f, FileFormat::Tiff); },
     kExitOutputFailed,
     {"vexo-host: cannot write ", "out.tif: File too large"},
     Memory::Unlimited,
     User::Us,
     kFileSizeLimit},
    {"FifoAsOutput",
     [](const TempFolder& f) {
         WritePng(f, "in.png");
         // A FIFO opened for writing waits for a reader, so the case expects the tool to refuse it
         // by its type.
         mkfifo((f / "out.png").c_str(), 0644);
         return Correct(f, "in.png", "out.png");
     },
     kExitOutputFailed,
     {"vexo-host: cannot write ", "out.png: it is a FIFO, not a regular file"}},
    {"OutputOfAnotherFormat",
     [](const TempFolder& f) {
         WritePng(f, "in.png");
         return Correct(f, "in.png", "out.tif");
     },
     kExitUsage,
     {"the output keeps the input's format, PNG, but "}},
    // Its pixels would take more memory than the limit allows: refused by its name
    // before they are read, it stays a usage error.
    {"OutputOfAnotherFormatForAnInputLargerThanMemory",
     [](const TempFolder& f) {
         testing::WriteCutPng(f / "large.png", {.height = 4000, .rows = 4000});
         // All 4000 rows are present, so only the output's name can be the reason for refusal.
         return Correct(f, "large.png", "out.tif");
     },
     kExitUsage,
     {"the output keeps the input's format, PNG, but ", "out.tif names another"},
     Memory::Limited},
    {"UnknownOption",
     [](const TempFolder& f) {
         WritePng(f, "in.png");
         // An unknown option after the paths must still be refused, with a pointer to the help.
         return Correct(f, "in.png", "out.png", {"--strength", "3"});
     },
     kExitUsage,
     {"vexo-host: ", "--strength", "(see vexo-host --help)"}},
};

class Failure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failure, SaysWhyInOneLineAndLosesNothing) {
    const FailureCase& c = GetParam();
    // Skips before setUp, so nothing is made for a case that cannot run.
    if (c.memory == Memory::FailsOnlyUnderTheLimit && !testing::kAddressSpaceCanBeLimited) {
        GTEST_SKIP() << "the address space of a sanitized build cannot be limited";
    }
    // Changing to another user needs root.
    if (c.user == User::Another && geteuid() != 0) {
        GTEST_SKIP() << "only root can run the tool as another user";
    }
    // In a sanitized build, Limited cases run without a limit; the header comment says those take
    // no memory.
    const bool limited = c.memory != Memory::Unlimited && testing::kAddressSpaceCanBeLimited;
    TempFolder folder;
    const std::vector<std::string> args = c.setUp(folder);
    // Takes the names, kinds and regular files' bytes before the run, so the comparison below can
    // find any file the run added, removed or changed.
    const std::vector<std::string> before = folder.Names();
    // Through links, of which some may loop.
    const auto isRegularFile = [](const std::string& path) {
        std::error_code loops;
        // The error_code overload returns false instead of throwing on a loop or a dangling link.
        // Such entries, folders and FIFOs get empty contents, and only their kinds are compared.
        return std::filesystem::is_regular_file(path, loops);
    };
    std::vector<std::vector<uint8_t>> contents;
    std::vector<std::filesystem::file_type> kinds;
    for (const std::string& name : before) {
        contents.push_back(isRegularFile(folder / name) ? testing::FileBytes(folder / name)
                                                        : std::vector<uint8_t>{});
        // symlink_status does not follow a link, so a link is compared as a link and not as its
        // target.
        kinds.push_back(std::filesystem::symlink_status(folder / name).type());
    }

    testing::ToolLaunch launch;
    if (limited) {
        launch.addressSpaceLimit = kMemoryLimit;
    }
    if (c.user == User::Another) {
        launch.user = kAnotherUser;
    }
    if (c.fileSizeLimit) {
        launch.fileSizeLimit = c.fileSizeLimit;
        // Ignoring SIGXFSZ turns a write past the limit into an EFBIG error, "File too large", as
        // a full disk's failed write would be reported.
        launch.ignoredSignals = {SIGXFSZ};
    }
    const testing::ToolRun run = RunTool(args, launch);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, "");
    for (const std::string& message : c.messages) {
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
    // Our own say is the last line, and the only one beside the plug-in's message.
    const size_t ourLine = run.err.rfind("vexo-host: ");
    ASSERT_NE(ourLine, std::string::npos) << run.err;
    // The first newline after that prefix is the last character, so the host's line is both the
    // final line and terminated.
    EXPECT_EQ(run.err.find('\n', ourLine), run.err.size() - 1) << run.err;
    // At most two lines: the plug-in's and the host's. For example, ImageUnder24Pixels has the
    // kTooSmall line followed by the host's.
    EXPECT_LE(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;

    // Equal names mean the run left no temporary file and made no output.
    EXPECT_EQ(folder.Names(), before);
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(std::filesystem::symlink_status(folder / before[i]).type(), kinds[i])
            << before[i];
        // Only regular files, or links that reach one, have their bytes compared.
        if (isRegularFile(folder / before[i])) {
            EXPECT_EQ(testing::FileBytes(folder / before[i]), contents[i]) << before[i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Failure, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.name);
                         });

// A 20 x 20 image is under the 24-pixel minimum, so the plug-in refuses it. Because input and
// output are one file, this checks that the refusal leaves the input byte for byte and adds no
// temporary file beside it.
TEST(FailureKeeps, TheInputWhenItWasAlsoTheOutput) {
    TempFolder folder;
    WritePng(folder, "small.png", 20, 20);
    const std::vector<uint8_t> original = testing::FileBytes(folder / "small.png");
    const testing::ToolRun run = RunTool(Correct(folder, "small.png", "small.png"));
    EXPECT_EQ(run.exitCode, kExitPluginFailed);
    EXPECT_EQ(testing::FileBytes(folder / "small.png"), original);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"small.png"});
}

}  // namespace
}  // namespace vexo::hosttool
