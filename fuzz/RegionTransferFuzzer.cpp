/*
 * Each input builds one host image from a seed-driven fill, then runs up to eight transfers of
 * random direction and sample width against that same host, so later transfers see the image that
 * earlier writes left behind. Before any transfer, gFilterRecord, gDataHandle and gResult are
 * bound to the host. A transfer may clear gFilterRecord, and FuzzTransfer puts it back. Every
 * transfer is judged against snapshots taken just before its call: the returned code, the one data
 * request the host recorded, the buffer, the image and the host's misuse list.
 */
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "host/CAImageBuffer.h"
#include "host/HostFilterInterface.h"
#include "host/HostGlobals.h"
#include "host/RegionTransfer.h"
#include "tests/host/TransferScaling.h"
#include "tools/filterhost/FilterHost.h"

// TransferHostRegion8 and TransferHostRegion16 through our filter host: random image
// sizes, planes and depths, host rects inside the image, buffers of either sample
// width in the three layouts the callers use, with the region anywhere inside the
// buffer, null buffers, and advanceState failing or missing. Each result is checked
// against a plain loop over the host's image. Every buffer is exactly as large as
// its extent, so a sample read or written outside it is an AddressSanitizer report.
namespace {

using vexo::filterhost::DataRequest;
using vexo::filterhost::FilterHost;
using vexo::filterhost::HostFaults;
using vexo::filterhost::HostImage;
using vexo::filterhost::HostRect;
using vexo::testing::Convert;
using vexo::testing::ReadScale;
using vexo::testing::WriteScale;

// The planes and buffer layout of one channel selector, as the callers map them:
// one plane 0-9 into a single-plane buffer, or planes 0-2 interleaved or planar.
struct Selector {
    int16_t firstPlane;
    int16_t lastPlane;
    CAImageLayout layout;
};

// One value from 0 to 2 picks the layout with equal weight. Only the single-plane case reads a
// second value, and there firstPlane equals lastPlane, so the caller's plane count is 1.
Selector PickSelector(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            return {0, 2, CAImageInterleaved};
        case 1:
            return {0, 2, CAImagePlanar};
        default: {
            const auto plane = in.ConsumeIntegralInRange<int16_t>(0, 9);
            return {plane, plane, CAImageSinglePlane};
        }
    }
}

// An empty rect, with right equal to left, gives 0. The rects built below never have right less
// than left or bottom less than top.
int32_t Width(const Rect& r) {
    return int32_t{r.right} - r.left;
}
int32_t Height(const Rect& r) {
    return int32_t{r.bottom} - r.top;
}

// Sample k (0 for the first plane) at row y, column x of a buffer of extent w x h.
size_t BufferIndex(CAImageLayout layout, int32_t w, int32_t h, int k, int32_t y, int32_t x) {
    // Interleaved keeps the three samples of a pixel together, planar stores whole w by h planes
    // one after another, and single-plane ignores k. For example, with w=4, h=2, k=1, y=1, x=2 the
    // index is 19 interleaved, 14 planar and 6 single-plane.
    switch (layout) {
        case CAImageInterleaved:
            return static_cast<size_t>((y * w + x) * 3 + k);
        case CAImagePlanar:
            return static_cast<size_t>((k * h + y) * w + x);
        default:
            return static_cast<size_t>(y * w + x);
    }
}

// The result word before each call: no code the host or the transfer gives.
constexpr int16_t kUnsetResult = 7;

// The right shift by 9 keeps every result below 2^23. Callers either truncate it to their sample
// width or reduce it modulo a range.
uint32_t Mix(uint32_t seed, size_t i) {
    return (seed + static_cast<uint32_t>(i) * 2654435761u) >> 9;
}

// The whole-image comparison comes first because it is quick. Only on a mismatch are the samples
// walked, so that the report names the plane and the position of a differing sample.
void CheckImage(const HostImage& actual, const HostImage& expected, const char* what) {
    if (actual == expected) {
        return;
    }
    for (int p = 0; p < expected.Planes(); ++p) {
        for (int32_t y = 0; y < expected.Height(); ++y) {
            for (int32_t x = 0; x < expected.Width(); ++x) {
                VEXO_FUZZ_CHECK(actual.Sample(p, x, y) == expected.Sample(p, x, y),
                                "%s: host plane %d at (%d, %d) is %u, not %u", what, p, x, y,
                                unsigned{actual.Sample(p, x, y)},
                                unsigned{expected.Sample(p, x, y)});
            }
        }
    }
}

