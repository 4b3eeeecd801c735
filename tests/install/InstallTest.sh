#!/bin/bash
# Installs the build into a scratch prefix and checks what a camera and a
# host application get from it: the camera files name no stand-in and no
# search path and hold no path of this machine's tree, every library
# exports exactly what exports.txt lists, libvistune imports what the
# camera provides, every installed header compiles on its own, and a host
# application builds against the prefix with find_package(vistune) and
# with pkg-config and runs.
#
# Started by CTest inside the device sandbox; its settings come from the
# environment (tests/install/CMakeLists.txt).
set -euo pipefail

[[ -e /.vistune-sandbox ]] || { echo "refusing to run outside the device sandbox" >&2; exit 1; }

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

scratch=$VT_SCRATCH
prefix=$scratch/prefix
lib=$prefix/$VT_LIBDIR
rm -rf "$scratch"
mkdir -p "$scratch"
"$VT_CMAKE" --install "$VT_BUILD_DIR" --prefix "$prefix" --strip > "$scratch/install.log"

# --- the camera files ------------------------------------------------------
camera=("$lib/libtechnic.so" "$lib/libvistune.so" "$prefix/$VT_BINDIR/rtcsync")
standins=(libtechnic_runtime.so libisp_sim.so libi2c_sim.so)

