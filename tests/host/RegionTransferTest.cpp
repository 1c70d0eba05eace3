/*
 * Checks the region transfer behind the adapter's GetData and PutData, both against a FilterHost
 * and against in-memory CAImageBuffer images. On the host path each call is expected to make
 * exactly one data request, for the input rect on a read or the output rect on a write, over the
 * planes that the channel selector names. Samples are converted between the host's depth and the
 * buffer's depth, and writes show in the host image only after CommitOutput. On the memory path
 * the image passed as the call's argument is copied and the host is not asked. Expected values are
 * built independently through BufferIndex, MemoryImage::Index and the scaling helpers.
 */
#include "host/RegionTransfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/CAImageBuffer.h"
#include "tests/host/HostCall.h"
#include "tests/host/HostSide.h"
#include "tests/host/TransferScaling.h"
#include "tools/filterhost/FilterHost.h"

namespace {

using vexo::filterhost::DataRequest;
using vexo::filterhost::FilterHost;
using vexo::filterhost::HostFaults;
using vexo::filterhost::HostImage;
using vexo::filterhost::HostRect;
using vexo::testing::Convert;
using vexo::testing::ReadScale;
using vexo::testing::WriteScale;

// The region of every test: columns 2-5 of rows 1-3 of a 7 x 5 image.
CARect Region() {
    // CARect arguments run left, right, top, bottom here, so this is the same area as kRegion,
    // whose HostRect fields run top, left, bottom, right.
    return CARect(2, 6, 1, 4);
}
const HostRect kRegion{1, 2, 4, 6};
// The region is 4 wide and 3 high, so one plane of the caller's buffer holds 12 samples.
constexpr int kWidth = 4;
constexpr int kHeight = 3;
constexpr int kImageWidth = 7;
constexpr int kImageHeight = 5;
// The host image has four planes so that plane 3 exists for selector 8; the in-memory images hold
// at most three.
constexpr int kImagePlanes = 4;

// A channel selector value, the inclusive plane range the host is expected to be asked for, and
// the layout in which the caller's buffer is then laid out.
struct Selector {
    int32_t value;
    int16_t firstPlane;
    int16_t lastPlane;
    CAImageLayout bufferLayout;
};

// Three single-plane selectors and two three-plane ones; the three-plane pair differs only in
// buffer layout, pixel by pixel for 15 and plane after plane for 16.
const Selector kSelectors[] = {{5, 0, 0, CAImageSinglePlane},
                               {7, 2, 2, CAImageSinglePlane},
                               {8, 3, 3, CAImageSinglePlane},
                               {15, 0, 2, CAImageInterleaved},
                               {16, 0, 2, CAImagePlanar}};

// Sample k (0 for the first plane) at row y, column x of the caller's buffer.
std::size_t BufferIndex(CAImageLayout layout, int k, int y, int x) {
    // Interleaved buffers hold three samples per pixel, since only the three-plane selectors use
    // them: k 1, y 2, x 3 gives 2*12 + 3*3 + 1 = 34. Planar puts each plane's 12 samples after the
    // previous plane's, and a single plane ignores k.
    switch (layout) {
        case CAImageInterleaved:
            return static_cast<std::size_t>(y * 3 * kWidth + x * 3 + k);
        case CAImagePlanar:
            return static_cast<std::size_t>(k * kHeight * kWidth + y * kWidth + x);
        default:
            return static_cast<std::size_t>(y * kWidth + x);
    }
}

std::size_t BufferSamples(const Selector& s) {
    // The number of planes in the range times 12; for example, selector 15 gives 3 * 12 = 36.
    return static_cast<std::size_t>(s.lastPlane - s.firstPlane + 1) * kWidth * kHeight;
}

// Samples of either width, viewed as numbers: a caller's buffer or the pixels of
// an in-memory image.
struct Samples {
    // A width of 8 stores samples in narrow and any other width stores them in wide; only that
    // vector is filled, and every accessor chooses the vector the same way.
    int bits;
    std::vector<uint8_t> narrow;
    std::vector<uint16_t> wide;

