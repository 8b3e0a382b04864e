// Each module of the program declares what the others use in its own header: every function and
// variable that app/<module>.h declares is defined in app/<module>.cpp and nowhere else, so that
// a reader finds a declaration beside its definition and a header lists its module's interface
// alone. (The build refuses a definition that no header declares: -Werror=missing-declarations.)
#include "source_files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using architecture::CodeOnly;
using architecture::IncludesOf;
using architecture::ReadSource;
using architecture::SourceRoot;
using architecture::SourcesUnder;

// A statement at namespace scope (outside every brace), its text joined to one line, and
// whether it opens a body rather than ending with ";".
struct TopStatement {
    std::string text;
    bool opensBody = false;
};

std::string Squeezed(const std::string &text) {
    std::string out;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The statements outside every brace of a file's code (preprocessor lines left out). What an
// anonymous namespace holds is inside its braces and so left out too.
std::vector<TopStatement> TopStatements(const std::string &source) {
    std::string code = CodeOnly(source);
    for (std::size_t line = 0; line < code.size();) {
        std::size_t end = code.find('\n', line);
        if (end == std::string::npos) end = code.size();
        const std::size_t first = code.find_first_not_of(" \t", line);
        if (first < end && code[first] == '#') {
            code.replace(first, end - first, end - first, ' ');
        }
        line = end + 1;
    }
    std::vector<TopStatement> statements;
    std::string current;
    int depth = 0;
    for (const char c : code) {
        if (depth == 0) {
            if (c == ';' || c == '{') {
                statements.push_back({Squeezed(current), c == '{'});
                current.clear();
            } else {
                current += c;
            }
        }
        if (c == '{') ++depth;
        if (c == '}') --depth;
    }
    return statements;
}

bool StartsWithWord(const std::string &text, std::string_view word) {
    return text.starts_with(word) && (text.size() == word.size() || text[word.size()] == ' ');
}

bool IsIdentifierCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The identifier that ends just before `end` in `text` (blanks before `end` skipped).
std::string IdentifierBefore(const std::string &text, std::size_t end) {
    while (end > 0 && text[end - 1] == ' ')
        --end;
    std::size_t begin = end;
    while (begin > 0 && IsIdentifierCharacter(text[begin - 1]))
        --begin;
    return text.substr(begin, end - begin);
}

// The name a statement declares or defines: a function's (the identifier before its first
// parenthesis) or a variable's; "" for a type, a namespace, an alias or anything else.
std::string DeclaredName(const TopStatement &statement) {
    const std::string &text = statement.text;
    for (const std::string_view skipped :
         {"struct", "class", "enum", "union", "namespace", "using", "template", "typedef", "static",
          "inline", "constexpr", "static_assert"}) {
        if (StartsWithWord(text, skipped)) return "";
    }
    if (text.empty() || text.find("operator") != std::string::npos) return "";
    const std::size_t parenthesis = text.find('(');
    const std::size_t assignment = text.find('=');
    if (parenthesis != std::string::npos && parenthesis < assignment) {
        return IdentifierBefore(text, parenthesis);
    }
    // A variable: `extern T name;`, `T name = ...;`, `T name[N] = ...;`, `T name{...}`.
    std::size_t end = std::min({assignment, text.find('['), text.size()});
    return IdentifierBefore(text, end);
}

struct Declaration {
    std::string name;
    std::string header;
};

TEST(ModuleHeaders, EachDeclarationIsDefinedInTheFileOfItsHeader) {
    std::vector<Declaration> declarations;
    std::map<std::string, std::set<std::string>> definedIn;  // a name, the .cpp files defining it
    for (const std::string &file : SourcesUnder("app")) {
        const bool header = file.ends_with(".h");
        for (const TopStatement &statement : TopStatements(ReadSource(file))) {
            const std::string name = DeclaredName(statement);
            if (name.empty()) continue;
            if (header && !statement.opensBody) {
                declarations.push_back({name, file});
            } else if (!header && !StartsWithWord(statement.text, "extern")) {
                definedIn[name].insert(file);
            }
        }
    }
    ASSERT_FALSE(declarations.empty()) << "no declaration found in the headers of app/";
    for (const Declaration &declaration : declarations) {
        const std::string beside =
            fs::path(declaration.header).replace_extension(".cpp").generic_string();
        EXPECT_EQ(definedIn[declaration.name], std::set<std::string>{beside})
            << declaration.name << " is declared in " << declaration.header
            << ": it belongs in the header of the file that defines it";
    }
}

// A module's file includes its own header before anything else, so that the build proves that
// the header stands alone: it includes what it needs itself, and a caller may include it first.
TEST(ModuleHeaders, EachModuleIncludesItsOwnHeaderFirst) {
    int modules = 0;
    for (const std::string &file : SourcesUnder("app")) {
        if (!file.ends_with(".cpp")) continue;
        const std::string header = fs::path(file).replace_extension(".h").generic_string();
        if (!fs::is_regular_file(SourceRoot() / header)) continue;  // main.cpp: no module
        ++modules;
        const auto includes = IncludesOf(ReadSource(file));
        ASSERT_FALSE(includes.empty()) << file << " includes nothing";
        EXPECT_EQ(includes.front().header, header) << file << " does not include its header first";
    }
    EXPECT_GT(modules, 20);
}

// Two modules that call each other are one concern in two files, or a rule that lives in one and
// is used by the other: a rule both use goes to a module of its own that both call. The shared
// state (app_state.h) is below every module, though its start values reset some of theirs. The
// pair listed is known and left for a change of its own.
TEST(ModuleHeaders, NoTwoModulesIncludeEachOther) {
    const std::set<std::pair<std::string, std::string>> kKnownPairs = {{"device_list", "preview"}};
    std::map<std::string, std::set<std::string>>
        uses;  // a module, the modules whose header it includes
    for (const std::string &file : SourcesUnder("app")) {
        const std::string module = fs::path(file).stem().string();
        for (const auto &include : IncludesOf(ReadSource(file))) {
            const fs::path header(include.header);
            if (include.angled || header.parent_path() != "app") continue;
            const std::string used = header.stem().string();
            if (used != module && used != "app_state" && module != "app_state") {
                uses[module].insert(used);
            }
        }
    }
    ASSERT_FALSE(uses.empty());
    for (const auto &[module, used] : uses) {
        for (const std::string &other : used) {
            const auto back = uses.find(other);
            if (module < other && back != uses.end() && back->second.contains(module)) {
                EXPECT_TRUE(kKnownPairs.contains({module, other}))
                    << "app/" << module << " and app/" << other << " include each other's header";
            }
        }
    }
}

}  // namespace
