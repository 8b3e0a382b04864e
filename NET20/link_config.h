// Internal to the link set-up: where the link configuration lives and its defaults.
#pragma once

namespace kvnet20 {

// The file every program of the family shares (the file layer maps the drive).
inline constexpr char kConfigFilePath[] = "C:\\KVNet20.Kfg";

// Sets the nine settings of the link state and the service password to their defaults; the
// echo flag, the last link error and the relay buffers stay as they are.
void SetLinkDefaults();

}  // namespace kvnet20
