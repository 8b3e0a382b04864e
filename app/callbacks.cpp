// The program's panel callbacks by the names GKM72_G.uir gives them. A control whose callback is
// not in this table yet stays without one: the polling timer, the device list and previews and
// the recording controls add their rows as they are written.
#include "app/app.h"
#include "platform/platform.h"

#include <iterator>

namespace {

constexpr CallbackEntry kCallbacks[] = {
    {"CbkFun_Exit", CbkFun_Exit},
};

}  // namespace

void Fun_RegisterCallbacks(void)
{
    RegisterCallbacks(kCallbacks, static_cast<int>(std::size(kCallbacks)));
}
