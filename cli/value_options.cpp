// Options with one value checked by the program: the value is taken as text and handed to the
// program's own reader, so that numbers are read as the program means them (CLI11 would take
// "010" as octal) and a refused value is named in the program's words. An option given more
// than once hands over every value in order: each is checked, and a setting keeps the last.
#include "cli/cli.h"

#include <utility>

namespace gkmcli {

CLI::Option *AddValueOption(CLI::App &app, const std::string &names, const std::string &valueName,
                            const std::string &expected,
                            std::function<bool(const std::string &)> take, const std::string &help,
                            bool repeatValue) {
    const std::string firstName = names.substr(0, names.find(','));
    auto takeEach = [firstName, expected, take = std::move(take),
                     repeatValue](const std::vector<std::string> &values) {
        for (const std::string &value : values) {
            if (!take(value)) {
                const std::string shown = repeatValue ? ", not \"" + value + "\"" : "";
                throw CLI::ValidationError(firstName, "expected " + expected + shown);
            }
        }
    };
    // One value per occurrence: "--refuse A B" leaves B over, as an unexpected argument.
    return app.add_option_function<std::vector<std::string>>(names, std::move(takeEach), help)
        ->allow_extra_args(false)
        ->option_text(valueName);
}

}  // namespace gkmcli
