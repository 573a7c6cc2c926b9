#!/bin/sh
# The checks CI runs after the README's test command, each in a build folder
# of its own:
#   asan  every test under AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan  the bitmap, canvas, icon writer, file-writing and style core tests
#         (the style library's start-up decoding among them) under
#         ThreadSanitizer
#   fuzz  each libFuzzer target for a minute from its committed corpus
#   deb   the Debian package, made by cpack in build/ as the README makes it:
#         its Depends (computed, naming Qt 6's libraries), its files, lintian
#         (any error fails), and the program unpacked into a scratch root,
#         answering --version from there
# Any sanitizer or fuzzer report fails the run (nonzero exit), and so does
# a fault the deb check finds.
# Usage: tools/ci-checks.sh [asan] [tsan] [fuzz] [deb]   (all four when none given)
set -eu
cd "$(dirname "$0")/.."

FUZZ_SECONDS=${FUZZ_SECONDS:-60}
# Tests run side by side, one per core unless told otherwise.
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

# Huge requests fail as they would in a plain build (the bitmap tests rely on
# it) instead of ending the run with a report.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:allocator_may_return_null=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:allocator_may_return_null=1:suppressions=$PWD/tools/tsan-suppressions.txt"

# Prints how long the named step took once it has run.
timed()
{
  name=$1
  shift
  start=$(date +%s)
  "$@"
  echo "ci-checks: $name took $(($(date +%s) - start)) s"
}

# configure <folder> <compile and link flags>: a Debug build at -O1 without
# the benchmarks; warnings are the plain build's concern.
configure()
{
  dir=$1
  flags=$2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    -DFOLDWRIGHT_BENCH=OFF -DFOLDWRIGHT_WERROR=OFF
}

asan()
{
  configure build-asan "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  timed "asan build" cmake --build build-asan
  timed "asan tests" ctest --test-dir build-asan --output-on-failure
}

TSAN_TESTS="test_bitmap test_icnsfile test_jpeg2000 test_icofile test_iconwriters test_writerthreads test_replacefile test_stylecore"

tsan()
{
  configure build-tsan "-fsanitize=thread"
  # shellcheck disable=SC2086
  timed "tsan build" cmake --build build-tsan --target $TSAN_TESTS
  timed "tsan tests" ctest --test-dir build-tsan --output-on-failure -R "^($(echo "$TSAN_TESTS" | tr ' ' '|'))\$"
}

# run_fuzzer <target> <corpus folder> [more starting files...]: new inputs go
# to a scratch folder inside the build, never into the tree; a crash, a leak
# or an input that runs past 30 s leaves its input in build-fuzz/crashes/.
run_fuzzer()
{
  target=$1
  corpus=$2
  shift 2
  found=build-fuzz/found/$target
  rm -rf "$found"
  mkdir -p "$found" build-fuzz/crashes
  [ $# -eq 0 ] || cp "$@" "$found"
  timed "$target" "build-fuzz/$target" -max_total_time="$FUZZ_SECONDS" -timeout=30 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/crashes/$target-" "$found" "$corpus"
}

fuzz()
{
  # As the README builds them.
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DFOLDWRIGHT_FUZZ=ON \
    -DFOLDWRIGHT_BENCH=OFF
  timed "fuzz build" cmake --build build-fuzz --target fuzz_loadfromstream fuzz_stylefile
  run_fuzzer fuzz_loadfromstream tests/platform/corpus/loadfromstream
  run_fuzzer fuzz_stylefile tests/stylecore/corpus/stylefile styles/*.qfsp  # the built-in styles too
}

# deb_fails <message>: names what the deb check found and fails the run.
deb_fails()
{
  echo "ci-checks: deb: $1" >&2
  exit 1
}

deb()
{
  cmake -S . -B build -G Ninja
  timed "deb build" cmake --build build
  rm -f build/foldwright_*.deb
  timed "cpack" sh -c "cd build && cpack -G DEB"
  set -- build/foldwright_*.deb
  if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    deb_fails "cpack made no one package: $*"
  fi
  package=$1

  depends=$(dpkg-deb -f "$package" Depends)
  echo "ci-checks: deb: Depends: $depends"
  echo "$depends" | grep -q 'libqt6widgets6' || deb_fails "Depends names no Qt 6 library"
  dpkg-deb -c "$package" >build/deb-contents.txt
  for entry in "./usr/bin/foldwright -> ../lib/foldwright/foldwright" ./usr/lib/foldwright/foldwright \
    ./usr/lib/foldwright/styles/default.jpg ./usr/share/applications/ ./usr/share/metainfo/ \
    ./usr/share/icons/hicolor/256x256/apps/ ./usr/share/man/man1/foldwright.1.gz \
    ./usr/share/doc/foldwright/copyright; do
    grep -qF " $entry" build/deb-contents.txt || deb_fails "the package holds no $entry"
  done
  if grep -E 'test_|bench_|fuzz_|make(styles|editorpictures|appicons)' build/deb-contents.txt; then
    deb_fails "the package holds tests, benchmarks or tools"
  fi
  lintian --fail-on error "$package" || deb_fails "lintian reports errors"

  root=build/deb-root
  rm -rf "$root"
  dpkg-deb -x "$package" "$root"
  version=$(dpkg-deb -f "$package" Version)
  answer=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/foldwright" --version)
  [ "$answer" = "Foldwright ${version%-*}" ] || deb_fails "the unpacked program answers '$answer' to --version"
  echo "ci-checks: deb: $package as expected"
}

[ $# -gt 0 ] || set -- asan tsan fuzz deb
for check in "$@"; do
  case $check in
    asan | tsan | fuzz | deb) $check ;;
    *)
      echo "ci-checks: unknown check '$check' (asan, tsan, fuzz or deb)" >&2
      exit 2
      ;;
  esac
done
