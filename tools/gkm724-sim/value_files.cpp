#include "value_files.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <unistd.h>

#include "platform/unique_fd.h"
#include "sim_core/meter.h"
#include "sim_core/value_script.h"

namespace {

constexpr std::size_t kShortSerialLength = 8;

void SayWhatIsWrong(const std::string &what) {
    std::fprintf(stderr, "gkm724-sim: --values: %s (see --help)\n", what.c_str());
}

// The whole file, or nothing with `error` said.
std::optional<std::string> ReadWhole(const std::string &path, std::string &error) {
    platform::detail::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string text;
    char buffer[4096];
    ssize_t got = fd ? 0 : -1;
    while (fd && (got = ::read(fd.get(), buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    if (got < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return text;
}

// The serial number of the meter `name` names, or nothing when it names none of `meters`.
std::optional<std::uint64_t> SerialNamed(std::string_view name,
                                         const std::vector<gkm724sim::MeterIdentity> &meters) {
    const char *end = name.data() + name.size();
    if (name.size() == kShortSerialLength) {
        std::uint64_t shortSerial = 0;
        const auto [stop, error] = std::from_chars(name.data(), end, shortSerial, 16);
        if (error != std::errc() || stop != end) return std::nullopt;
        for (const auto &meter : meters)
            if (meter.serialNumber >> 32 == shortSerial) return meter.serialNumber;
        return std::nullopt;
    }
    std::size_t number = 0;
    const auto [stop, error] = std::from_chars(name.data(), end, number);
    if (error != std::errc() || stop != end || number < 1 || number > meters.size())
        return std::nullopt;
    return meters[number - 1].serialNumber;
}

}  // namespace

bool ValuesArgumentShape(const std::string &argument) {
    const auto equals = argument.find('=');
    return equals != std::string::npos && equals > 0 && equals + 1 < argument.size();
}

bool LoadValueScripts(const std::vector<std::string> &arguments,
                      gkm724sim::CoordinatorConfig &coordinator) {
    const std::vector<gkm724sim::MeterIdentity> meters =
        coordinator.meters.empty()
            ? gkm724sim::MakeMeterIdentities(coordinator.meterCount, coordinator.seed)
            : coordinator.meters;
    for (const std::string &argument : arguments) {
        const auto equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const std::string path = argument.substr(equals + 1);
        const std::optional<std::uint64_t> serial = SerialNamed(name, meters);
        if (!serial) {
            SayWhatIsWrong("no meter \"" + name + "\"; name one by its number, 1.." +
                           std::to_string(meters.size()) + ", or by its short serial");
            return false;
        }
        std::string error;
        const std::optional<std::string> text = ReadWhole(path, error);
        if (!text) {
            SayWhatIsWrong(error);
            return false;
        }
        gkm724sim::ScriptError scriptError;
        std::optional<gkm724sim::ValueScript> script =
            gkm724sim::ValueScript::Parse(*text, scriptError);
        if (!script) {
            SayWhatIsWrong(path + ":" + std::to_string(scriptError.line) + ": " + scriptError.what);
            return false;
        }
        coordinator.valueScripts.insert_or_assign(*serial, std::move(*script));
    }
    return true;
}
