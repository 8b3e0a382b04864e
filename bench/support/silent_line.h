// A serial line with nobody on it: a pseudo-terminal whose master side takes whatever the
// program sends and never answers. A thread drains it so the program's writes never back up.
#pragma once

#include <string>
#include <thread>

namespace bench {

class SilentLine {
public:
    SilentLine();
    ~SilentLine();
    SilentLine(const SilentLine &) = delete;
    SilentLine &operator=(const SilentLine &) = delete;

    bool Ok() const { return master_ >= 0; }
    const std::string &Name() const { return name_; }

private:
    int master_ = -1;
    int slave_ = -1;  // held open so the line never hangs up between the program's opens
    int stopPipe_[2] = {-1, -1};
    std::string name_;
    std::thread drain_;
};

}  // namespace bench
