// The layer rule: the libraries and the program see no POSIX, Qt or termios header, neither
// directly nor through a header of their own or of the run-time they include; only platform/
// does. The programs in tools/ (and the tests, benchmarks and fuzz targets) are programs of
// their own and may. A header in angle brackets is one of the C++ standard library's, or of the
// two libraries the layers use for JSON and the command line.
#include "source_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using architecture::IncludesOf;
using architecture::ReadSource;
using architecture::SourceRoot;
using architecture::SourcesUnder;

const std::vector<std::string> kLayerFolders = {"app",    "cli",   "coordinator", "exposure",
                                                "narzed", "NET20", "publish"};

const std::set<std::string> kStandardHeaders = {"algorithm",
                                                "any",
                                                "array",
                                                "atomic",
                                                "barrier",
                                                "bit",
                                                "bitset",
                                                "cassert",
                                                "cctype",
                                                "cerrno",
                                                "cfenv",
                                                "cfloat",
                                                "charconv",
                                                "chrono",
                                                "cinttypes",
                                                "climits",
                                                "clocale",
                                                "cmath",
                                                "compare",
                                                "complex",
                                                "concepts",
                                                "condition_variable",
                                                "coroutine",
                                                "csetjmp",
                                                "csignal",
                                                "cstdarg",
                                                "cstddef",
                                                "cstdint",
                                                "cstdio",
                                                "cstdlib",
                                                "cstring",
                                                "ctime",
                                                "cuchar",
                                                "cwchar",
                                                "cwctype",
                                                "deque",
                                                "exception",
                                                "execution",
                                                "filesystem",
                                                "format",
                                                "forward_list",
                                                "fstream",
                                                "functional",
                                                "future",
                                                "initializer_list",
                                                "iomanip",
                                                "ios",
                                                "iosfwd",
                                                "iostream",
                                                "istream",
                                                "iterator",
                                                "latch",
                                                "limits",
                                                "list",
                                                "locale",
                                                "map",
                                                "memory",
                                                "memory_resource",
                                                "mutex",
                                                "new",
                                                "numbers",
                                                "numeric",
                                                "optional",
                                                "ostream",
                                                "queue",
                                                "random",
                                                "ranges",
                                                "ratio",
                                                "regex",
                                                "scoped_allocator",
                                                "semaphore",
                                                "set",
                                                "shared_mutex",
                                                "source_location",
                                                "span",
                                                "sstream",
                                                "stack",
                                                "stdexcept",
                                                "stop_token",
                                                "streambuf",
                                                "string",
                                                "string_view",
                                                "syncstream",
                                                "system_error",
                                                "thread",
                                                "tuple",
                                                "type_traits",
                                                "typeindex",
                                                "typeinfo",
                                                "unordered_map",
                                                "unordered_set",
                                                "utility",
                                                "valarray",
                                                "variant",
                                                "vector",
                                                "version"};
const std::set<std::string> kLibraryHeaders = {"nlohmann/json.hpp", "CLI/CLI.hpp"};

bool Allowed(const std::string &header) {
    return kStandardHeaders.contains(header) || kLibraryHeaders.contains(header);
}

// Where a quoted include lies in the tree: from the top, else beside the file that includes it;
// "" for a header the build makes (the version header).
std::string Resolve(const std::string &header, const std::string &includer) {
    if (fs::is_regular_file(SourceRoot() / header)) {
        return fs::path(header).lexically_normal().generic_string();
    }
    const fs::path beside = fs::path(includer).parent_path() / header;
    if (fs::is_regular_file(SourceRoot() / beside)) {
        return beside.lexically_normal().generic_string();
    }
    return "";
}

// The headers in angle brackets that a file sees, each with the chain of quoted includes it
// comes through ("" when the file includes it itself).
class IncludeGraph {
public:
    const std::map<std::string, std::string> &SeenBy(const std::string &file) {
        if (const auto known = seen_.find(file); known != seen_.end()) return known->second;
        std::map<std::string, std::string> &seen = seen_[file];  // a cycle ends here
        for (const auto &include : IncludesOf(ReadSource(file))) {
            if (include.angled) {
                seen.emplace(include.header, "");
                continue;
            }
            const std::string header = Resolve(include.header, file);
            if (header.empty()) continue;
            for (const auto &[angled, chain] : SeenBy(header)) {
                seen.emplace(angled, chain.empty() ? header : header + " -> " + chain);
            }
        }
        return seen;
    }

private:
    std::map<std::string, std::map<std::string, std::string>> seen_;
};

TEST(LayerIncludes, LibrariesAndTheProgramSeeOnlyStandardAndListedHeaders) {
    IncludeGraph graph;
    for (const std::string &folder : kLayerFolders) {
        const std::vector<std::string> files = SourcesUnder(folder);
        ASSERT_FALSE(files.empty()) << "no sources under " << folder;
        for (const std::string &file : files) {
            for (const auto &[header, chain] : graph.SeenBy(file)) {
                EXPECT_TRUE(Allowed(header))
                    << file << " sees <" << header << ">"
                    << (chain.empty() ? "" : " through " + chain)
                    << ": only platform/ and the programs in tools/ may include it";
            }
        }
    }
}

// The alarms and exposure library knows no clock and no files: every time comes in as an
// argument and every file goes through the caller as text, so it includes nothing of the tree
// but its own headers, and none of the standard library's clocks, streams on files or threads.
TEST(LayerIncludes, ExposureKnowsNoClockAndNoFiles) {
    const std::set<std::string> forbidden = {"chrono",  "ctime",    "filesystem",
                                             "fstream", "iostream", "thread"};
    const std::vector<std::string> files = SourcesUnder("exposure");
    ASSERT_FALSE(files.empty());
    for (const std::string &file : files) {
        for (const auto &include : IncludesOf(ReadSource(file))) {
            if (include.angled) {
                EXPECT_FALSE(forbidden.contains(include.header))
                    << file << " includes <" << include.header << ">";
            } else {
                EXPECT_TRUE(include.header.starts_with("exposure/"))
                    << file << " includes \"" << include.header << "\"";
            }
        }
    }
}

}  // namespace
