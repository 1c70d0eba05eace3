/*
 * Writes PNG and TIFF files that are malformed, truncated or unusual, for tests of how the tool
 * reads or refuses them. Well-formed PNGs go through libpng, either its simplified png_image API
 * or a write struct driven by the two setjmp helpers. Broken PNGs are built byte by byte with
 * PutChunk, which frames each chunk with its length and a CRC-32 over type and data. The zlib
 * helpers make the chunk payloads: DeflatedZeroRows stops a stream part-way, and Deflated finishes
 * it. TIFFs are written through libtiff with a ramp of sample values, and PushStripPastTheEnd
 * patches such a file so that its strip lies beyond the end.
 */
#include "tests/cli/OddFiles.h"

#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vexo::hosttool::testing {
namespace {

// libpng jumps out on error; nothing in this frame needs destroying.
bool WriteLowDepth(png_structp png, png_infop info, std::FILE* file, uint32_t width,
                   uint32_t height, int bits, png_bytep row) {
    // libpng's error handler longjmps back here, so any failure in the calls below returns false
    // and leaves png and info for the caller to destroy.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, bits, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The same row buffer is written for every line, so all rows of the image are identical.
    for (uint32_t y = 0; y < height; ++y) {
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

// Follows the same pattern as WriteLowDepth, but with Adam7 interlacing and with the colour type
// and depth supplied by the caller.
bool WriteInterlaced(png_structp png, png_infop info, std::FILE* file, const RasterImage* image,
                     int colourType, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image->width),
                 static_cast<png_uint_32>(image->height), image->bitsPerSample, colourType,
                 PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Lets libpng make the seven Adam7 passes itself, so rows can hold the image in plain row
    // order.
    png_set_interlace_handling(png);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

// Appends the value most significant byte first, as PNG stores integers: 0x0102 becomes 00 00 01
// 02.
void PutBigEndian32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// Appends one PNG chunk: the data length, the four type bytes (type's terminator is not written),
// the data, then the CRC.
void PutChunk(std::vector<uint8_t>& file, const char (&type)[5], const std::vector<uint8_t>& data) {
    PutBigEndian32(file, static_cast<uint32_t>(data.size()));
    // The CRC covers type and data but not the length, so the type's position is noted before it
    // goes in.
    const size_t typeAt = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    PutBigEndian32(file, static_cast<uint32_t>(
                             crc32(0, file.data() + typeAt, static_cast<uInt>(data.size() + 4))));
}

// The start of a zlib stream of rows of zeros, flushed but not finished.
std::vector<uint8_t> DeflatedZeroRows(size_t rowBytes, uint32_t rows) {
    // Feeds rows of zeros one at a time. The extra pass at y == rows has no input and a sync
    // flush. It pushes out everything compressed so far, without the end-of-stream marker or
    // Adler-32 trailer, so an inflater runs out of input instead of reaching an end.
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK) {
        throw std::runtime_error("deflateInit failed");
    }
    const std::vector<uint8_t> row(rowBytes, 0);
    std::vector<uint8_t> out;
    std::vector<uint8_t> chunk(1 << 16);
    for (uint32_t y = 0; y <= rows; ++y) {
        stream.next_in = const_cast<Bytef*>(row.data());
        stream.avail_in = y < rows ? static_cast<uInt>(row.size()) : 0;
        // A completely filled 64 KiB chunk means deflate may still hold output, so deflate is
        // called again until some space is left over.
        do {
            stream.next_out = chunk.data();
            stream.avail_out = static_cast<uInt>(chunk.size());
            deflate(&stream, y < rows ? Z_NO_FLUSH : Z_SYNC_FLUSH);
            // next_out has advanced past the bytes produced, so this copies exactly those bytes.
            out.insert(out.end(), chunk.data(), stream.next_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

// A whole zlib stream of `start` and then as many zeros.
std::vector<uint8_t> Deflated(const std::vector<uint8_t>& start, uint64_t zeros) {
    // Unlike DeflatedZeroRows, this ends with Z_FINISH, so the stream is complete with its
    // trailer.
    z_stream stream{};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
        throw std::runtime_error("deflateInit failed");
    }
    const std::vector<uint8_t> zeroBlock(1 << 16, 0);
    std::vector<uint8_t> out;
    std::vector<uint8_t> chunk(1 << 16);
    // Runs deflate over one input span with the given flush mode, collecting the output in 64 KiB
    // pieces until a call leaves room in the chunk.
    const auto pass = [&](const uint8_t* bytes, size_t size, int flush) {
        stream.next_in = const_cast<Bytef*>(bytes);
        stream.avail_in = static_cast<uInt>(size);
        do {
            stream.next_out = chunk.data();
            stream.avail_out = static_cast<uInt>(chunk.size());
            deflate(&stream, flush);
            out.insert(out.end(), chunk.data(), stream.next_out);
        } while (stream.avail_out == 0);
    };
    pass(start.data(), start.size(), Z_NO_FLUSH);
    // Zeros go in as blocks of at most 65536 bytes, so a huge count needs no buffer of that size.
    // For example, 100000 zeros go in as 65536 and then 34464.
    for (uint64_t left = zeros; left > 0;) {
        const size_t step = static_cast<size_t>(std::min<uint64_t>(left, zeroBlock.size()));
        pass(zeroBlock.data(), step, Z_NO_FLUSH);
        left -= step;
    }
    // Finishing with no input writes out whatever deflate still holds, followed by the zlib
    // trailer.
    pass(nullptr, 0, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

}  // namespace

// Writes the signature, an IHDR for 8-bit RGB without interlacing, the caller's chunks around one
// IDAT, then IEND.
void WritePngWithChunks(const std::string& path, uint32_t width, uint32_t height,
                        const std::vector<ExtraChunk>& chunks) {
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBigEndian32(header, width);
    PutBigEndian32(header, height);
    // Bit depth 8, colour type 2 (RGB), and compression, filter and interlace methods all 0.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    PutChunk(file, "IHDR", header);
    // The first pass puts the chunks whose afterPixels is false between IHDR and IDAT. The second
    // pass writes IDAT and then the rest, each group in the order given.
    for (const bool afterPixels : {false, true}) {
        if (afterPixels) {
            // Each row: filter type none, then zeros.
            PutChunk(file, "IDAT", Deflated({}, uint64_t{width * 3 + 1} * height));
        }
        for (const ExtraChunk& chunk : chunks) {
            if (chunk.afterPixels == afterPixels) {
                // Copied into a terminated five-byte array because PutChunk takes that form; only
                // the first four bytes reach the file.
                const char type[5] = {chunk.type[0], chunk.type[1], chunk.type[2], chunk.type[3],
                                      0};
                PutChunk(file, type, chunk.data);
            }
        }
    }
    PutChunk(file, "IEND", {});
    // The temporary stream is flushed and closed at the end of this statement.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
}

// The iCCP data is the profile name, its terminating zero, compression method 0, then the zlib
// stream.
std::vector<uint8_t> IccpChunkData(const std::vector<uint8_t>& start, uint64_t heldBytes) {
    std::vector<uint8_t> data = {'p', 'r', 'o', 'f', 'i', 'l', 'e', 0, 0};
    // The zeros make up the rest of heldBytes: a 128-byte start with heldBytes 1000 adds 872
    // zeros. If heldBytes is no more than start's size, none are added.
    const std::vector<uint8_t> deflated =
        Deflated(start, heldBytes > start.size() ? heldBytes - start.size() : 0);
    data.insert(data.end(), deflated.begin(), deflated.end());
    return data;
}

std::vector<std::string> PngChunkTypes(const std::vector<uint8_t>& file) {
    std::vector<std::string> types;
    // Starts after the 8-byte signature and stops when fewer than 8 bytes remain for a length and
    // type. A chunk that claims more data than the file holds is still listed, and it ends the
    // walk.
    for (size_t at = 8; at + 8 <= file.size();) {
        const uint32_t length = static_cast<uint32_t>(file[at]) << 24 |
                                static_cast<uint32_t>(file[at + 1]) << 16 |
                                static_cast<uint32_t>(file[at + 2]) << 8 | file[at + 3];
        types.emplace_back(file.begin() + static_cast<ptrdiff_t>(at + 4),
                           file.begin() + static_cast<ptrdiff_t>(at + 8));
        // Length, type and CRC take 12 bytes besides the data, so an IHDR of length 13 at offset 8
        // moves the walk to 33.
        at += 12 + size_t{length};
    }
    return types;
}

void WriteCutPng(const std::string& path, const CutPng& d) {
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBigEndian32(header, d.width);
    PutBigEndian32(header, d.height);
    // Interlace method 1 is Adam7; the compression and filter methods stay 0.
    header.insert(header.end(),
                  {static_cast<uint8_t>(d.bitDepth), static_cast<uint8_t>(d.colourType), 0, 0,
                   static_cast<uint8_t>(d.interlaced ? 1 : 0)});
    PutChunk(file, "IHDR", header);
    if (d.paddingBytes > 0) {
        // The type's lowercase first letter marks the chunk ancillary, so a reader may skip it; it
        // only lengthens the file.
        PutChunk(file, "vxPd", std::vector<uint8_t>(d.paddingBytes, 0));
    }
    // Samples per pixel by colour type: 3 for type 2 (RGB), 4 for type 6 (RGB with alpha), 2 for
    // type 4 (gray with alpha), and 1 for any other.
    const int channels = d.colourType == 2 ? 3 : d.colourType == 6 ? 4 : d.colourType == 4 ? 2 : 1;
    // For 8-bit RGB at the default width of 32767, this is 98301 bytes. One more byte per row, for
    // the filter type, is added below.
    const size_t rowBytes = size_t{d.width} * static_cast<size_t>(channels * d.bitDepth / 8);
    // Each row: filter type none, then zeros.
    PutChunk(file, "IDAT", DeflatedZeroRows(rowBytes + 1, d.rows));
    // No IEND follows and the IDAT stream is unfinished, so the file ends inside the pixel data.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
}

// Written by libpng's simplified API with a two-entry palette of black and white.
void WritePalettePng(const std::string& path, uint32_t width, uint32_t height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 2;
    const unsigned char colours[] = {0, 0, 0, 255, 255, 255};
    std::vector<unsigned char> indices(width * height);
    // Indices alternate 0 and 1 through the buffer as a whole, so with an odd width each row
    // starts on the other colour from the row above.
    for (size_t i = 0; i < indices.size(); ++i) {
        indices[i] = static_cast<unsigned char>(i % 2);
    }
    // A row stride of zero lets libpng treat the rows as packed, width entries each.
    if (!png_image_write_to_file(&image, path.c_str(), 0, indices.data(), 0, colours)) {
        throw std::runtime_error(image.message);
    }
}

void WriteGrayPngOfDepth(const std::string& path, uint32_t width, uint32_t height, int bits) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Bytes per row round up: width 5 at 2 bits is 10 bits, so 2 bytes. Every byte holds the same
    // fill value.
    std::vector<png_byte> row((width * static_cast<uint32_t>(bits) + 7) / 8, 0x5A);
    // If fopen failed, the writer never runs and ok is false. Either way, the struct is destroyed
    // and the file closed before the throw.
    const bool ok = file && WriteLowDepth(png, info, file, width, height, bits, row.data());
    png_destroy_write_struct(&png, &info);
    if (file) {
        std::fclose(file);
    }
    if (!ok) {
        throw std::runtime_error("cannot write " + path);
    }
}

void WriteGray16Png(const std::string& path, const std::vector<uint16_t>& samples) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // One row, whose width is the number of samples.
    image.width = static_cast<png_uint_32>(samples.size());
    image.height = 1;
    // The linear gray format takes 16-bit samples, so the file holds them at 16 bits.
    image.format = PNG_FORMAT_LINEAR_Y;
    if (!png_image_write_to_file(&image, path.c_str(), 0, samples.data(), 0, nullptr)) {
        throw std::runtime_error(image.message);
    }
}

void WriteInterlacedPng(const std::string& path, const RasterImage& image) {
    // 1 for 8-bit samples; otherwise each sample is stored as two bytes.
    const size_t bytesPerSample = static_cast<size_t>(image.bitsPerSample / 8);
    const size_t rowBytes = image.RowSamples() * bytesPerSample;
    // PNG's order: most significant byte first.
    std::vector<png_byte> pixels(rowBytes * static_cast<size_t>(image.height));
    for (size_t i = 0; i < image.samples.size(); ++i) {
        if (bytesPerSample == 1) {
            pixels[i] = static_cast<png_byte>(image.samples[i]);
        } else {
            // A 16-bit sample 0x1234 becomes the bytes 0x12 then 0x34.
            pixels[2 * i] = static_cast<png_byte>(image.samples[i] >> 8);
            pixels[2 * i + 1] = static_cast<png_byte>(image.samples[i]);
        }
    }
    // One pointer per row into the single packed buffer, as png_write_image takes them.
    std::vector<png_bytep> rows(static_cast<size_t>(image.height));
    for (size_t y = 0; y < rows.size(); ++y) {
        rows[y] = pixels.data() + y * rowBytes;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Any extra channel makes the file RGB with alpha.
    const int colourType = image.extraChannels > 0 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    const bool ok = file && WriteInterlaced(png, info, file, &image, colourType, rows.data());
    png_destroy_write_struct(&png, &info);
    if (file) {
        std::fclose(file);
    }
    if (!ok) {
        throw std::runtime_error("cannot write " + path);
    }
}

void WriteOddTiff(const std::string& path, const OddTiff& d) {
    // Each page sets its tags again and is ended by TIFFWriteDirectory, which starts the next
    // directory.
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) {
        throw std::runtime_error("cannot write " + path);
    }
    const uint32_t tileSide = 16;
    const size_t bytesPerSample = d.bitsPerSample / 8;
    for (int page = 0; page < d.pages; ++page) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, d.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, d.height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, d.bitsPerSample);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, d.samplesPerPixel);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, d.photometric);
        TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, d.sampleFormat);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, d.planarConfig);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, d.compression);
        if (d.rowsPerStrip > 0) {
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, d.rowsPerStrip);
        }
        // When writtenRows is below height, fewer scanlines are written than the header declares.
        const uint32_t rows = std::min(d.height, d.writtenRows);
        // An RGB image with more than three samples per pixel declares one unassociated alpha.
        if (d.samplesPerPixel > 3 && d.photometric == PHOTOMETRIC_RGB) {
            const uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &alpha);
        }
        // Each sample its own value, so that a layout mix-up shows.
        const auto value = [&](uint32_t x, uint32_t y, uint32_t s) {
            // A ramp: x 2, y 1, sample 1 gives 6 + 5 + 17 = 28. 8-bit samples wrap at 256 and
            // 16-bit samples at 65536.
            return (x * 3 + y * 5 + s * 17) % (d.bitsPerSample == 8 ? 256u : 65536u);
        };
        const auto put = [&](std::vector<uint8_t>& buffer, size_t index, uint32_t v) {
            if (bytesPerSample == 1) {
                buffer[index] = static_cast<uint8_t>(v);
            } else {
                const auto sample = static_cast<uint16_t>(v);
                // Two-byte samples go in host byte order, which is the order libtiff uses by
                // default for a new file.
                std::memcpy(buffer.data() + 2 * index, &sample, 2);
            }
        };
        if (d.tiled) {
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tileSide);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, tileSide);
            // The size is taken after the tile tags are set, so libtiff computes it for a 16 by 16
            // tile of this layout.
            std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tiff)));
            for (uint32_t ty = 0; ty < d.height; ty += tileSide) {
                for (uint32_t tx = 0; tx < d.width; tx += tileSide) {
                    // Every tile is filled whole, with ramp values past the image's right and
                    // bottom edges; writtenRows does not limit tiled output.
                    for (uint32_t y = 0; y < tileSide; ++y) {
                        for (uint32_t x = 0; x < tileSide; ++x) {
                            for (uint32_t s = 0; s < d.samplesPerPixel; ++s) {
                                put(tile, (y * tileSide + x) * d.samplesPerPixel + s,
                                    value(tx + x, ty + y, s));
                            }
                        }
                    }
                    // Written as sample 0 only, so each tile carries all samples interleaved.
                    TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0);
                }
            }
        } else if (d.planarConfig == PLANARCONFIG_SEPARATE) {
            std::vector<uint8_t> row(d.width * bytesPerSample);
            // Each plane's rows are written in full before the next plane's, with s naming the
            // plane.
            for (uint16_t s = 0; s < d.samplesPerPixel; ++s) {
                for (uint32_t y = 0; y < rows; ++y) {
                    for (uint32_t x = 0; x < d.width; ++x) {
                        put(row, x, value(x, y, s));
                    }
                    TIFFWriteScanline(tiff, row.data(), y, s);
                }
            }
        } else {
            // Interleaved layout: each pixel's samples sit side by side in the row.
            std::vector<uint8_t> row(d.width * d.samplesPerPixel * bytesPerSample);
            for (uint32_t y = 0; y < rows; ++y) {
                for (uint32_t x = 0; x < d.width; ++x) {
                    for (uint32_t s = 0; s < d.samplesPerPixel; ++s) {
                        put(row, x * d.samplesPerPixel + s, value(x, y, s));
                    }
                }
                TIFFWriteScanline(tiff, row.data(), y, 0);
            }
        }
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
}