    Samples(int bits, std::size_t samples, uint16_t fill) : bits(bits) {
        if (bits == 8) {
            narrow.assign(samples, static_cast<uint8_t>(fill));
        } else {
            wide.assign(samples, fill);
        }
    }
    void* Data() { return bits == 8 ? static_cast<void*>(narrow.data()) : wide.data(); }
    std::size_t Size() const { return bits == 8 ? narrow.size() : wide.size(); }
    uint32_t At(std::size_t i) const { return bits == 8 ? narrow[i] : wide[i]; }
    void Set(std::size_t i, uint32_t v) {
        if (bits == 8) {
            narrow[i] = static_cast<uint8_t>(v);
        } else {
            wide[i] = static_cast<uint16_t>(v);
        }
    }
    // Widened to uint32_t so that buffers of either width compare with a single EXPECT_EQ.
    std::vector<uint32_t> Values() const {
        std::vector<uint32_t> values;
        for (std::size_t i = 0; i < Size(); ++i) {
            values.push_back(At(i));
        }
        return values;
    }
};

HostImage SpreadImage(int bits) {
    HostImage image(kImageWidth, kImageHeight, kImagePlanes, bits);
    // Top is one past the host's range, 0-255 for 8 bits and 0-32768 for 16 bits, and the odd
    // multipliers make neighbouring samples differ.
    const uint32_t top = bits == 8 ? 256 : 32769;
    image.Fill([&](int p, int32_t x, int32_t y) { return (p * 7001 + y * 3001 + x * 1009) % top; });
    // Plane 1, column 3, row 2 lies inside the region and is covered by the three-plane selectors,
    // so the top of the host's range is converted in those cases.
    image.SetSample(1, 3, 2, static_cast<uint16_t>(top - 1));  // the top of the host's range
    return image;
}

// A filter host over the image, the call's globals pointing at it, and an adapter
// side whose caller asks for samples of the buffer's depth.
struct HostRig {
    FilterHost host;
    // Built after host, because of member order, so the globals it sets point at a constructed
    // host.
    HostCall call{host};
    HostSide side;

    HostRig(HostImage image, int bufferBits) : host(std::move(image)) {
        // The depth the caller asks for is set on the adapter's image info and is separate from
        // the host's depth.
        side.imageInfo.depth = bufferBits;
    }
};

struct HostCase {
    int hostBits;
    int bufferBits;
    Selector selector;

    std::string Name() const {
        return "host " + std::to_string(hostBits) + "-bit, buffer " + std::to_string(bufferBits) +
               "-bit, selector " + std::to_string(selector.value);
    }
};

// Every host depth with every buffer depth and every selector, giving 2 * 2 * 5 = 20 cases.
std::vector<HostCase> HostCases() {
    std::vector<HostCase> cases;
    for (int hostBits : {8, 16}) {
        for (int bufferBits : {8, 16}) {
            for (const Selector& s : kSelectors) {
                cases.push_back({hostBits, bufferBits, s});
            }
        }
    }
    return cases;
}

TEST(RegionTransferHost, GetDataFillsTheBufferFromOneRequest) {
    for (const HostCase& c : HostCases()) {
        SCOPED_TRACE(c.Name());
        HostRig rig(SpreadImage(c.hostBits), c.bufferBits);
        Samples buffer(c.bufferBits, BufferSamples(c.selector), 0xEE);
        CARect region = Region();

        ASSERT_EQ(rig.side.GetData(nullptr, region, buffer.Data(),
                                   static_cast<CAChannelsType>(c.selector.value)),
                  CAResultOk);

        // A read is expected to be one request for the input rect alone, over exactly the
        // selector's planes.
        ASSERT_EQ(rig.host.DataRequests().size(), 1u);
        const DataRequest& r = rig.host.DataRequests()[0];
        EXPECT_EQ(r.inRect, kRegion);
        EXPECT_EQ(r.outRect, HostRect{});
        EXPECT_EQ(r.inLoPlane, c.selector.firstPlane);
        EXPECT_EQ(r.inHiPlane, c.selector.lastPlane);
        EXPECT_EQ(r.inputRate, 0x10000);

        Samples expected(c.bufferBits, BufferSamples(c.selector), 0);
        // Expected samples come from the host image through the test's own scaling and are placed
        // where BufferIndex says the buffer keeps them.
        const float scale = ReadScale(c.hostBits, c.bufferBits);
        const uint32_t maximum = c.bufferBits == 8 ? 0xFFu : 0xFFFFu;
        for (int k = 0; k <= c.selector.lastPlane - c.selector.firstPlane; ++k) {
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const uint32_t v =
                        rig.host.Image().Sample(c.selector.firstPlane + k, 2 + x, 1 + y);
                    expected.Set(BufferIndex(c.selector.bufferLayout, k, y, x),
                                 Convert(v, scale, maximum));
                }
            }
        }
        EXPECT_EQ(buffer.Values(), expected.Values());
    }
}

