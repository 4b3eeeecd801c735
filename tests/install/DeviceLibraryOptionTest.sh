#!/bin/bash
# VISTUNE_ISP_LIBRARY and VISTUNE_RUNTIME_LIBRARY, which name what the
# installed package hands a host application for the camera's ISP library
# and framework runtime, are checked when the tree is configured; a
# workstation build hands on the stand-ins by default, a cross build
# nothing. Each case configures this tree afresh (without tests and
# benchmarks) and expects either the link line of the package's pkg-config
# file or the configure to stop with the given message.
#
# Started by CTest inside the device sandbox; its settings come from the
# environment (tests/install/CMakeLists.txt).
set -euo pipefail

[[ -e /.vistune-sandbox ]] || { echo "refusing to run outside the device sandbox" >&2; exit 1; }

scratch=$VT_SCRATCH
rm -rf "$scratch"
mkdir -p "$scratch"
camera_isp=$scratch/libcamera_isp.so  # stands for a library of the camera
camera_runtime=$scratch/libcamera_runtime.so
touch "$camera_isp" "$camera_runtime"

not_found="neither a library target of this tree nor an existing library file"
libs='Libs: -L${libdir} -lvistune'
isp=-DVISTUNE_ISP_LIBRARY
runtime=-DVISTUNE_RUNTIME_LIBRARY
# A name for CMAKE_SYSTEM_NAME makes a cross configure, with this machine's
# compiler.
cross=-DCMAKE_SYSTEM_NAME=Linux
# configure arguments, separated by ";" (none: the defaults) | the
# pkg-config link line, or the configure error
cases=(
  "|$libs -lisp_sim -ltechnic_runtime -ltechnic"
  "$cross|$libs -ltechnic"
  "$cross;$isp=isp_sim;$runtime=technic_runtime|$libs -lisp_sim -ltechnic_runtime -ltechnic"
  "$isp=$camera_isp;$runtime=$camera_runtime|$libs $camera_isp $camera_runtime -ltechnic"
  "$cross;$isp=$camera_isp;$runtime=$camera_runtime|$libs $camera_isp $camera_runtime -ltechnic"
  "$isp=;$runtime=|$libs -ltechnic"
  "$isp=isp_simm|VISTUNE_ISP_LIBRARY=isp_simm: $not_found"
  "$isp=$scratch/missing.so|VISTUNE_ISP_LIBRARY=$scratch/missing.so: $not_found"
  "$isp=libcamera_isp.so|VISTUNE_ISP_LIBRARY=libcamera_isp.so: $not_found"
  "$isp=rtc_driver|VISTUNE_ISP_LIBRARY=rtc_driver: not a shared library of this tree"
  "$runtime=$scratch/missing.so|VISTUNE_RUNTIME_LIBRARY=$scratch/missing.so: $not_found"
  "$runtime=$scratch|VISTUNE_RUNTIME_LIBRARY=$scratch: $not_found"
)

pids=()
for i in "${!cases[@]}"; do
  IFS='|' read -r args _ <<< "${cases[$i]}"
  IFS=';' read -r -a args <<< "$args"
  "$VT_CMAKE" -S "$VT_SOURCE_DIR" -B "$scratch/$i" -G "$VT_GENERATOR" -Wno-dev \
    -DVISTUNE_TESTS=OFF -DVISTUNE_BENCH=OFF "${args[@]}" > "$scratch/$i.log" 2>&1 &
  pids+=($!)
done
statuses=()
for pid in "${pids[@]}"; do
  status=0
  wait "$pid" || status=$?
  statuses+=("$status")
done

failures=0
for i in "${!cases[@]}"; do
  IFS='|' read -r args expected <<< "${cases[$i]}"
  # CMake wraps its messages; compare them as one line.
  log=$(tr -s ' \n' ' ' < "$scratch/$i.log")
  if [[ $expected == Libs:* ]]; then
    pc=$scratch/$i/package/vistune.pc
    if [[ ${statuses[$i]} -ne 0 ]]; then
      echo "FAIL: [${args:-defaults}] configure failed: $log"
    elif ! grep -qxF "$expected" "$pc"; then
      echo "FAIL: [${args:-defaults}] $(grep '^Libs:' "$pc") instead of $expected"
    else
      continue
    fi
  elif [[ ${statuses[$i]} -eq 0 ]]; then
    echo "FAIL: [${args:-defaults}] configured, expected: $expected"
  elif [[ $log != *"$expected"* ]]; then
    echo "FAIL: [${args:-defaults}] expected '$expected' in: $log"
  else
    continue
  fi
  failures=$((failures + 1))
done
[[ $failures -eq 0 ]] || { echo "$failures of ${#cases[@]} cases failed"; exit 1; }
echo "${#cases[@]} cases passed"