void PushStripPastTheEnd(const std::string& path, uint32_t bytes) {
    std::vector<uint8_t> file;
    {
        std::ifstream in(path, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Reads size bytes at the given offset as little-endian. file.at throws when a read would pass
    // the end, so a bad directory offset throws instead of reading past the buffer.
    const auto get = [&](size_t at, int size) {
        uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i) {
            value = value << 8 | file.at(at + static_cast<size_t>(i));
        }
        return value;
    };
    // Checks only the first byte-order byte and the magic number 42, read little-endian.
    if (file.size() < 8 || file[0] != 'I' || get(2, 2) != 42) {
        throw std::runtime_error(path + " is no little-endian classic TIFF");
    }
    // Offset of the first directory; later directories are not searched.
    const uint32_t directory = get(4, 4);
    for (uint32_t i = 0; i < get(directory, 2); ++i) {
        // After the 2-byte entry count, each entry is 12 bytes: tag, type, count, then the value
        // or an offset to it.
        const size_t entry = directory + 2 + 12 * size_t{i};
        constexpr uint32_t kStripOffsets = 273;
        constexpr uint32_t kLong = 4;
        if (get(entry, 2) == kStripOffsets) {
            // A single LONG value fits in the entry itself, so its four bytes at entry + 8 are the
            // strip's offset.
            if (get(entry + 2, 2) != kLong || get(entry + 4, 4) != 1) {
                throw std::runtime_error(path + " has more than one strip");
            }
            // For example, a 1000-byte file with bytes 10 gets offset 1010, written little-endian.
            const uint32_t offset = static_cast<uint32_t>(file.size()) + bytes;
            for (size_t b = 0; b < 4; ++b) {
                file[entry + 8 + b] = static_cast<uint8_t>(offset >> (8 * b));
            }
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(file.data()),
                       static_cast<std::streamsize>(file.size()));
            return;
        }
    }
    // Reached when no entry in the first directory is StripOffsets.
    throw std::runtime_error(path + " has no strip offsets");
}

}  // namespace vexo::hosttool::testing
