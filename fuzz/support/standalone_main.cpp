// The driver of gkm72-fuzz, the build of every fuzz target that needs no libFuzzer (any
// compiler, the CI build among them). It replays the seed corpus, then feeds the target random
// mutations of it until the time or the count is spent:
//
//   gkm72-fuzz <target> [-max_total_time=S] [-runs=N] [-seed=N] [-max_len=N] [dir|file]...
//   gkm72-fuzz -list
//
// The flags read like libFuzzer's, so fuzz/run and CTest call both builds the same way. There is
// no coverage feedback here: this keeps the targets alive and finds the shallow faults; the
// libFuzzer build (GKM72_FUZZ=ON with clang) is the one that digs.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_target.h"

extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace gkm72fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::map<std::string, TargetFunction, std::less<>> &Targets() {
    static std::map<std::string, TargetFunction, std::less<>> targets;
    return targets;
}

// The input being run, kept so that a failure can leave it behind for replay.
std::string gTargetName;
const Bytes *gCurrentInput = nullptr;

void SaveCurrentInput() {
    if (gCurrentInput == nullptr) return;
    const std::string name = "crash-" + gTargetName;
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char *>(gCurrentInput->data()),
              static_cast<std::streamsize>(gCurrentInput->size()));
    std::fprintf(stderr, "gkm72-fuzz: the failing input is in %s (%zu bytes)\n", name.c_str(),
                 gCurrentInput->size());
}

void OnDeadlySignal(int signal) {
    SaveCurrentInput();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

struct Settings {
    double maxTotalTime = 0.0;  // seconds of mutation after the replay; 0 with runs 0: replay only
    long runs = -1;             // mutated inputs to run; -1: as many as the time allows
    unsigned seed = 1;
    std::size_t maxLen = 4096;
    std::vector<std::string> inputs;
};

bool ParseFlag(std::string_view argument, std::string_view name, std::string &value) {
    if (!argument.starts_with(name) || argument.size() <= name.size() ||
        argument[name.size()] != '=') {
        return false;
    }
    value = std::string(argument.substr(name.size() + 1));
    return true;
}

Bytes ReadFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every regular file named, or found (not recursively) in a folder named, in name order.
std::vector<Bytes> LoadCorpus(const std::vector<std::string> &inputs) {
    std::vector<Bytes> corpus;
    for (const std::string &input : inputs) {
        std::error_code error;
        if (std::filesystem::is_directory(input, error)) {
            std::vector<std::filesystem::path> files;
            for (const auto &entry : std::filesystem::directory_iterator(input, error)) {
                if (entry.is_regular_file()) files.push_back(entry.path());
            }
            std::sort(files.begin(), files.end());
            for (const auto &file : files)
                corpus.push_back(ReadFile(file));
        } else if (std::filesystem::is_regular_file(input, error)) {
            corpus.push_back(ReadFile(input));
        } else {
            std::fprintf(stderr, "gkm72-fuzz: no such corpus: %s\n", input.c_str());
        }
    }
    return corpus;
}

// Bytes that the readers of this system give a meaning to.
constexpr std::uint8_t kTelling[] = {0x00, 0x01, 0xFF, '#', '"', ' ', '\t', '\r', '\n', '0',
                                     '9',  'A',  'F',  'f', 'x', ';', '-',  '.',  'b',  'c'};

class Mutator {
public:
    Mutator(unsigned seed, std::size_t maxLen) : random_(seed), maxLen_(maxLen) {}

    Bytes Mutate(const std::vector<Bytes> &corpus) {
        Bytes input = corpus.empty() ? Bytes{} : corpus[Below(corpus.size())];
        const std::size_t steps = 1 + Below(8);
        for (std::size_t i = 0; i < steps; ++i)
            Step(input, corpus);
        if (input.size() > maxLen_) input.resize(maxLen_);
        return input;
    }

private:
    std::size_t Below(std::size_t bound) {
        return bound == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
    }
    std::uint8_t AnyByte() {
        return Below(2) == 0 ? kTelling[Below(std::size(kTelling))]
                             : static_cast<std::uint8_t>(Below(256));
    }

    void Step(Bytes &input, const std::vector<Bytes> &corpus) {
        switch (Below(7)) {
        case 0:  // flip one bit
            if (!input.empty())
                input[Below(input.size())] ^= static_cast<std::uint8_t>(1U << Below(8));
            break;
        case 1:  // replace one byte
            if (!input.empty()) input[Below(input.size())] = AnyByte();
            break;
        case 2: {  // insert a few bytes
            const std::size_t at = Below(input.size() + 1);
            const std::size_t count = 1 + Below(8);
            for (std::size_t i = 0; i < count; ++i) {
                input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), AnyByte());
            }
            break;
        }
        case 3: {  // delete a range
            if (input.empty()) break;
            const std::size_t at = Below(input.size());
            const std::size_t count = 1 + Below(std::min<std::size_t>(input.size() - at, 16));
            input.erase(input.begin() + static_cast<std::ptrdiff_t>(at),
                        input.begin() + static_cast<std::ptrdiff_t>(at + count));
            break;
        }
        case 4: {  // repeat a range
            if (input.empty()) break;
            const std::size_t at = Below(input.size());
            const std::size_t count = 1 + Below(std::min<std::size_t>(input.size() - at, 64));
            const Bytes piece(input.begin() + static_cast<std::ptrdiff_t>(at),
                              input.begin() + static_cast<std::ptrdiff_t>(at + count));
            const std::size_t times = 1 + Below(16);
            const std::size_t to = Below(input.size() + 1);
            for (std::size_t i = 0; i < times && input.size() < maxLen_; ++i) {
                input.insert(input.begin() + static_cast<std::ptrdiff_t>(to), piece.begin(),
                             piece.end());
            }
            break;
        }
        case 5: {  // splice in a piece of another corpus entry
            if (corpus.empty()) break;
            const Bytes &other = corpus[Below(corpus.size())];
            if (other.empty()) break;
            const std::size_t from = Below(other.size());
            const std::size_t count = 1 + Below(other.size() - from);
            const std::size_t to = Below(input.size() + 1);
            input.insert(input.begin() + static_cast<std::ptrdiff_t>(to),
                         other.begin() + static_cast<std::ptrdiff_t>(from),
                         other.begin() + static_cast<std::ptrdiff_t>(from + count));
            break;
        }
        default:  // cut the end off
            if (!input.empty()) input.resize(Below(input.size()));
            break;
        }
    }

    std::mt19937 random_;
    std::size_t maxLen_;
};

