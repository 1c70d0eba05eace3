/*
 * Holds the format-independent parts of image input and output. The format is detected from the
 * leading bytes InputFile has already read, and reads and writes go to the PNG or TIFF half. It
 * also holds the size and channel checks readers run before taking pixel memory, the memory
 * estimates used to reserve rows, and a map from file extensions to kinds. Every failure throws
 * ToolError with its exit code, or the bad_alloc the writers pass on.
 */
#include "tools/vexo-host/images/ImageFiles.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

#include "tools/filterhost/HostImage.h"
#include "tools/vexo-host/ToolError.h"
#include "tools/vexo-host/images/InputFile.h"

namespace vexo::hosttool {
namespace {

// Compares only the prefix's length. The longest prefix passed is the PNG signature, exactly
// kLeadingBytes long.
bool StartsWith(const std::array<uint8_t, InputFile::kLeadingBytes>& bytes,
                std::initializer_list<int> prefix) {
    return std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

// Looks only at bytes already held, so the stream does not move and the reader goes on after them.
FileFormat FormatOf(const InputFile& input) {
    const auto& bytes = input.LeadingBytes();
    if (StartsWith(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) {
        return FileFormat::Png;
    }
    // Classic and big TIFF, in either byte order.
    if (StartsWith(bytes, {'I', 'I', 42, 0}) || StartsWith(bytes, {'M', 'M', 0, 42}) ||
        StartsWith(bytes, {'I', 'I', 43, 0}) || StartsWith(bytes, {'M', 'M', 0, 43})) {
        return FileFormat::Tiff;
    }
    throw ToolError(kExitBadInput,
                    input.Path() + " is not a PNG or TIFF file, the formats vexo-host reads");
}

RasterImage ReadImage(InputFile& input) {
    // FormatOf throws for anything that is neither format, so only TIFF input reaches ReadTiff.
    return FormatOf(input) == FileFormat::Png ? ReadPng(input) : ReadTiff(input);
}

RasterImage ReadImage(const std::string& path) {
    // The one InputFile lives through the whole read, so the input is opened only once.
    InputFile input(path);
    return ReadImage(input);
}

void CheckExtents(const std::string& path, uint32_t width, uint32_t height) {
    constexpr uint32_t kLargest = filterhost::HostImage::kMaxExtent;
    // Checked first, so that an empty image gets its own message rather than the size limit's.
    if (width == 0 || height == 0) {
        throw ToolError(kExitBadInput, path + " holds an empty image");
    }
    if (width > kLargest || height > kLargest) {
        throw ToolError(kExitBadInput, path + " is " + std::to_string(width) + " x " +
                                           std::to_string(height) +
                                           " pixels; the filter interface allows at most " +
                                           std::to_string(kLargest) + " on a side");
    }
}

void CheckChannels(const std::string& path, const RasterImage& image) {
    // Runs on the header description, so an image with too many channels is refused before any
    // pixel memory is taken.
    if (image.Channels() > kMaxCorrectedChannels) {
        throw ToolError(kExitBadInput, path + " has " + std::to_string(image.Channels()) +
                                           " channels (" + ColourName(image.colour) + " and " +
                                           std::to_string(image.extraChannels) +
                                           " extra); the plug-in corrects at most " +
                                           std::to_string(kMaxCorrectedChannels));
    }
}

uint64_t MostInflatedBytes(uint64_t deflatedBytes) {
    constexpr uint64_t kGreatestRatio = 1032;
    // 1,000 deflated bytes give 1,032,000. Anything above UINT64_MAX / 1032 gives UINT64_MAX
    // instead of wrapping.
    return deflatedBytes > UINT64_MAX / kGreatestRatio ? UINT64_MAX
                                                       : deflatedBytes * kGreatestRatio;
}

void ReserveRowsFor(RasterImage& image, std::optional<uint64_t> inputBytes, bool compressed) {
    // With no known length, nothing is reserved and rows grow one at a time as they are appended.
    if (!inputBytes) {
        return;
    }
    const uint64_t fileBytes = *inputBytes;
    // Ample for photographs, which compress to a third or so; data that compresses
    // further gets its room as its rows arrive.
    constexpr uint64_t kUsualRatio = 8;
    // A compressed 3,000,000-byte file allows 24,000,000 bytes. Uncompressed input, or a length
    // whose multiple would overflow, uses the file's own length.
    const uint64_t mostBytes =
        compressed && fileBytes <= UINT64_MAX / kUsualRatio ? fileBytes * kUsualRatio : fileBytes;
    // Bytes per sample come from bitsPerSample / 8: 1 for 8-bit samples, 2 for 16-bit.
    const uint64_t rowBytes =
        static_cast<uint64_t>(image.RowSamples()) * static_cast<uint64_t>(image.bitsPerSample / 8);
    // The +1 covers a final partial row, and the cap keeps the count within height, so the int32
    // cast below holds. With 24,000,000 bytes and 3,000-byte rows, 8001 rows are reserved, fewer
    // if the image is shorter.
    const uint64_t rows =
        std::min<uint64_t>(mostBytes / rowBytes + 1, static_cast<uint64_t>(image.height));
    image.ReserveRows(static_cast<int32_t>(rows));
}

void NotEnoughMemory(const std::string& path, const RasterImage& image) {
    throw ToolError(kExitOutOfMemory, "not enough memory for the " + std::to_string(image.width) +
                                          " x " + std::to_string(image.height) + " pixels of " +
                                          path);
}

void WriteImage(const std::string& path, const RasterImage& image, const std::string& shownAs) {
    // Any format other than Png goes to the TIFF writer.
    if (image.format == FileFormat::Png) {
        WritePng(path, image, shownAs);
    } else {
        WriteTiff(path, image, shownAs);
    }
}

void WriteImage(const std::string& path, const RasterImage& image) {
    WriteImage(path, image, path);
}

ExtensionKind KindOfExtension(const std::string& path) {
    // Lowercased so that .PNG and .Tiff match. Only the last extension counts, and a name without
    // one gives an empty string, so Unknown.
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png") {
        return ExtensionKind::Png;
    }
    if (extension == ".tif" || extension == ".tiff") {
        return ExtensionKind::Tiff;
    }
    // Image formats known but not read, so a caller can tell them apart from names that promise
    // nothing.
    for (const char* other : {".jpg", ".jpeg", ".bmp", ".gif", ".webp", ".psd", ".jp2", ".heic"}) {
        if (extension == other) {
            return ExtensionKind::OtherImage;
        }
    }
    return ExtensionKind::Unknown;
}

}  // namespace vexo::hosttool