for file in "${camera[@]}"; do
  name=${file##*/}
  if [[ ! -f $file ]]; then
    fail "$name is not installed"
    continue
  fi
  dynamic=$("$VT_READELF" -dW "$file")
  needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' <<< "$dynamic")
  for standin in "${standins[@]}"; do
    if grep -qxF "$standin" <<< "$needed"; then fail "$name lists $standin as NEEDED"; fi
  done
  if [[ $name != libtechnic.so ]] && ! grep -qxF libtechnic.so <<< "$needed"; then
    fail "$name does not list libtechnic.so as NEEDED"
  fi
  if grep -E '\((RPATH|RUNPATH)\)' <<< "$dynamic"; then
    fail "$name carries a library search path"
  fi
  # The sanitizers record their source positions with the full path; those
  # builds are never shipped.
  for dir in "$VT_SOURCE_DIR" "$VT_BUILD_DIR"; do
    if [[ -z $VT_SANITIZED ]] && grep -qF "$dir" "$file"; then fail "$name holds the path $dir"; fi
  done
done

# --- the exported and imported symbols --------------------------------------
# "D name" for a symbol the file defines and exports, "U name" for one it
# imports; C++ names demangled.
symbols() {
  "$VT_READELF" -W --dyn-syms -C "$1" | awk '
    $1 ~ /^[0-9]+:$/ && NF >= 8 && ($5 == "GLOBAL" || $5 == "WEAK" || $5 == "UNIQUE") {
      name = $8
      for (i = 9; i <= NF; ++i) name = name " " $i
      print ($7 == "UND" ? "U" : "D"), name
    }'
}

# exports.txt lists what each library exports: every line must be
# exported, and nothing else may be. The camera's libraries are checked as
# installed, the stand-ins as built.
if [[ $("$VT_READELF" -h "$lib/libvistune.so") == *ELF64* ]]; then
  spellings=(-e '/^{32-bit} /d'
             -e 's/{size_t}/unsigned long/g' -e 's/{int64}/long/g' -e 's/{uint64}/unsigned long/g')
else
  spellings=(-e 's/^{32-bit} //'
             -e 's/{size_t}/unsigned int/g' -e 's/{int64}/long long/g' -e 's/{uint64}/unsigned long long/g')
fi
exports=$(sed "${spellings[@]}" "$VT_SOURCE_DIR/tests/install/exports.txt")
while read -r name; do
  file=$lib/$name
  [[ -f $file ]] || file=$VT_BUILD_DIR/lib/$name
  listed=$(awk -v section="[$name]" '/^\[/ { take = $0 == section; next } take && NF && !/^#/' <<< "$exports" |
           LC_ALL=C sort -u)
  exported=$(symbols "$file" | sed -n 's/^D //p' | grep -v '^__odr_asan' | LC_ALL=C sort -u)
  missing=$(LC_ALL=C comm -23 <(echo "$listed") <(echo "$exported") | sed 's/^/    /')
  unlisted=$(LC_ALL=C comm -13 <(echo "$listed") <(echo "$exported") | sed 's/^/    /')
  [[ -z $missing ]] || fail "$name does not export what exports.txt lists:"$'\n'"$missing"
  [[ -z $unlisted ]] || fail "$name exports what exports.txt does not list:"$'\n'"$unlisted"
done < <(sed -n 's/^\[\(.*\)\]$/\1/p' <<< "$exports")

# What libvistune takes from the camera's ISP library and framework runtime.
imports=(
  "GThread::start()"
  "KelDeviceTime::getCurrentTime()"
  "sy_system(char const*, int)"
  "ia_ioctrl"
  "MachineInfo::MachineInfo()"
  "ModuleConfigure::getModuleId() const"
)
imported=$(symbols "$lib/libvistune.so")
for symbol in "${imports[@]}"; do
  grep -qxF "U $symbol" <<< "$imported" || fail "libvistune.so does not import $symbol"
done

# --- the headers -------------------------------------------------------------
export PKG_CONFIG_PATH=$lib/pkgconfig
[[ -z $VT_PKG_CONFIG_LIBDIR ]] || export PKG_CONFIG_LIBDIR=$VT_PKG_CONFIG_LIBDIR:$lib/pkgconfig
read -r -a pc_cflags <<< "$("$VT_PKG_CONFIG" --cflags vistune)"
read -r -a pc_libs <<< "$("$VT_PKG_CONFIG" --libs vistune)"
read -r -a cxx_flags <<< "$VT_CXX_FLAGS"
read -r -a link_flags <<< "$VT_LINK_FLAGS"
warnings=(-std=c++17 -Wall -Wextra -Werror)

headers=("$prefix/$VT_INCLUDEDIR"/*/*.h)
[[ ${#headers[@]} -gt 20 ]] || fail "only ${#headers[@]} headers installed"
pids=()
for i in "${!headers[@]}"; do
  echo "#include \"${headers[$i]##*/}\"" |
    "$VT_CXX" "${warnings[@]}" "${pc_cflags[@]}" -fsyntax-only -x c++ - 2> "$scratch/header$i.log" &
  pids+=($!)
done
for i in "${!headers[@]}"; do
  if ! wait "${pids[$i]}"; then
    fail "${headers[$i]#"$prefix/"} does not compile on its own: $(head -3 "$scratch/header$i.log")"
  fi
done

# --- a host application ------------------------------------------------------
# When the package hands on no ISP library and runtime, the host links the
# stand-ins of this build itself, as a camera's host links the camera's.
host=$VT_SOURCE_DIR/tests/install/host
read -r -a device_libs <<< "$VT_HOST_DEVICE_LIBS"
run_path=$lib
[[ ${#device_libs[@]} -eq 0 ]] || run_path=$lib:$VT_BUILD_DIR/lib
configure=(-S "$host" -B "$scratch/host-cmake" -G "$VT_GENERATOR" -DCMAKE_PREFIX_PATH="$prefix"
           "-DCMAKE_CXX_FLAGS=$VT_CXX_FLAGS" "-DCMAKE_EXE_LINKER_FLAGS=$VT_LINK_FLAGS"
           "-DHOST_DEVICE_LIBRARIES=$(IFS=';'; echo "${device_libs[*]}")")
[[ -z $VT_TOOLCHAIN_FILE ]] || configure+=(-DCMAKE_TOOLCHAIN_FILE="$VT_TOOLCHAIN_FILE")
if "$VT_CMAKE" "${configure[@]}" > "$scratch/host-cmake.log" 2>&1 &&
    "$VT_CMAKE" --build "$scratch/host-cmake" >> "$scratch/host-cmake.log" 2>&1; then
  hosts=("$scratch/host-cmake/HostApp")
else
  fail "host build with find_package(vistune): $(tail -20 "$scratch/host-cmake.log")"
  hosts=()
fi
if "$VT_CXX" "${warnings[@]}" "${cxx_flags[@]}" "${pc_cflags[@]}" "$host/HostApp.cpp" \
    "${link_flags[@]}" "${pc_libs[@]}" "${device_libs[@]}" -o "$scratch/HostApp-pc" 2> "$scratch/host-pc.log"; then
  hosts+=("$scratch/HostApp-pc")
else
  fail "host build with pkg-config: $(head -20 "$scratch/host-pc.log")"
fi

mkdir -p /mnt/mtd/sign
printf '4\n0\n' > /mnt/mtd/sign/Debug.sign
expected=$'debug level 4\n(49,3)(34,42)\nmodule 6\ncell 2 1 holds it\nscheme -1 version INSTALL-TEST 1.0'
for exe in "${hosts[@]}"; do
  if [[ -n $VT_EMULATOR ]]; then
    run=("$VT_EMULATOR" -E "LD_LIBRARY_PATH=$run_path" -E "ISP_SIM_PROFILE=$host/isp.profile" "$exe")
  else
    run=(env "LD_LIBRARY_PATH=$run_path" "ISP_SIM_PROFILE=$host/isp.profile" "$exe")
  fi
  if ! output=$("${run[@]}" 2>&1); then
    fail "${exe##*/} failed: $output"
  elif [[ $output != "$expected" ]]; then
    fail "${exe##*/} printed:"$'\n'"$output"$'\n'"instead of:"$'\n'"$expected"
  fi
done

if [[ $failures -gt 0 ]]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "install checks passed (${#headers[@]} headers, ${#hosts[@]} host builds)"