int Usage() {
    std::fprintf(stderr, "usage: gkm72-fuzz <target> [-max_total_time=S] [-runs=N] [-seed=N] "
                         "[-max_len=N] [corpus dir or file]...\n       gkm72-fuzz -list\n");
    return 2;
}

}  // namespace

TargetRegistration::TargetRegistration(std::string_view name, TargetFunction function) {
    Targets().emplace(std::string(name), function);
}

void PropertyBroken(const char *file, int line, const char *condition) {
    std::fprintf(stderr, "gkm72-fuzz: property broken at %s:%d: %s\n", file, line, condition);
    SaveCurrentInput();
    gCurrentInput = nullptr;
    std::abort();
}

}  // namespace gkm72fuzz

int main(int argc, char **argv) {
    using namespace gkm72fuzz;
    if (argc < 2) return Usage();
    const std::string_view first = argv[1];
    if (first == "-list") {
        for (const auto &[name, function] : Targets())
            std::printf("%s\n", name.c_str());
        return 0;
    }
    const auto target = Targets().find(first);
    if (target == Targets().end()) {
        std::fprintf(stderr, "gkm72-fuzz: no target named %s\n", argv[1]);
        return Usage();
    }
    gTargetName = target->first;

    Settings settings;
    for (int i = 2; i < argc; ++i) {
        const std::string_view argument = argv[i];
        std::string value;
        if (ParseFlag(argument, "-max_total_time", value)) {
            settings.maxTotalTime = std::strtod(value.c_str(), nullptr);
        } else if (ParseFlag(argument, "-runs", value)) {
            settings.runs = std::strtol(value.c_str(), nullptr, 10);
        } else if (ParseFlag(argument, "-seed", value)) {
            settings.seed = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
        } else if (ParseFlag(argument, "-max_len", value)) {
            settings.maxLen = std::strtoul(value.c_str(), nullptr, 10);
        } else if (argument.starts_with("-")) {
            // A libFuzzer flag this driver has no use for (-timeout, -rss_limit_mb, ...).
        } else {
            settings.inputs.emplace_back(argument);
        }
    }

    if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(SaveCurrentInput);
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, OnDeadlySignal);

    const std::vector<Bytes> corpus = LoadCorpus(settings.inputs);
    long executions = 0;
    for (const Bytes &input : corpus) {
        gCurrentInput = &input;
        target->second(input.data(), input.size());
        ++executions;
    }
    std::fprintf(stderr, "gkm72-fuzz %s: replayed %zu seed inputs\n", argv[1], corpus.size());

    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    Mutator mutator(settings.seed, settings.maxLen);
    long mutated = 0;
    while ((settings.runs < 0 && elapsed() < settings.maxTotalTime) ||
           (settings.runs >= 0 && mutated < settings.runs &&
            (settings.maxTotalTime <= 0.0 || elapsed() < settings.maxTotalTime))) {
        const Bytes input = mutator.Mutate(corpus);
        gCurrentInput = &input;
        target->second(input.data(), input.size());
        ++mutated;
    }
    gCurrentInput = nullptr;
    std::fprintf(stderr, "gkm72-fuzz %s: %ld executions (%ld mutated) in %.1f s\n", argv[1],
                 executions + mutated, mutated, elapsed());
    return 0;
}