TEST(RegionTransferHost, PutDataWritesTheBufferIntoTheRegion) {
    for (const HostCase& c : HostCases()) {
        SCOPED_TRACE(c.Name());
        HostRig rig(SpreadImage(c.hostBits), c.bufferBits);
        // Buffer values the host can take back: from an 8-bit host a 16-bit buffer
        // holds 0-255.
        const uint32_t top = c.bufferBits == 8 || c.hostBits == 8 ? 256 : 65536;
        Samples buffer(c.bufferBits, BufferSamples(c.selector), 0);
        for (std::size_t i = 0; i < BufferSamples(c.selector); ++i) {
            // Multiplying by 7919 spreads the values over the whole range; index 0 is then set to
            // top - 1 so that the largest value is always written.
            buffer.Set(i, (i * 7919 + 3) % top);
        }
        buffer.Set(0, top - 1);
        // A copy taken before the write; only the region's selected planes are changed in it, so
        // any sample written outside them makes the final comparison fail.
        HostImage expected = rig.host.Image();
        CARect region = Region();

        ASSERT_EQ(rig.side.PutData(nullptr, region, buffer.Data(),
                                   static_cast<CAChannelsType>(c.selector.value)),
                  CAResultOk);
        // Writes reach the host image only through CommitOutput.
        rig.host.CommitOutput();

        ASSERT_EQ(rig.host.DataRequests().size(), 1u);
        const DataRequest& r = rig.host.DataRequests()[0];
        // A write is expected to ask for the output rect alone.
        EXPECT_EQ(r.inRect, HostRect{});
        EXPECT_EQ(r.outRect, kRegion);
        EXPECT_EQ(r.outLoPlane, c.selector.firstPlane);
        EXPECT_EQ(r.outHiPlane, c.selector.lastPlane);

        const float scale = WriteScale(c.hostBits, c.bufferBits);
        const uint32_t maximum = c.hostBits == 8 ? 0xFFu : 0xFFFFu;
        for (int k = 0; k <= c.selector.lastPlane - c.selector.firstPlane; ++k) {
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const uint32_t b = buffer.At(BufferIndex(c.selector.bufferLayout, k, y, x));
                    expected.SetSample(c.selector.firstPlane + k, 2 + x, 1 + y,
                                       static_cast<uint16_t>(Convert(b, scale, maximum)));
                }
            }
        }
        EXPECT_TRUE(rig.host.Image() == expected);
        // The host must log no misuse of its record during the write.
        EXPECT_TRUE(rig.host.Misuses().empty());
    }
}

// The ends of each range: 32768 reads as the buffer's maximum, and the maximum
// writes back as 32768.
TEST(RegionTransferHost, SixteenBitHostRangeEndsMeetTheBufferRangeEnds) {
    for (int bufferBits : {8, 16}) {
        SCOPED_TRACE(std::to_string(bufferBits) + "-bit buffer");
        HostImage image(1, 1, 1, 16);
        // 32768 is the top of a 16-bit host's range.
        image.SetSample(0, 0, 0, 32768);
        HostRig rig(image, bufferBits);
        Samples buffer(bufferBits, 1, 0);
        CARect pixel(1, 1);
        // Selector 0 reads plane 0 alone into a buffer of one sample.
        ASSERT_EQ(rig.side.GetData(nullptr, pixel, buffer.Data(), static_cast<CAChannelsType>(0)),
                  0);
        EXPECT_EQ(buffer.At(0), bufferBits == 8 ? 255u : 65535u);

        // The host sample is zeroed first, so a value of 32768 afterwards can only come from the
        // write.
        rig.host.Image().SetSample(0, 0, 0, 0);
        ASSERT_EQ(rig.side.PutData(nullptr, pixel, buffer.Data(), static_cast<CAChannelsType>(0)),
                  0);
        rig.host.CommitOutput();
        // Both 255 from an 8-bit buffer and 65535 from a 16-bit buffer map back to exactly 32768.
        EXPECT_EQ(rig.host.Image().Sample(0, 0, 0), 32768);
    }
}

