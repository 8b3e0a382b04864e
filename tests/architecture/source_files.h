// The tree's C++ sources as text, for the cases that check its shape.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace architecture {

// The top of the source tree.
std::filesystem::path SourceRoot();
// Every .cpp and .h under `folder` (relative to the top), as paths relative to the top, sorted.
std::vector<std::string> SourcesUnder(const std::string &folder);
std::string ReadSource(const std::string &relativePath);
// The text with its comments, string and character literals blanked (line breaks kept), so
// that what is left is code.
std::string CodeOnly(const std::string &text);

// An #include line's header and whether it was in angle brackets.
struct Include {
    std::string header;
    bool angled = false;
};
std::vector<Include> IncludesOf(const std::string &text);

}  // namespace architecture
