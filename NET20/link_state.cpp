// The link state record. Static storage: every field, the relay buffers included, is zero
// until the link set-up fills in the settings.
#include "NET20/KVNet20.h"

KVNet20_TypStanuLacza KVNet20_StanLacza;
