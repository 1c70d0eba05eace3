/*
 * Checks that images survive a write and a read, and that bad files are refused. Files come from
 * WriteImage or from helpers that make layouts WriteImage does not, such as interlaced,
 * plane-by-plane or indexed files. They are read back with ReadImage and compared field by field.
 * Refusals all go through ExpectRefused, which wants a ToolError with the bad-input code and a
 * one-line message. Extension lookup is checked on names alone, with no files.
 */
#include <gtest/gtest.h>

#include <tiffio.h>

#include <string>
#include <vector>

#include "tests/cli/OddFiles.h"
#include "tests/cli/ToolTestSupport.h"
#include "tools/vexo-host/ToolError.h"
#include "tools/vexo-host/images/ImageFiles.h"

namespace vexo::hosttool {
namespace {

using testing::PatternImage;
using testing::TempFolder;

// One pixel layout to round-trip: file format, colour model, extra channels beyond the colour
// ones, and bits per sample.
struct Kind {
    FileFormat format;
    ColourModel colour;
    int extras;
    int bits;
};

// Builds the label SCOPED_TRACE prints for a layout: format and colour names, then "+", the extra
// count, and the depth. One RGB layout with one extra channel at 16 bits ends in "+1 16-bit".
std::string Describe(const Kind& k) {
    return std::string(FormatName(k.format)) + " " + ColourName(k.colour) + "+" +
           std::to_string(k.extras) + " " + std::to_string(k.bits) + "-bit";
}

// Sixteen layouts the writer must produce, eight per format. PNG covers gray and RGB, each with
// and without one extra channel, at 8 and 16 bits. TIFF adds CMYK and an RGB with two extras, at a
// mix of depths.
const Kind kWritableKinds[] = {
    {FileFormat::Png, ColourModel::Gray, 0, 8},  {FileFormat::Png, ColourModel::Gray, 1, 8},
    {FileFormat::Png, ColourModel::Rgb, 0, 8},   {FileFormat::Png, ColourModel::Rgb, 1, 8},
    {FileFormat::Png, ColourModel::Gray, 0, 16}, {FileFormat::Png, ColourModel::Gray, 1, 16},
    {FileFormat::Png, ColourModel::Rgb, 0, 16},  {FileFormat::Png, ColourModel::Rgb, 1, 16},
    {FileFormat::Tiff, ColourModel::Gray, 0, 8}, {FileFormat::Tiff, ColourModel::Gray, 1, 16},
    {FileFormat::Tiff, ColourModel::Rgb, 0, 8},  {FileFormat::Tiff, ColourModel::Rgb, 1, 16},
    {FileFormat::Tiff, ColourModel::Cmyk, 0, 8}, {FileFormat::Tiff, ColourModel::Cmyk, 0, 16},
    {FileFormat::Tiff, ColourModel::Cmyk, 1, 8}, {FileFormat::Tiff, ColourModel::Rgb, 2, 8},
};

TEST(ImageFiles, EveryKindComesBackAsWritten) {
    TempFolder folder;
    for (const Kind& kind : kWritableKinds) {
        SCOPED_TRACE(Describe(kind));
        // Width and height differ, so a reader that swapped them would fail the size checks.
        RasterImage image = PatternImage(kind.format, kind.colour, kind.extras, kind.bits, 23, 17);
        // The name has no extension and is reused for every layout. Each write replaces the last
        // file, and the format read back must come from the file's bytes.
        const std::string path = folder / "image";
        WriteImage(path, image);
        const RasterImage back = ReadImage(path);
        EXPECT_EQ(back.format, kind.format);
        EXPECT_EQ(back.width, 23);
        EXPECT_EQ(back.height, 17);
        EXPECT_EQ(back.colour, kind.colour);
        EXPECT_EQ(back.extraChannels, kind.extras);
        EXPECT_EQ(back.bitsPerSample, kind.bits);
        EXPECT_EQ(back.samples, image.samples);
        // No profile was set, so the reader must not supply one of its own.
        EXPECT_TRUE(back.iccProfile.empty());
    }
}

// Exif data as a camera writes it, big-endian: one entry, the orientation (6: the
// stored rows are the picture's columns, turned a quarter).
const std::vector<uint8_t> kExifTurnedAQuarter = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0,
                                                  3,   0,   0, 0,  1, 0, 6, 0, 0, 0, 0,    0,    0};

TEST(ImageFiles, PngKeepsProfileResolutionColourChunksAndExif) {
    TempFolder folder;
    RasterImage image = PatternImage(FileFormat::Png, ColourModel::Rgb, 1, 16, 8, 8);
    image.iccProfile = testing::MinimalIccProfile("RGB ");
    image.png.iccProfileName = "test profile";
    // The two axes differ, so swapped values would not compare equal.
    image.resolution = Resolution{3780, 1890, Resolution::Unit::Metre};
    image.png.gamma = 0.45455;
    image.png.chromaticities =
        std::array<int32_t, 8>{31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
    image.png.background = std::vector<uint16_t>{65535, 32768, 0};
    image.png.exif = kExifTurnedAQuarter;
    WriteImage(folder / "a.png", image);
    const RasterImage back = ReadImage(folder / "a.png");
    EXPECT_EQ(back.iccProfile, image.iccProfile);
    EXPECT_EQ(back.png.iccProfileName, "test profile");
    EXPECT_EQ(back.resolution, image.resolution);
    // Asserted, not expected, because the next line dereferences the optional.
    ASSERT_TRUE(back.png.gamma);
    // PNG stores gamma as an integer count of 100000ths, so 0.45455 is written as 45455 and read
    // back only approximately.
    EXPECT_NEAR(*back.png.gamma, 0.45455, 1e-5);
    EXPECT_EQ(back.png.chromaticities, image.png.chromaticities);
    EXPECT_EQ(back.png.background, image.png.background);
    EXPECT_EQ(back.png.exif, image.png.exif);
    const std::vector<std::string> chunks =
        testing::PngChunkTypes(testing::FileBytes(folder / "a.png"));
    // Exif must be written once, not once per place the writer could put it.
    EXPECT_EQ(std::count(chunks.begin(), chunks.end(), "eXIf"), 1);

    // A second image covers what the RGB one cannot: an sRGB intent, and a one-value transparent
    // colour and background for gray.
    RasterImage gray = PatternImage(FileFormat::Png, ColourModel::Gray, 0, 8, 8, 8);
    gray.png.srgbIntent = 1;
    gray.png.transparentColour = std::vector<uint16_t>{7};
    gray.png.background = std::vector<uint16_t>{200};
    // With no unit, only the ratio of the two values is stored, and it must still come back as 10
    // and 20.
    gray.resolution = Resolution{10, 20, Resolution::Unit::None};
    WriteImage(folder / "b.png", gray);
    const RasterImage grayBack = ReadImage(folder / "b.png");
    EXPECT_EQ(grayBack.png.srgbIntent, 1);
    // libpng's chromaticities for sRGB, which the file does not have.
    EXPECT_FALSE(grayBack.png.chromaticities);
    EXPECT_EQ(grayBack.png.transparentColour, gray.png.transparentColour);
    EXPECT_EQ(grayBack.png.background, gray.png.background);
    EXPECT_EQ(grayBack.resolution, gray.resolution);
}

// libpng's own limit for a chunk's memory is 8,000,000 bytes.
TEST(ImageFiles, PngKeepsAProfileLongerThanLibpngsOwnLimit) {
    TempFolder folder;
    RasterImage image = PatternImage(FileFormat::Png, ColourModel::Rgb, 0, 8, 8, 8);
    // 8,000,400 bytes is 400 past that limit, so the reader must raise the limit to read the
    // profile back.
    image.iccProfile = testing::MinimalIccProfile("RGB ", 8'000'400);
    WriteImage(folder / "a.png", image);
    EXPECT_EQ(ReadImage(folder / "a.png").iccProfile, image.iccProfile);
}

// The eXIf chunk is placed after the image data, so the reader must also take chunks met after the
// pixels.
TEST(ImageFiles, PngKeepsExifThatComesAfterThePixels) {
    TempFolder folder;
    testing::WritePngWithChunks(folder / "late.png", 8, 8,
                                {{"eXIf", kExifTurnedAQuarter, /*afterPixels=*/true}});
    const RasterImage image = ReadImage(folder / "late.png");
    EXPECT_EQ(image.png.exif, kExifTurnedAQuarter);
}

TEST(ImageFiles, TiffKeepsProfileResolutionCompressionAndAlphaKind) {
    TempFolder folder;
    // A 16-bit CMYK with one extra channel is not among kWritableKinds, which has that only at 8
    // bits.
    RasterImage image = PatternImage(FileFormat::Tiff, ColourModel::Cmyk, 1, 16, 8, 8);
    image.iccProfile = testing::MinimalIccProfile("CMYK");
    image.resolution = Resolution{300, 150, Resolution::Unit::Inch};
    image.tiff.compression = COMPRESSION_LZW;
    image.tiff.predictor = PREDICTOR_HORIZONTAL;
    // The extra channel is marked as associated alpha and must read back with the same kind, not a
    // default one.
    image.tiff.extraSampleKinds = {EXTRASAMPLE_ASSOCALPHA};
    // The samples are compared unchanged below, so orientation is kept as a tag and the pixels are
    // not turned.
    image.tiff.orientation = ORIENTATION_BOTRIGHT;
    WriteImage(folder / "a.tif", image);
    const RasterImage back = ReadImage(folder / "a.tif");
    EXPECT_EQ(back.samples, image.samples);
    EXPECT_EQ(back.iccProfile, image.iccProfile);
    EXPECT_EQ(back.resolution, image.resolution);
    EXPECT_EQ(back.tiff.compression, COMPRESSION_LZW);
    EXPECT_EQ(back.tiff.predictor, PREDICTOR_HORIZONTAL);
    EXPECT_EQ(back.tiff.extraSampleKinds, image.tiff.extraSampleKinds);
    EXPECT_EQ(back.tiff.orientation, ORIENTATION_BOTRIGHT);

    // A lossy input compression is not repeated on the way out.
    image.tiff.compression = COMPRESSION_JPEG;
    // A third unit, centimetres, is covered while the second file is written.
    image.resolution = Resolution{40, 40, Resolution::Unit::Centimetre};
    WriteImage(folder / "b.tif", image);
    const RasterImage lossless = ReadImage(folder / "b.tif");
    // JPEG asked for and LZW found, with equal samples: the lossy setting is replaced and nothing
    // is lost.
    EXPECT_EQ(lossless.tiff.compression, COMPRESSION_LZW);
    EXPECT_EQ(lossless.samples, image.samples);
    EXPECT_EQ(lossless.resolution, image.resolution);
}

TEST(ImageFiles, Reads16BitPngSamplesInEitherByteOrderOfTheMachine) {
    TempFolder folder;
    // Each value's high and low bytes differ, as in 0x1234 and 0xFF01, so a reader that swapped
    // bytes would fail.
    const std::vector<uint16_t> samples = {0x0000, 0x1234, 0xFF01, 0xFFFF};
    testing::WriteGray16Png(folder / "deep.png", samples);
    const RasterImage image = ReadImage(folder / "deep.png");
    ASSERT_EQ(image.bitsPerSample, 16);
    EXPECT_EQ(image.samples, samples);
}

TEST(ImageFiles, ReadsInterlacedPngFiles) {
    TempFolder folder;
    for (const int bits : {8, 16}) {
        // 29 by 19 is not a multiple of 8, so some interlace passes cover partial blocks.
        const RasterImage image = PatternImage(FileFormat::Png, ColourModel::Rgb, 1, bits, 29, 19);
        testing::WriteInterlacedPng(folder / "interlaced.png", image);
        const RasterImage back = ReadImage(folder / "interlaced.png");
        EXPECT_EQ(back.bitsPerSample, bits);
        EXPECT_EQ(back.samples, image.samples) << bits << "-bit";
    }
}

TEST(ImageFiles, ReadsTiffSamplesStoredPlaneByPlane) {
    TempFolder folder;
    // Fields left out keep OddTiff's defaults; the separate copy differs only in planar
    // configuration.
    testing::OddTiff interleaved{.bitsPerSample = 16, .samplesPerPixel = 3, .photometric = 2};
    testing::OddTiff separate = interleaved;
    separate.planarConfig = PLANARCONFIG_SEPARATE;
    testing::WriteOddTiff(folder / "contig.tif", interleaved);
    testing::WriteOddTiff(folder / "separate.tif", separate);
    const RasterImage a = ReadImage(folder / "contig.tif");
    const RasterImage b = ReadImage(folder / "separate.tif");
    EXPECT_EQ(a.samples, b.samples);
    // Equal files alone could be equally wrong, so one sample is also checked against a fixed
    // value, 45.
    EXPECT_EQ(a.samples[a.SampleIndex(2, 1, 2)], 2 * 3 + 1 * 5 + 2 * 17);
}

// Passes only if ReadImage throws a ToolError with the bad-input code, a message containing the
// given text, and no newline. A read that returns adds a failure. Any other exception escapes to
// gtest, which fails the test.
void ExpectRefused(const std::string& path, const std::string& message) {
    try {
        ReadImage(path);
        ADD_FAILURE() << path << " was read";
    } catch (const ToolError& e) {
        EXPECT_EQ(e.Code(), kExitBadInput) << e.what();
        EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
    }
}

TEST(ImageFiles, RefusesWhatItCannotCorrectAndSaysWhy) {
    TempFolder folder;
    using testing::OddTiff;
    testing::WritePalettePng(folder / "palette.png", 30, 30);
    testing::WriteGrayPngOfDepth(folder / "four-bit.png", 30, 30, 4);
    // 40000 is above the 32767 allowed in either dimension.
    testing::WriteGrayPngOfDepth(folder / "wide.png", 40000, 1, 8);
    // Each TIFF has one thing the reader refuses; the two colour refusals also check that the
    // message starts with the file name.
    const struct {
        const char* name;
        OddTiff tiff;
        const char* message;
    } tiffs[] = {
        {"signed.tif",
         {.bitsPerSample = 16, .sampleFormat = SAMPLEFORMAT_INT},
         "signed or floating-point TIFF files are not supported"},
        {"float.tif",
         {.bitsPerSample = 32, .sampleFormat = SAMPLEFORMAT_IEEEFP},
         "32-bit samples are not supported"},
        {"white.tif", {.photometric = PHOTOMETRIC_MINISWHITE}, "white-is-zero gray"},
        {"lab.tif",
         {.samplesPerPixel = 3, .photometric = PHOTOMETRIC_CIELAB},
         "lab.tif: L*a*b* colour is not supported (gray, RGB and CMYK are)"},
        {"ycbcr.tif",
         {.samplesPerPixel = 3, .photometric = PHOTOMETRIC_YCBCR},
         "ycbcr.tif: YCbCr colour is not supported (gray, RGB and CMYK are)"},
        {"tiled.tif", {.tiled = true}, "tiled TIFF files are not supported"},
        {"pages.tif", {.pages = 2}, "multi-page TIFF files are not supported"},
    };
    for (const auto& t : tiffs) {
        // The same folder holds every case, each under its own name.
        testing::WriteOddTiff(folder / t.name, t.tiff);
        ExpectRefused(folder / t.name, t.message);
    }
    // libtiff says nothing of a header that points to no directory, classic or big.
    const std::vector<uint8_t> noDirectory[] = {
        {'I', 'I', 42, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {'M', 'M', 0, 43, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    for (const std::vector<uint8_t>& bytes : noDirectory) {
        // Both headers are written under one name in turn, and each must give the same message.
        testing::WriteBytes(folder / "empty.tif", bytes);
        ExpectRefused(folder / "empty.tif",
                      "empty.tif is not a valid TIFF file: it holds no image (its header points "
                      "to none)");
    }
    // Where libtiff counts the bytes it got as the file's length less the strip's
    // offset, gone negative.
    testing::WriteOddTiff(folder / "cut.tif", {.rowsPerStrip = 32});
    // Moves the strip's start 1,000,000 bytes beyond the end of the file.
    testing::PushStripPastTheEnd(folder / "cut.tif", 1'000'000);
    const std::string cutLength = std::to_string(testing::FileBytes(folder / "cut.tif").size());
    // With a file of N bytes, the data reach N + 1,000,000 + 1,024 (32 * 32). A 5,000-byte file
    // gives "ends early, at byte 5000, where its data reach to byte 1006024".
    ExpectRefused(folder / "cut.tif",
                  "cut.tif is not a valid TIFF file: the file ends early, at byte " + cutLength +
                      ", where its data reach to byte " +
                      std::to_string(std::stoull(cutLength) + 1'000'000 + 32 * 32) +
                      " (row 1 of 32)");

    ExpectRefused(folder / "palette.png", "indexed-colour PNG files are not supported");
    ExpectRefused(folder / "four-bit.png", "4-bit samples are not supported (8 and 16 are)");
    ExpectRefused(folder / "wide.png",
                  "40000 x 1 pixels; the filter interface allows at most 32767");

    // A hundred bytes is enough to test, but carries neither format's signature.
    testing::WriteBytes(folder / "text.png", std::vector<uint8_t>(100, 'a'));
    ExpectRefused(folder / "text.png", "is not a PNG or TIFF file");
    // Two bytes are too few to tell any format.
    testing::WriteBytes(folder / "short", {0x89, 'P'});
    ExpectRefused(folder / "short", "is too short to be an image file");
    WriteImage(folder / "whole.png", PatternImage(FileFormat::Png, ColourModel::Rgb, 0, 8));
    std::vector<uint8_t> cut = testing::FileBytes(folder / "whole.png");
    cut.resize(cut.size() / 2);
    testing::WriteBytes(folder / "cut.png", cut);
    // Only the prefix is checked; the rest of the message depends on where the halved file breaks
    // off.
    ExpectRefused(folder / "cut.png", "is not a valid PNG file: ");
    WriteImage(folder / "whole.tif", PatternImage(FileFormat::Tiff, ColourModel::Rgb, 0, 8));
    cut = testing::FileBytes(folder / "whole.tif");
    cut.resize(cut.size() / 2);
    testing::WriteBytes(folder / "cut.tif", cut);
    ExpectRefused(folder / "cut.tif", "is not a valid TIFF file: ");
    // The message ends in the system's text for the error, so this expects the English one.
    ExpectRefused(folder / "missing.png",
                  "cannot read " + folder / "missing.png" + ": No such file or directory");
    // A folder is refused with its own reason, not as an unreadable file.
    ExpectRefused(folder.Path().string(), "it is a folder");
}

// Matching ignores case and uses only the last extension. A dot in a folder name, or a bare "png"
// with no dot, does not count.
TEST(ImageFiles, TellsFormatsByExtension) {
    const struct {
        const char* name;
        ExtensionKind kind;
    } cases[] = {
        {"a.png", ExtensionKind::Png},        {"dir.d/A.PNG", ExtensionKind::Png},
        {"a.tif", ExtensionKind::Tiff},       {"a.TIFF", ExtensionKind::Tiff},
        {"a.jpg", ExtensionKind::OtherImage}, {"a.jpeg", ExtensionKind::OtherImage},
        {"a", ExtensionKind::Unknown},        {"a.out", ExtensionKind::Unknown},
        {"png", ExtensionKind::Unknown},      {".png.x", ExtensionKind::Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KindOfExtension(c.name), c.kind) << c.name;
    }
}

}  // namespace
}  // namespace vexo::hosttool
