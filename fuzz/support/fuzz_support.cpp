#include "fuzz/support/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/test_seams.h"

namespace gkm72fuzz {
namespace {

std::string MakeScratchFolder() {
    std::string base = "/dev/shm";
    std::error_code error;
    if (!std::filesystem::is_directory(base, error) || access(base.c_str(), W_OK) != 0) {
        const char *tmp = std::getenv("TMPDIR");
        base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    }
    std::string pattern = base + "/gkm72-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("gkm72-fuzz: scratch folder");
        std::abort();
    }
    return pattern;
}

struct ScratchOwner {
    std::string path = MakeScratchFolder();
    ~ScratchOwner() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
};

}  // namespace

const std::string &ScratchFolder() {
    static const ScratchOwner owner;
    return owner.path;
}

void WriteWholeFile(const std::string &path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void StartUserInterfaceOnce() {
    static const bool started = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // The offscreen platform warns of every window it cannot raise: one line per input.
        setenv("QT_LOGGING_RULES", "default.warning=false", 0);
        static char name[] = "gkm72-fuzz";
        static char *arguments[] = {name, nullptr};
        if (InitUserInterface(1, arguments) != 0) {
            std::fprintf(stderr, "gkm72-fuzz: the user interface does not start\n");
            std::abort();
        }
        ScriptPopups(true);
        return true;
    }();
    (void)started;
    // The log of popups would grow with every input.
    ClearPopupLog();
    // Panels that the readers discarded go when an event loop runs, as they would in a program
    // whose callbacks return to its loop; here nothing else runs one.
    ProcessEventsFor(0.0);
}

}  // namespace gkm72fuzz

// Qt's font set-up keeps a few allocations of the font library to the end of the process; they
// are not ours and say nothing about the code under test.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
extern "C" const char *__lsan_default_options() {
    return "print_suppressions=0";
}
