#!/usr/bin/env bash
# Builds and tests the GPIO port backend against libgpiod 2.x, the API of
# Debian 13 on, in a build folder of its own (build/gpiod2). The library is
# taken from the next Debian release's packages, unpacked into a scratch
# folder; the machine's package sources and libraries stay as they are.
# Usage: scripts/check-gpiod2.sh [scratch-folder]   (default build/gpiod2-root)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
scratch=${1:-$top/build/gpiod2-root}
root=$scratch/root
multiarch=$(gcc -print-multiarch)
libdir=$root/usr/lib/$multiarch

if [ ! -f "$root/usr/include/gpiod.h" ]; then
  echo "check-gpiod2: fetching libgpiod 2.x (Debian trixie) into $scratch"
  mirror=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources)
  mkdir -p "$scratch/lists/partial" "$scratch/debs" "$root"
  echo "deb $mirror trixie main" >"$scratch/sources.list"
  opts=(-o Dir::Etc::SourceList="$scratch/sources.list" -o Dir::Etc::SourceParts=/nonexistent
        -o Dir::State::Lists="$scratch/lists" -o APT::Sandbox::User=root)
  apt-get "${opts[@]}" update -qq
  (cd "$scratch/debs" && apt-get "${opts[@]}" download libgpiod-dev libgpiod3)
  for deb in "$scratch"/debs/*.deb; do dpkg-deb -x "$deb" "$root"; done
fi

# The package's pkg-config file names /usr; this copy names the scratch root.
pkgconfig=$scratch/pkgconfig
mkdir -p "$pkgconfig"
sed "s|^prefix=.*|prefix=$root/usr|" "$libdir/pkgconfig/libgpiod.pc" >"$pkgconfig/libgpiod.pc"
version=$(PKG_CONFIG_PATH=$pkgconfig pkg-config --modversion libgpiod)
case $version in
  2.*) ;;
  *) echo "check-gpiod2: expected libgpiod 2.x, found $version" >&2; exit 1 ;;
esac

build=$top/build/gpiod2
rm -f "$build/CMakeCache.txt"
PKG_CONFIG_PATH=$pkgconfig cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVOICEROBOT_WARNINGS_AS_ERRORS=ON -DVOICEROBOT_PORT_GPIO=ON >"$build.configure.log" \
  || { cat "$build.configure.log"; exit 1; }
grep -q "GPIO backend over libgpiod $version" "$build.configure.log" \
  || { echo "check-gpiod2: the build did not take libgpiod $version" >&2; exit 1; }
cmake --build "$build" --target port_backend_tests -j "${JOBS:-8}"
# The test program must load the 2.x library, not the system's 1.x one.
LD_LIBRARY_PATH=$libdir ldd "$build/tests/port-backends/port_backend_tests" | grep -q "$libdir/libgpiod.so.3" \
  || { echo "check-gpiod2: port_backend_tests does not load $libdir/libgpiod.so.3" >&2; exit 1; }
LD_LIBRARY_PATH=$libdir ctest --test-dir "$build" -R '^port-backends\.' --output-on-failure
echo "check-gpiod2: the GPIO backend builds and passes its tests against libgpiod $version"
