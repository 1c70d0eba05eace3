// A program that makes the OpenMP runtime it carries, the plug-in's own, say one of its messages
// through the runtime's public interface: RuntimeMessageTest starts it and reads what it said.
//   RuntimeMessages CASE
// The runtime's warnings are off by default in that copy; this program asks for them, but in the
// case "unasked-warning". It prints nothing itself but on a wrong command line, and exits 0 once
// the runtime has had its say.
#include <omp.h>

#include <cstdio>
#include <cstring>

namespace {

// One of the runtime's messages, with the kinds of inserts it formats.
bool Speak(const char* what) {
    if (std::strcmp(what, "negative-active-levels") == 0 ||
        std::strcmp(what, "unasked-warning") == 0) {
        omp_set_max_active_levels(-3);  // an integer
        return true;
    }
    if (std::strcmp(what, "unknown-schedule") == 0) {
        omp_set_schedule(static_cast<omp_sched_t>(42), 0);  // an integer, and a hint's string
        return true;
    }
    if (std::strcmp(what, "invalid-setting") == 0) {
        kmp_set_defaults("KMP_BLOCKTIME=garbage");  // strings, then a name and an integer
        return true;
    }
    if (std::strcmp(what, "team-too-large") == 0) {
        kmp_set_defaults("KMP_DEVICE_THREAD_LIMIT=2");  // then two integers, and hints
        int threads = 0;
#pragma omp parallel num_threads(4)
        {
#pragma omp single
            threads = omp_get_num_threads();
        }
        return threads == 2;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: RuntimeMessages CASE\n");
        return 2;
    }
    if (std::strcmp(argv[1], "unasked-warning") != 0) {
        kmp_set_warnings_on();
    }
    return Speak(argv[1]) ? 0 : 1;
}
