# Cross build for 64-bit Arm Linux (Raspberry Pi class boards) with Debian's
# own tools: crossbuild-essential-arm64 for the compilers, the :arm64
# development packages (multiarch) for the libraries, the machine's Qt tools
# (moc, uic, rcc) for the code they generate, and qemu-user-static to run
# the built tests and programs here (scripts/check-arm64.sh sets it all up).
#
#   cmake -S . -B build/arm64 -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Libraries and CMake packages from the multiarch folders /usr/lib/aarch64-linux-gnu.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for the target's libraries")
# Qt's code generators run on the build machine.
set(QT_HOST_PATH /usr CACHE PATH "where the build machine's Qt tools are")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "the build machine's Qt CMake packages")

# Built programs run under user-mode emulation (ctest, gtest discovery, the
# tests' own program runs). Their C library and loader are the multiarch
# package's (libc6:arm64, in / like every other :arm64 library), not the
# cross root's older copy in /usr/aarch64-linux-gnu, whose fork() never
# returns in the child under qemu 7.2.
find_program(VOICEROBOT_QEMU_AARCH64 qemu-aarch64-static)
if(VOICEROBOT_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VOICEROBOT_QEMU_AARCH64} -L /)
endif()
