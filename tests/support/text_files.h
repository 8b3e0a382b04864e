// Files as the tests read and write them: whole, as bytes, and texts as lines.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// The file's bytes; "" when it cannot be read.
std::string ReadBytes(const std::filesystem::path &path);
// Makes the file (and its folders) hold `bytes`.
void WriteBytes(const std::filesystem::path &path, const std::string &bytes);
// The lines of `text` split at "\n" (a last line end gives no extra empty line).
std::vector<std::string> SplitLines(const std::string &text);

}  // namespace testsupport
