// The --help and --version texts. The help is laid out as GNU programs lay theirs out, because
// help2man turns it into the manual page: the usage lines first, then the summary, the options
// by group, the environment, and whatever else the program has to say.
#include "cli/cli.h"

#include "gkm72_version.h"

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace gkmcli {
namespace {

// Where the descriptions of options and variables begin.
constexpr std::size_t kDescriptionColumn = 26;

// The width of the help text, as terminals and help2man have it.
constexpr std::size_t kLineWidth = 80;

// `text` broken into lines of at most `width` characters at blanks; a line break in the text is
// kept, and a word longer than a line stands alone.
std::vector<std::string> WrapText(const std::string &text, std::size_t width) {
    std::vector<std::string> lines;
    std::istringstream paragraphs(text);
    std::string paragraph;
    while (std::getline(paragraphs, paragraph)) {
        std::istringstream words(paragraph);
        std::string word;
        std::string line;
        while (words >> word) {
            if (!line.empty() && line.size() + 1 + word.size() > width) {
                lines.push_back(line);
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        lines.push_back(line);
    }
    return lines;
}

// "  NAMES  description", the description from kDescriptionColumn on and each of its further
// lines indented to that column as well. Names too long for the column get a line of their own:
// help2man needs two blanks at least between an option and its description.
void WriteEntry(std::ostream &out, const std::string &names, const std::string &description) {
    const std::string indent(kDescriptionColumn, ' ');
    std::string lead = "  " + names;
    if (lead.size() + 2 > kDescriptionColumn) {
        out << lead << "\n";
        lead = indent;
    }
    lead.resize(kDescriptionColumn, ' ');
    for (const std::string &line : WrapText(description, kLineWidth - kDescriptionColumn)) {
        out << lead << line << "\n";
        lead = indent;
    }
}

class GnuHelp : public CLI::Formatter {
public:
    explicit GnuHelp(ProgramText text) : text_(std::move(text)) {}

    std::string make_help(const CLI::App *app, std::string name,
                          CLI::AppFormatMode) const override {
        std::ostringstream out;
        const char *lead = "Usage: ";
        for (const std::string &form : text_.forms) {
            out << lead << name << (form.empty() ? "" : " ") << form << "\n";
            lead = "  or:  ";
        }
        if (!text_.summary.empty()) {
            out << text_.summary << "\n";
        }
        for (const std::string &group : app->get_groups()) {
            const auto options = app->get_options([&group](const CLI::Option *option) {
                return option->get_group() == group && option->nonpositional();
            });
            if (group.empty() || options.empty()) {
                continue;
            }
            out << "\n" << group << ":\n";
            for (const CLI::Option *option : options) {
                WriteEntry(out, Names(*option), option->get_description());
            }
        }
        if (!text_.environment.empty()) {
            out << "\nEnvironment:\n";
            for (const EnvironmentVariable &variable : text_.environment) {
                WriteEntry(out, variable.name, variable.meaning);
            }
        }
        if (!text_.epilogue.empty()) {
            out << "\n" << text_.epilogue << "\n";
        }
        return out.str();
    }

private:
    // "-h, --help", "--link PATH".
    static std::string Names(const CLI::Option &option) {
        std::string names;
        for (const std::string &shortName : option.get_snames()) {
            names += (names.empty() ? "-" : ", -") + shortName;
        }
        for (const std::string &longName : option.get_lnames()) {
            names += (names.empty() ? "--" : ", --") + longName;
        }
        if (!option.get_option_text().empty()) {
            names += " " + option.get_option_text();
        }
        return names;
    }

    ProgramText text_;
};

// The defaults every program keeps, applied to the options the program added: a repeated
// option takes its last value, as the programs' own parsers always did (CLI11 would refuse the
// repeat), and a flag takes no value. Options that collect every value keep doing so.
void KeepOurDefaults(CLI::App &app) {
    for (CLI::Option *option : app.get_options()) {
        if (option->get_expected_max() == 0) {
            option->disable_flag_override();
        }
        if (option->get_multi_option_policy() == CLI::MultiOptionPolicy::Throw &&
            option->get_items_expected_max() <= 1) {
            option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        }
    }
}

}  // namespace

void DescribeProgram(CLI::App &app, ProgramText text) {
    app.name(text.name);
    app.set_help_flag(text.shortHelp ? "-h,--help" : "--help", "print this help and exit")
        ->group(text.infoGroup);
    app.set_version_flag("--version", text.name + " " + GKM72_VERSION, "print the version and exit")
        ->group(text.infoGroup);
    KeepOurDefaults(app);
    app.formatter(std::make_shared<GnuHelp>(std::move(text)));
}

}  // namespace gkmcli