template <typename Buffer>
void CheckBuffer(const std::vector<Buffer>& actual, const std::vector<Buffer>& expected,
                 const char* what) {
    // Both vectors have the same length: expected is copied from the snapshot of buffer, and
    // buffer is never resized.
    for (size_t i = 0; i < expected.size(); ++i) {
        VEXO_FUZZ_CHECK(actual[i] == expected[i], "%s: buffer sample %zu is %u, not %u", what, i,
                        unsigned{actual[i]}, unsigned{expected[i]});
    }
}

HostFaults PickFaults(FuzzedDataProvider& in) {
    HostFaults faults;
    // Values 3 to 7 inject no advanceState fault, so five of the eight choices leave the request
    // to succeed unless the host refuses it for other reasons.
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:  // this call: the counts start again at SetFaults
            faults.failAdvanceStateAt = 1;
            break;
        case 1:
            faults.failAdvanceStateForPlane = in.ConsumeIntegralInRange<int32_t>(0, 5);
            break;
        case 2:
            faults.noAdvanceState = true;
            break;
        default:
            break;
    }
    const auto code = in.ConsumeIntegral<int16_t>();
    // The failure code is never noErr or kUnsetResult, so a failed request cannot look like a
    // success or like an untouched result word; memFullErr takes the place of those two values.
    faults.failureCode = code != noErr && code != kUnsetResult ? code : memFullErr;
    return faults;
}

