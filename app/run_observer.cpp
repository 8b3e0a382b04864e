// The run's watcher: the installed one, or nobody.
#include "app/run_observer.h"

namespace {

RunObserver nobody;
RunObserver *installed = nullptr;

}  // namespace

void InstallRunObserver(RunObserver *observer) {
    installed = observer;
}

RunObserver &CurrentRunObserver() {
    return installed != nullptr ? *installed : nobody;
}