class RegionTransferFailures : public ::testing::Test {
protected:
    FilterHost host{SpreadImage(8)};
    HostCall call{host};
    HostSide side;
    // Room for three planes of the region, 36 bytes, prefilled with 0xEE so that any write into it
    // shows.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(3 * kWidth * kHeight, 0xEE);
};

TEST_F(RegionTransferFailures, RefusedSelectorsMakeNoRequest) {
    // 3 and 4 lie between the accepted 0-2 and 5-16, 17 is one past 16, and -1 is negative.
    for (int32_t selector : {3, 4, 17, -1}) {
        SCOPED_TRACE("selector " + std::to_string(selector));
        *gResult = 5;
        CARect region = Region();
        const auto channels = static_cast<CAChannelsType>(selector);
        EXPECT_EQ(side.GetData(nullptr, region, buffer.data(), channels), CAResultDataUnavailable);
        EXPECT_EQ(side.PutData(nullptr, region, buffer.data(), channels), CAResultDataUnavailable);
        EXPECT_TRUE(host.DataRequests().empty());
        // gResult still holds the 5 stored beforehand, so a refusal writes no result word.
        EXPECT_EQ(*gResult, 5);
        EXPECT_EQ(buffer, std::vector<uint8_t>(buffer.size(), 0xEE));
    }
}

TEST_F(RegionTransferFailures, FailedRequestCopiesNothing) {
    struct Case {
        const char* name;
        HostFaults faults;
        int16_t resultWord;
    };
    HostFaults refuses;
    // advanceState fails on plane 0 with code -1, and the result word is expected to carry that
    // code.
    refuses.failAdvanceStateForPlane = 0;
    refuses.failureCode = -1;
    HostFaults noAdvanceState;
    noAdvanceState.noAdvanceState = true;
    HostFaults noTiles;
    noTiles.withholdTiles = true;
    // The last two cases have no host error code of their own, so filterBadParameters is expected
    // in the result word instead.
    const Case cases[] = {{"advanceState fails", refuses, -1},
                          {"record without advanceState", noAdvanceState, filterBadParameters},
                          {"advanceState succeeds without a tile", noTiles, filterBadParameters}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.SetFaults(c.faults);
        const HostImage before = host.Image();
        CARect region = Region();
        *gResult = noErr;
        EXPECT_EQ(side.GetData(nullptr, region, buffer.data(), CAChannelsInterleaved),
                  CAResultDataUnavailable);
        EXPECT_EQ(*gResult, c.resultWord);
        EXPECT_EQ(buffer, std::vector<uint8_t>(buffer.size(), 0xEE));

        std::vector<uint8_t> zeros(buffer.size(), 0);
        *gResult = noErr;
        EXPECT_EQ(side.PutData(nullptr, region, zeros.data(), CAChannelsInterleaved),
                  CAResultDataUnavailable);
        EXPECT_EQ(*gResult, c.resultWord);
        host.CommitOutput();
        // A failed write must leave the image equal to the copy taken before it, even after
        // CommitOutput.
        EXPECT_TRUE(host.Image() == before);
    }
}

TEST_F(RegionTransferFailures, NullBufferStillRequestsAndSucceeds) {
    CARect region = Region();
    EXPECT_EQ(side.GetData(nullptr, region, nullptr, CAChannelsInterleaved), CAResultOk);
    EXPECT_EQ(side.PutData(nullptr, region, nullptr, CAChannelsInterleaved), CAResultOk);
    // Two requests, one for each direction, even though there is no buffer to copy to or from.
    EXPECT_EQ(host.DataRequests().size(), 2u);
}

// In-memory images: a 7 x 5 image of three planes (the interleaved one has only
// three), of either depth, in each of the three layouts.
struct MemoryImage {
    CAImageLayout layout;
    Samples samples;
    CAImageBuffer record;

