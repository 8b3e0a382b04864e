// Writing the program configuration file: 22 lines that people can read, each setting on a
// "#" line below its explanation. The file is written beside the old one and then renamed over
// it, so a run that dies while writing leaves the previous configuration whole rather than a
// truncated one.
#include "app/config_writer.h"
#include "app/app_state.h"
#include "app/config_keys.h"
#include "app/one_decimal.h"
#include "app/setting_lines.h"
#include "narzed/KVNarzed.h"
#include "platform/platform.h"

#include <string>
#include <string_view>

namespace {

// 0xB0 is the degree sign in Windows-1250: the frame of the heading, written as that byte.
constexpr std::size_t kFrameWidth = 55;
constexpr char kFrameByte = static_cast<char>(0xB0);

std::string ConfigurationText() {
    const std::string frame(kFrameWidth, kFrameByte);
    std::string text;
    auto line = [&text](std::string_view a, std::string_view b = {}, std::string_view c = {}) {
        text.append(a).append(b).append(c).push_back('\n');
    };
    line(frame);
    line("         Configuration file ", kProgramName);
    line(frame);
    line("create date: ");
    line("# Date ", DateStr());
    line("create time: ");
    line("# Time ", TimeStr());
    line("");
    line("Polling interval should be in the range of values: ", "0.2 - 50");
    line("# PollingInterval ", OneDecimalText(PollingInterval));
    line("");
    line("Filename, where the data were recorded last");
    line("# OutputDataFileLastName \"", OutputDataFileLastName, "\"");
    line("");
    line("Display range upper");
    line("# DisplayRange_UpperValue ", OneDecimalText(DisplayRange_UpperValue));
    line("");
    line("Display range lower");
    line("# DisplayRange_LowerValue ", OneDecimalText(DisplayRange_LowerValue));
    line("");
    line("Time source. Possible values: PC, module");
    line("# TimeSource ", kTimeSourceWords[TimeSource == TIME_SOURCE_MODULE ? 1 : 0]);
    return text;
}

}  // namespace

int ZapiszZbiorKonfiguracyjny(const char *path) {
    KVNarzed_CheckIfDirectoryExist(KatalogDanych, 1);
    return Fun_ReplaceFileWhole(path, ConfigurationText());
}
