#!/usr/bin/env bash
# The long soak: gkm72 polling with faults on for an hour (or the seconds given), in the build
# tree given (default build-asan, the tree of scripts/test).
#
#   tests/reliability/soak.sh [seconds, default 3600] [build dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-3600}
build=${2:-build-asan}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DGKM72_SANITIZE=ON -DGKM72_TESTS=ON >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target reliability_tests >/dev/null
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export GKM72_SOAK_SECONDS=$seconds
exec "$build/tests/reliability_tests" --gtest_filter='Soak.*'
