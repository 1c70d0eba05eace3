// A Windows program that behaves as asked, for the checks of the runner (run-tests) and
// of the tests' properties (CheckTestProperties.cmake):
//
//   wine_run_probe say                      prints a line on stdout and one on stderr
//   wine_run_probe quiet STATUS             prints nothing and exits with STATUS
//   wine_run_probe passed END [LINE]        prints GoogleTest's last line of a passing run
//   wine_run_probe skipped END [LINE]       prints GoogleTest's last lines of a skipped run
//
// where END is an exit status or "crash" (an access violation), after LINE on stderr.

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void End(const char* end, const char* line) {
    if (line != nullptr) {
        std::fprintf(stderr, "%s\n", line);
    }
    std::fflush(nullptr);
    if (std::strcmp(end, "crash") == 0) {
        int* volatile nowhere = nullptr;
        *nowhere = 1;
    }
    std::exit(std::atoi(end));
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    const char* end = argc > 2 ? argv[2] : "0";
    const char* line = argc > 3 ? argv[3] : nullptr;
    if (std::strcmp(mode, "say") == 0) {
        std::fputs("to stdout\n", stdout);
        std::fputs("to stderr\n", stderr);
        return 0;
    }
    if (std::strcmp(mode, "quiet") == 0) {
        return std::atoi(end);
    }
    if (std::strcmp(mode, "passed") == 0) {
        std::fputs("[  PASSED  ] 1 test.\n", stdout);
        End(end, line);
    }
    if (std::strcmp(mode, "skipped") == 0) {
        std::fputs(
            "[  PASSED  ] 0 tests.\n[  SKIPPED ] 1 test, listed below:\n"
            "[  SKIPPED ] Probe.Skips\n",
            stdout);
        End(end, line);
    }
    return 2;
}