template <typename Buffer>
void FuzzTransfer(FuzzedDataProvider& in, FilterHost& host) {
    constexpr int bufferBits = sizeof(Buffer) * 8;
    const int hostBits = host.Image().BitsPerSample();
    const Selector s = PickSelector(in);
    const int planes = s.lastPlane - s.firstPlane + 1;
    const auto direction = in.ConsumeBool() ? TransferWrite : TransferRead;

    // A host rect inside the image; the buffer's region has its size and lies
    // anywhere in the buffer, which starts at 0, 0 as the callers' buffers do.
    const auto imageW = static_cast<int16_t>(host.Image().Width());
    const auto imageH = static_cast<int16_t>(host.Image().Height());
    // Each edge is drawn inside the image, and bottom and right start at top and left. The host
    // rect can therefore have zero rows or columns, but it never leaves the image.
    const auto top = in.ConsumeIntegralInRange<int16_t>(0, imageH);
    const auto left = in.ConsumeIntegralInRange<int16_t>(0, imageW);
    const auto bottom = in.ConsumeIntegralInRange<int16_t>(top, imageH);
    const auto right = in.ConsumeIntegralInRange<int16_t>(left, imageW);
    const Rect hostRect{top, left, bottom, right};
    // The region starts 0 to 3 samples in, and 0 to 3 spare rows and columns follow it. For a host
    // rect of 10 by 5 with regionTop 2, regionLeft 1, rowsBelow 3 and columnsRight 0, bufferRegion
    // is {2, 1, 7, 11} and bufferRect is {0, 0, 10, 11}, so bufferW is 11 and bufferH is 10.
    const auto regionTop = in.ConsumeIntegralInRange<int16_t>(0, 3);
    const auto regionLeft = in.ConsumeIntegralInRange<int16_t>(0, 3);
    const auto rowsBelow = in.ConsumeIntegralInRange<int16_t>(0, 3);
    const auto columnsRight = in.ConsumeIntegralInRange<int16_t>(0, 3);
    const auto regionBottom = static_cast<int16_t>(regionTop + Height(hostRect));
    const auto regionRight = static_cast<int16_t>(regionLeft + Width(hostRect));
    const Rect bufferRegion{regionTop, regionLeft, regionBottom, regionRight};
    const Rect bufferRect{0, 0, static_cast<int16_t>(regionBottom + rowsBelow),
                          static_cast<int16_t>(regionRight + columnsRight)};
    const int32_t bufferW = Width(bufferRect);
    const int32_t bufferH = Height(bufferRect);

    const uint32_t seed = in.ConsumeIntegral<uint32_t>();
    // The size is planes times the extent with no slack. Interleaved needs three samples per pixel
    // and always has three planes, so the count fits every layout. It is zero only when the extent
    // is empty, and then data is null.
    std::vector<Buffer> buffer(static_cast<size_t>(planes) * bufferW * bufferH);
    for (size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] = static_cast<Buffer>(Mix(seed, i));
    }
    // One call in eight passes a null buffer even when the buffer has samples.
    const bool nullBuffer = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    Buffer* data = nullBuffer || buffer.empty() ? nullptr : buffer.data();

    const HostFaults faults = PickFaults(in);
    // One call in sixteen runs with gFilterRecord null.
    const bool noRecord = in.ConsumeIntegralInRange<int>(0, 15) == 0;
    host.SetFaults(faults);
    const std::vector<Buffer> bufferBefore = buffer;
    const HostImage imageBefore = host.Image();
    // These snapshots are taken after SetFaults and before the call, and the result word is then
    // set to kUnsetResult. The host's request list grows across transfers, so requestsBefore
    // limits the count to this transfer's own requests.
    const size_t requestsBefore = host.DataRequests().size();
    *gResult = kUnsetResult;

    if (noRecord) {
        gFilterRecord = nullptr;
    }
    // Only the pointer for the chosen direction is passed; the other one is null.
    Buffer* readBuffer = direction == TransferRead ? data : nullptr;
    const Buffer* writeBuffer = direction == TransferWrite ? data : nullptr;
    int16_t result;
    // The sample width picks the 8-bit or the 16-bit entry at compile time, so each instantiation
    // compiles just one of the two calls.
    if constexpr (sizeof(Buffer) == 1) {
        result = TransferHostRegion8(&hostRect, &bufferRect, &bufferRegion, s.firstPlane,
                                     s.lastPlane, direction, s.layout, readBuffer, writeBuffer);
    } else {
        result = TransferHostRegion16(&hostRect, &bufferRect, &bufferRegion, s.firstPlane,
                                      s.lastPlane, direction, s.layout, readBuffer, writeBuffer);
    }
    // The record is restored whether or not noRecord cleared it, so later transfers and the final
    // clean-up find the host's record again.
    gFilterRecord = host.Record();
    host.CommitOutput();

    // The host's answer is the one the transfer must give: without a record or
    // without advanceState no request is made and the request counts as refused.
    const size_t requests = host.DataRequests().size() - requestsBefore;
    // This is the expected code only when no request is made; when the host answered, its own code
    // replaces it.
    OSErr expectedResult = filterBadParameters;
    if (noRecord || faults.noAdvanceState) {
        VEXO_FUZZ_CHECK(requests == 0, "%zu requests without advanceState", requests);
    } else {
        VEXO_FUZZ_CHECK(requests == 1, "%zu requests for one transfer", requests);
        const DataRequest& r = host.DataRequests().back();
        const HostRect asked = HostRect::From(hostRect);
        const bool read = direction == TransferRead;
        // A read names only inRect and a write names only outRect, each equal to the host rect;
        // the mask rect always stays empty.
        VEXO_FUZZ_CHECK(r.inRect == (read ? asked : HostRect{}) &&
                            r.outRect == (read ? HostRect{} : asked) && r.maskRect == HostRect{},
                        "the request names other rects");
        VEXO_FUZZ_CHECK((read ? r.inLoPlane : r.outLoPlane) == s.firstPlane &&
                            (read ? r.inHiPlane : r.outHiPlane) == s.lastPlane,
                        "the request names other planes");
        // Whatever the host answered, including an injected failure code, must come back unchanged
        // from the transfer.
        expectedResult = r.result;
    }
    VEXO_FUZZ_CHECK(result == expectedResult,
                    "returned %d where the host answered %d, rect (%d, %d, %d, %d), buffer %s",
                    result, expectedResult, hostRect.top, hostRect.left, hostRect.bottom,
                    hostRect.right, data != nullptr ? "given" : "null");
    // The transfer must also leave its returned code in the shared result word, replacing
    // kUnsetResult.
    VEXO_FUZZ_CHECK(*gResult == result, "result word %d after returning %d", *gResult, result);

    std::vector<Buffer> expectedBuffer = bufferBefore;
    HostImage expectedImage = imageBefore;
    // Samples move only on success with a buffer; in every other case both the buffer and the
    // image must equal their snapshots. Even on success, the buffer's margin outside bufferRegion
    // stays as it was.
    if (result == noErr && data != nullptr) {
        const HostImage& image = imageBefore;
        for (int k = 0; k < planes; ++k) {
            for (int32_t y = 0; y < Height(hostRect); ++y) {
                for (int32_t x = 0; x < Width(hostRect); ++x) {
                    // The same (x, y) pairs a host sample offset by the host rect's corner with a
                    // buffer sample offset by the region's corner. At x=0, y=0 the host's (left,
                    // top) meets the buffer's (regionLeft, regionTop).
                    const size_t b = BufferIndex(s.layout, bufferW, bufferH, k,
                                                 bufferRegion.top + y, bufferRegion.left + x);
                    const int plane = s.firstPlane + k;
                    const int32_t hx = hostRect.left + x;
                    const int32_t hy = hostRect.top + y;
                    if (direction == TransferRead) {
                        // A read scales each host sample from hostBits to bufferBits and passes
                        // the largest value of the buffer's sample width.
                        expectedBuffer[b] = static_cast<Buffer>(
                            Convert(image.Sample(plane, hx, hy), ReadScale(hostBits, bufferBits),
                                    bufferBits == 8 ? 0xFFu : 0xFFFFu));
                    } else {
                        // A write scales the caller's buffer sample the other way and passes the
                        // largest value of the host's sample width. CheckBuffer then confirms the
                        // buffer itself was not changed.
                        expectedImage.SetSample(plane, hx, hy,
                                                static_cast<uint16_t>(Convert(
                                                    buffer[b], WriteScale(hostBits, bufferBits),
                                                    hostBits == 8 ? 0xFFu : 0xFFFFu)));
                    }
                }
            }
        }
    }
    CheckBuffer(buffer, expectedBuffer, direction == TransferRead ? "read" : "write");
    CheckImage(host.Image(), expectedImage, direction == TransferRead ? "read" : "write");
    // The host's misuses carry over between transfers, so any misuse recorded so far fails this
    // transfer's checks.
    for (const std::string& misuse : host.Misuses()) {
        VEXO_FUZZ_CHECK(false, "host misuse: %s", misuse.c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // An image has at most five planes, while selectors can name planes up to 9, so some requests
    // name planes the image does not have.
    const int32_t width = in.ConsumeIntegralInRange<int32_t>(1, 64);
    const int32_t height = in.ConsumeIntegralInRange<int32_t>(1, 64);
    const int planes = in.ConsumeIntegralInRange<int>(1, 5);
    const int bits = in.ConsumeBool() ? 16 : 8;
    HostImage image(width, height, planes, bits);
    const uint32_t seed = in.ConsumeIntegral<uint32_t>();
    const uint32_t top = bits == 8 ? 256 : 32769;  // the host's range ends at 32768
    image.Fill([&](int p, int32_t x, int32_t y) {
        // The stride of 64 gives each plane, row and column its own index at the largest image
        // size.
        return Mix(seed, (static_cast<size_t>(p) * 64 + y) * 64 + x) % top;
    });

    FilterHost host(std::move(image));
    // The record's depth 0 also means 8 bits.
    if (bits == 8 && in.ConsumeIntegralInRange<int>(0, 3) == 0) {
        // Depth 0 is tried only for 8-bit images, in one input of four.
        host.SetDepth(0);
    }
    host.SetRowPadding(in.ConsumeIntegralInRange<int32_t>(0, 33));
    // These globals, which the transfers read, are bound to this host before any transfer. They
    // are reset to null at the end, so none of them outlives the host.
    gFilterRecord = host.Record();
    gDataHandle = host.DataSlot();
    gResult = host.ResultWord();

    // A new transfer starts only while input bytes remain, so short inputs run fewer than eight
    // transfers.
    for (int i = 0; i < 8 && in.remaining_bytes() > 0; ++i) {
        if (in.ConsumeBool()) {
            FuzzTransfer<uint8_t>(in, host);
        } else {
            FuzzTransfer<uint16_t>(in, host);
        }
    }
    // The tiles are released before the last misuse check, so any misuse recorded during the
    // release is reported too.
    host.ReleaseTiles();
    for (const std::string& misuse : host.Misuses()) {
        VEXO_FUZZ_CHECK(false, "host misuse: %s", misuse.c_str());
    }
    gFilterRecord = nullptr;
    gDataHandle = nullptr;
    gResult = nullptr;
    return 0;
}
