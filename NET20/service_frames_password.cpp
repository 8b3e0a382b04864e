// The service password, HasloSerwisowe. It is a setting like the link's: the default, then the
// link configuration file's key, or the program's own choice through the setter. It is sent in
// the password frame and never handed out otherwise, so it cannot end up in a panel or a log.
#include <algorithm>
#include <array>
#include <string_view>

#include "NET20/KVNet20.h"
#include "NET20/service_frames.h"

namespace kvnet20::service {
namespace {

constexpr std::string_view kDefaultPassword = "MarqoLuvi";

// Room for the longest password and its NUL.
using PasswordText = std::array<char, KVNet20_DlHaslaSerwisowego + 1>;

constexpr PasswordText Text(std::string_view password) {
    PasswordText text{};
    std::copy(password.begin(), password.end(), text.begin());
    return text;
}

PasswordText HasloSerwisowe = Text(kDefaultPassword);

// Blanks and control characters have no place in a password that travels as one word of the
// configuration file; bytes 0x00 and 0x01 would also end the frame early on the relay link.
constexpr bool Acceptable(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7F;
}

}  // namespace

bool StorePassword(std::string_view password) {
    if (password.empty() ||
        password.size() > static_cast<std::size_t>(KVNet20_DlHaslaSerwisowego) ||
        !std::all_of(password.begin(), password.end(), Acceptable)) {
        return false;
    }
    HasloSerwisowe.fill('\0');  // nothing of a longer earlier password stays behind
    std::copy(password.begin(), password.end(), HasloSerwisowe.begin());
    return true;
}

void RestoreDefaultPassword() {
    StorePassword(kDefaultPassword);
}

std::string_view Password() {
    return std::string_view(HasloSerwisowe.data());
}

}  // namespace kvnet20::service

int KVNet20_UstawHasloSerwisowe(const char *password) {
    if (password == nullptr) return 1;
    return kvnet20::service::StorePassword(password) ? 0 : 1;
}
