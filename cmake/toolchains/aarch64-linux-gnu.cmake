# Cross build for 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu and the arm64 multiarch
# -dev packages (scripts/setup-arm64.sh installs both). Test programs run under qemu's user-mode
# emulator, so no binfmt registration is needed and gtest_discover_tests and ctest work as on
# the host.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The compiler's own libraries live in the cross sysroot; everything else comes from the
# multiarch directories under /usr, which Debian's cross compiler already searches.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# pkg-config (FindOpenSSL asks it first) would otherwise answer with the host's libraries.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# arm64 files that cannot be co-installed with their host copies: the arm64 libbacktrace that
# libutils pulls in needs p7zip's 7z.so, and the host's p7zip-full provides only an amd64 one.
if(NOT DEFINED MORROWGATE_ARM64_EXTRA_ROOT)
    get_filename_component(MORROWGATE_ARM64_EXTRA_ROOT
        "${CMAKE_CURRENT_LIST_DIR}/../../build/arm64/extra" ABSOLUTE)
endif()
set(MORROWGATE_ARM64_EXTRA_ROOT "${MORROWGATE_ARM64_EXTRA_ROOT}" CACHE PATH
    "Where scripts/setup-arm64.sh unpacked the arm64 p7zip-full")
set(_p7zip_dir "${MORROWGATE_ARM64_EXTRA_ROOT}/usr/lib/p7zip")
set(_android_dir "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android")

get_property(_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT _in_try_compile AND NOT EXISTS "${_p7zip_dir}/7z.so")
    message(FATAL_ERROR "No arm64 7z.so under ${MORROWGATE_ARM64_EXTRA_ROOT}.\n"
        "Run scripts/setup-arm64.sh ${MORROWGATE_ARM64_EXTRA_ROOT}")
endif()

# libbacktrace's own search path names the host's p7zip directory, so both the linker and the
# emulated loader are pointed at the arm64 copy first.
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT
        "-Wl,-rpath-link,${_p7zip_dir} -Wl,-rpath-link,${_android_dir}")
endforeach()

# Emulated programs run on the multiarch arm64 C library (libc6:arm64, which every arm64 -dev
# package pulls in) with its own loader. The cross sysroot's loader is another build of the C
# library and must not be paired with it, so the emulator resolves paths from /.
#
# The emulator maps whatever the guest asks for and keeps bookkeeping per guest page, so a
# request that the host kernel refuses at once (a 64 TiB thread stack, say) instead fills the
# machine's memory. An address-space limit makes such a request fail as it does natively.
set(MORROWGATE_ARM64_ADDRESS_SPACE_LIMIT 8589934592 CACHE STRING
    "Address-space limit in bytes of each emulated test program")
set(CMAKE_CROSSCOMPILING_EMULATOR
    prlimit --as=${MORROWGATE_ARM64_ADDRESS_SPACE_LIMIT}
    qemu-aarch64 -L / -E LD_LIBRARY_PATH=${_p7zip_dir})
