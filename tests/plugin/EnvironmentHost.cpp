// A host process that corrects two images through the plug-in and writes what came out:
// RuntimeEnvironmentTest starts it under the environment variables that a host's own OpenMP
// runtime reads, and compares each start's output with that of a start in a clean environment.
//   EnvironmentHost PLUGIN OUTPUT
// Writes OUTPUT: each image's planes, one after another. Exits 0 when every call of both runs
// returned noErr. It prints nothing when all goes well, so that anything on its standard output
// or error came from something it loaded.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>

#include "host/HostFilterInterface.h"
#include "tools/filterhost/FilterHost.h"
#include "tools/filterhost/HostImage.h"
#include "tools/filterhost/PluginLibrary.h"
#include "tools/filterhost/PluginSession.h"

namespace {

using vexo::filterhost::FilterHost;
using vexo::filterhost::HostImage;
using vexo::filterhost::PluginLibrary;
using vexo::filterhost::PluginSession;

// Rows enough that every worker of the run takes part, at both depths.
constexpr int32_t kSide = 320;
constexpr int kPlanes = 3;
constexpr int kDepths[] = {8, 16};

void Fail(const std::string& what) {
    std::fprintf(stderr, "EnvironmentHost: %s\n", what.c_str());
}

bool CorrectInto(PluginLibrary& plugin, int bits, std::FILE* output) {
    HostImage image(kSide, kSide, kPlanes, bits);
    image.Fill([&](int plane, int32_t x, int32_t y) {
        return (x * 5 + y * 3 + plane * 61 + ((x / 7 + y / 5) % 2) * 90) % 256 * image.MaxSample() /
               255;
    });
    FilterHost host(image);
    PluginSession session(host, plugin.Entry());
    const OSErr result = session.Run().result;
    for (const OSErr callResult : session.Results()) {
        if (callResult != noErr) {
            Fail(std::to_string(bits) + "-bit run: a call returned " + std::to_string(callResult));
            return false;
        }
    }
    if (result != noErr) {
        Fail(std::to_string(bits) + "-bit run failed: " + std::to_string(result));
        return false;
    }
    const size_t planeBytes = static_cast<size_t>(kSide) * kSide * image.BytesPerSample();
    for (int plane = 0; plane < kPlanes; ++plane) {
        const void* samples = bits == 8
                                  ? static_cast<const void*>(image.PlaneSamples<uint8_t>(plane))
                                  : image.PlaneSamples<uint16_t>(plane);
        if (std::fwrite(samples, 1, planeBytes, output) != planeBytes) {
            Fail("cannot write the output");
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        Fail("usage: EnvironmentHost PLUGIN OUTPUT");
        return 2;
    }
    try {
        PluginLibrary plugin(argv[1]);
        std::FILE* output = std::fopen(argv[2], "wb");
        if (output == nullptr) {
            Fail(std::string("cannot open ") + argv[2]);
            return 2;
        }
        bool corrected = true;
        for (const int bits : kDepths) {
            corrected = corrected && CorrectInto(plugin, bits, output);
        }
        corrected = std::fclose(output) == 0 && corrected;
        return corrected ? 0 : 1;
    } catch (const std::exception& e) {
        Fail(e.what());
        return 2;
    }
}
