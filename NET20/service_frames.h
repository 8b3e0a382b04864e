// Inside the service frames: the service password as a setting of the library. Only the
// password frame and the link configuration reader reach it.
#pragma once

#include <string_view>

namespace kvnet20::service {

// Takes `password` when it is 1 to KVNet20_DlHaslaSerwisowego characters and none of them is
// a blank or a control character; false, and the password as it was, otherwise.
bool StorePassword(std::string_view password);
// Back to "MarqoLuvi".
void RestoreDefaultPassword();
// The password in force, for the password frame only.
std::string_view Password();

}  // namespace kvnet20::service
