// Parsing, and the one line a bad command line gets. CLI11's own messages are put the way our
// programs have always put theirs ("--delay needs a value", "unknown option --frobnicate"); a
// message of a shape not known here is passed on as CLI11 wrote it, still on one line.
#include "cli/cli.h"

#include <cstdio>
#include <string_view>

namespace gkmcli {
namespace {

// "echo" as CLI11 names a flag in some messages: with its dashes.
std::string OptionName(std::string_view name) {
    if (name.starts_with("-")) {
        return std::string(name);
    }
    return (name.size() == 1 ? "-" : "--") + std::string(name);
}

std::string ErrorText(const CLI::App &app, const CLI::Error &error) {
    const std::string_view message = error.what();
    if (dynamic_cast<const CLI::ExtrasError *>(&error) != nullptr) {
        const std::vector<std::string> extra = app.remaining();
        if (!extra.empty()) {
            return (extra.front().starts_with("-") ? "unknown option " : "unexpected argument ") +
                   extra.front();
        }
    }
    if (dynamic_cast<const CLI::ArgumentMismatch *>(&error) != nullptr) {
        // "--delay: 1 required TEXT missing"
        const auto colon = message.find(": ");
        if (colon != message.npos && message.ends_with(" missing")) {
            return OptionName(message.substr(0, colon)) + " needs a value";
        }
        // "echo was given a disallowed flag override"
        constexpr std::string_view kOverride = " was given a disallowed flag override";
        if (message.ends_with(kOverride)) {
            return OptionName(message.substr(0, message.size() - kOverride.size())) +
                   " takes no value";
        }
    }
    std::string text(message);
    for (char &c : text) {
        if (c == '\n') {
            c = ' ';
        }
    }
    return text;
}

}  // namespace

std::optional<int> ParseCommandLine(CLI::App &app, int argc, char **argv, int errorExitCode) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::CallForVersion &version) {
        std::printf("%s\n", version.what());
        return 0;
    } catch (const CLI::ParseError &error) {
        std::fprintf(stderr, "%s: %s (see --help)\n", app.get_name().c_str(),
                     ErrorText(app, error).c_str());
        return errorExitCode;
    }
    return std::nullopt;
}

}  // namespace gkmcli
