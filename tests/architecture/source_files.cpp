#include "source_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>

namespace architecture {

namespace fs = std::filesystem;

fs::path SourceRoot() {
    return GKM72_SOURCE_DIR;
}

std::vector<std::string> SourcesUnder(const std::string &folder) {
    std::vector<std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(SourceRoot() / folder)) {
        const auto extension = entry.path().extension();
        if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h")) {
            files.push_back(fs::relative(entry.path(), SourceRoot()).generic_string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadSource(const std::string &relativePath) {
    std::ifstream in(SourceRoot() / relativePath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string CodeOnly(const std::string &text) {
    std::string code = text;
    enum class State {
        Code,
        LineComment,
        BlockComment,
        String,
        Character
    } state = State::Code;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        const char next = i + 1 < code.size() ? code[i + 1] : '\0';
        switch (state) {
        case State::Code:
            if (c == '/' && next == '/') {
                state = State::LineComment;
            } else if (c == '/' && next == '*') {
                state = State::BlockComment;
                code[i + 1] = ' ';
                ++i;
            } else if (c == '"') {
                state = State::String;
                continue;  // the quotes stay, so that an #include "..." keeps its form
            } else if (c == '\'') {
                state = State::Character;
                continue;
            } else {
                continue;
            }
            code[i] = ' ';
            break;
        case State::LineComment:
            if (c == '\n') {
                state = State::Code;
            } else {
                code[i] = ' ';
            }
            break;
        case State::BlockComment:
            if (c == '*' && next == '/') {
                code[i] = code[i + 1] = ' ';
                ++i;
                state = State::Code;
            } else if (c != '\n') {
                code[i] = ' ';
            }
            break;
        case State::String:
        case State::Character:
            if (c == '\\') {
                code[i] = ' ';
                if (next != '\n' && i + 1 < code.size()) code[++i] = ' ';
            } else if (c == (state == State::String ? '"' : '\'')) {
                state = State::Code;
            } else if (c != '\n') {
                code[i] = ' ';
            }
            break;
        }
    }
    return code;
}

std::vector<Include> IncludesOf(const std::string &text) {
    static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> includes;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        std::smatch match;
        if (std::regex_search(line, match, kInclude)) {
            includes.push_back({match[2].str(), match[1].str() == "<"});
        }
        start = end + 1;
    }
    return includes;
}

}  // namespace architecture
