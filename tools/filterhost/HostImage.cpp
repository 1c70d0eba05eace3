/*
 * Keeps an image planar: all rows of plane 0, then plane 1, and so on, each sample one or two
 * bytes deep. The constructor checks extents, plane count and depth, then sizes the byte vector;
 * resize zero-fills it. SampleOffset bounds-checks a place and turns it into a byte offset, and
 * Sample and SetSample read and write through it. PlaneBytes gives the unchecked start of a plane.
 */
#include "tools/filterhost/HostImage.h"

#include <cstring>
#include <stdexcept>

namespace vexo::filterhost {

HostImage::HostImage(int32_t width, int32_t height, int planes, int bitsPerSample)
    : width_(width), height_(height), planes_(planes), bitsPerSample_(bitsPerSample) {
    if (width < 0 || height < 0 || width > kMaxExtent || height > kMaxExtent) {
        throw std::invalid_argument("image extents must lie in 0..32767");
    }
    if (planes < 1 || planes > kMaxPlanes) {
        throw std::invalid_argument("an image has 1 to 16 planes");
    }
    if (bitsPerSample != 8 && bitsPerSample != 16) {
        throw std::invalid_argument("samples are 8 or 16 bits");
    }
    bytes_.resize(static_cast<size_t>(width) * static_cast<size_t>(height) *
                  static_cast<size_t>(planes) * static_cast<size_t>(BytesPerSample()));
}

size_t HostImage::SampleOffset(int plane, int32_t x, int32_t y) const {
    if (plane < 0 || plane >= planes_ || x < 0 || x >= width_ || y < 0 || y >= height_) {
        throw std::out_of_range("sample outside the image");
    }
    // Take width 4, height 3, plane 1, x 2, y 1. The index is (1*3+1)*4+2 = 18, which is byte 36
    // for 16-bit samples.
    const size_t index =
        (static_cast<size_t>(plane) * static_cast<size_t>(height_) + static_cast<size_t>(y)) *
            static_cast<size_t>(width_) +
        static_cast<size_t>(x);
    return index * static_cast<size_t>(BytesPerSample());
}

uint16_t HostImage::Sample(int plane, int32_t x, int32_t y) const {
    const std::byte* at = bytes_.data() + SampleOffset(plane, x, y);
    if (bitsPerSample_ == 8) {
        return static_cast<uint16_t>(*at);
    }
    uint16_t value;
    // memcpy reads the two bytes in native byte order without casting the byte pointer.
    std::memcpy(&value, at, sizeof value);
    return value;
}

void HostImage::SetSample(int plane, int32_t x, int32_t y, uint16_t value) {
    std::byte* at = bytes_.data() + SampleOffset(plane, x, y);
    if (bitsPerSample_ == 8) {
        // Only 8-bit values are range-checked. A 16-bit sample accepts any uint16_t, including
        // values above kMax16.
        if (value > kMax8) {
            throw std::invalid_argument("8-bit samples lie in 0..255");
        }
        *at = static_cast<std::byte>(value);
    } else {
        std::memcpy(at, &value, sizeof value);
    }
}

// The plane is not checked here. A plane outside 0..planes-1 gives a pointer outside the samples.
std::byte* HostImage::PlaneBytes(int plane) {
    return bytes_.data() + static_cast<size_t>(plane) * static_cast<size_t>(width_) *
                               static_cast<size_t>(height_) * static_cast<size_t>(BytesPerSample());
}

const std::byte* HostImage::PlaneBytes(int plane) const {
    // The const overload reuses the non-const one. The const_cast is only there to compute the
    // address, which is handed back as const.
    return const_cast<HostImage*>(this)->PlaneBytes(plane);
}

}  // namespace vexo::filterhost