    MemoryImage(CAImageLayout layout, int bits)
        : layout(layout), samples(bits, SampleCount(layout), 0) {
        const uint32_t top = bits == 8 ? 256 : 65536;
        for (std::size_t i = 0; i < samples.Size(); ++i) {
            samples.Set(i, (i * 40503u + 7u) % top);
        }
        // record.data points into the storage of samples, so samples must keep its size while the
        // record is in use.
        record.data = samples.Data();
        record.depth = static_cast<uint8_t>(bits);
        record.layout = layout;
        record.rect = Rect{0, 0, kImageHeight, kImageWidth};
    }

    // Interleaved keeps three samples per pixel, planar keeps each 35-sample plane in turn, and a
    // single-plane image ignores plane; for example, planar plane 1, x 3, y 2 gives (5 + 2) * 7 +
    // 3 = 52.
    std::size_t Index(int plane, int x, int y) const {
        switch (layout) {
            case CAImageInterleaved:
                return static_cast<std::size_t>((y * kImageWidth + x) * 3 + plane);
            case CAImagePlanar:
                return static_cast<std::size_t>((plane * kImageHeight + y) * kImageWidth + x);
            default:
                return static_cast<std::size_t>(y * kImageWidth + x);
        }
    }

    static std::size_t SampleCount(CAImageLayout layout) {
        // One plane of 35 samples for a single-plane image and three otherwise, giving 105.
        const std::size_t planes = layout == CAImageSinglePlane ? 1 : kImagePlanes - 1;
        return planes * kImageWidth * kImageHeight;
    }
};

// The factor between depths for in-memory copies, which use the full 16-bit range: 8 to 16 bits
// multiplies by 257, so 255 becomes 65535, and 16 to 8 bits multiplies by 255/65535.
float MemoryScale(int fromBits, int toBits) {
    if (fromBits == toBits) {
        return 1.0f;
    }
    return fromBits == 16 ? 255.0f / 65535.0f : 257.0f;
}

TEST(RegionTransferMemory, CopiesWithTheImageArgumentAndNeverCallsTheHost) {
    const CAImageLayout layouts[] = {CAImageInterleaved, CAImagePlanar, CAImageSinglePlane};
    // kSelectors[2] asks for plane 3, which these images of three planes at most do not have; the
    // next test covers that request.
    const Selector selectors[] = {kSelectors[0], kSelectors[1], kSelectors[3], kSelectors[4]};
    for (CAImageLayout layout : layouts) {
        for (int imageBits : {8, 16}) {
            for (int bufferBits : {8, 16}) {
                for (const Selector& s : selectors) {
                    for (TransferDirection direction : {TransferRead, TransferWrite}) {
                        SCOPED_TRACE("layout " + std::to_string(layout) + ", image " +
                                     std::to_string(imageBits) + "-bit, buffer " +
                                     std::to_string(bufferBits) + "-bit, selector " +
                                     std::to_string(s.value) +
                                     (direction == TransferRead ? ", read" : ", write"));
                        // The host is there only to log requests, and the memory path must make
                        // none.
                        HostRig rig(SpreadImage(8), bufferBits);
                        // The attached image only chooses the path; the copy is made
                        // with the image that the caller names.
                        CAImageBuffer decoy{nullptr, 8, CAImageSinglePlane, Rect{}};
                        (direction == TransferRead ? rig.side.imageInfo.sourceImage
                                                   : rig.side.imageInfo.destinationImage) = &decoy;
                        MemoryImage image(layout, imageBits);
                        // Only the copy's samples are used, as expected values; its record still
                        // points at the samples of image.
                        MemoryImage expectedImage = image;
                        Samples buffer(bufferBits, BufferSamples(s), 0);
                        for (std::size_t i = 0; i < BufferSamples(s); ++i) {
                            buffer.Set(i, (i * 977 + 5) % (bufferBits == 8 ? 256 : 65536));
                        }
                        Samples expectedBuffer = buffer;
                        CARect region = Region();
                        const auto channels = static_cast<CAChannelsType>(s.value);

                        const CAResult result =
                            direction == TransferRead
                                ? rig.side.GetData(&image.record, region, buffer.Data(), channels)
                                : rig.side.PutData(&image.record, region, buffer.Data(), channels);

                        EXPECT_TRUE(rig.host.DataRequests().empty());
                        // A single-plane image serves only single-plane buffers; three-plane
                        // selectors against it are refused with both sides left unchanged.
                        if (layout == CAImageSinglePlane && s.bufferLayout != CAImageSinglePlane) {
                            EXPECT_EQ(result, CAResultDataUnavailable);
                            EXPECT_EQ(buffer.Values(), expectedBuffer.Values());
                            EXPECT_EQ(image.samples.Values(), expectedImage.samples.Values());
                            continue;
                        }
                        ASSERT_EQ(result, CAResultOk);
                        const int planes = s.lastPlane - s.firstPlane + 1;
                        for (int k = 0; k < planes; ++k) {
                            for (int y = 0; y < kHeight; ++y) {
                                for (int x = 0; x < kWidth; ++x) {
                                    const std::size_t b = BufferIndex(s.bufferLayout, k, y, x);
                                    // Planes 0-2 of the selected range, numbered from 0
                                    // in a planar image as in an interleaved one.
                                    const int plane =
                                        s.bufferLayout == CAImageSinglePlane ? s.firstPlane : k;
                                    // For a single-plane image Index ignores plane, so a
                                    // single-plane buffer gets the one stored plane whatever plane
                                    // the selector names.
                                    const std::size_t m = image.Index(plane, 2 + x, 1 + y);
                                    if (direction == TransferRead) {
                                        expectedBuffer.Set(
                                            b, Convert(image.samples.At(m),
                                                       MemoryScale(imageBits, bufferBits),
                                                       bufferBits == 8 ? 0xFFu : 0xFFFFu));
                                    } else {
                                        expectedImage.samples.Set(
                                            m, Convert(buffer.At(b),
                                                       MemoryScale(bufferBits, imageBits),
                                                       imageBits == 8 ? 0xFFu : 0xFFFFu));
                                    }
                                }
                            }
                        }
                        // Comparing both sides checks that the copy went only one way: a read
                        // leaves the image unchanged and a write leaves the buffer unchanged.
                        EXPECT_EQ(buffer.Values(), expectedBuffer.Values());
                        EXPECT_EQ(image.samples.Values(), expectedImage.samples.Values());
                    }
                }
            }
        }
    }
}

// Requests an in-memory image cannot serve: refused rather than copied from
// outside the image or with a layout code that means something else.
TEST(RegionTransferMemory, RequestsTheImageCannotServeAreRefused) {
    struct Case {
        const char* name;
        CAImageLayout layout;
        int32_t selector;
        bool withImage;
        CAResult expected;
    };
    // Every case attaches a source image to the side; the first case then passes null as the image
    // argument and is expected to be refused.
    const Case cases[] = {
        {"no image given", CAImagePlanar, 5, false, CAResultDataUnavailable},
        {"unknown layout", static_cast<CAImageLayout>(3), 5, true, CAResultDataUnavailable},
        {"unknown layout, three planes", static_cast<CAImageLayout>(3), 15, true,
         CAResultDataUnavailable},
        {"plane 3 of an interleaved image", CAImageInterleaved, 8, true, CAResultDataUnavailable},
        {"plane 3 of a planar image", CAImagePlanar, 8, true, CAResultOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostSide side;
        // Four planes of 9s, enough for a planar image to hold plane 3.
        std::vector<uint8_t> pixels(kImagePlanes * kImageWidth * kImageHeight, 9);
        CAImageBuffer image{pixels.data(), 8, c.layout, Rect{0, 0, kImageHeight, kImageWidth}};
        side.imageInfo.sourceImage = &image;
        std::vector<uint8_t> buffer(3 * kWidth * kHeight, 0);
        CARect region = Region();
        EXPECT_EQ(side.GetData(c.withImage ? &image : nullptr, region, buffer.data(),
                               static_cast<CAChannelsType>(c.selector)),
                  c.expected);
        // The buffer starts at 0, so a first sample of 9 shows that a copy took place.
        const bool copied = buffer[0] == 9;
        EXPECT_EQ(copied, c.expected == CAResultOk);
    }
}

}  // namespace
