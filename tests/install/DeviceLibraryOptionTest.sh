#!/bin/bash
# VISTUNE_ISP_LIBRARY and VISTUNE_RUNTIME_LIBRARY, which name what the
# installed package hands a host application for the camera's ISP library
# and framework runtime, are checked when the tree is configured. Each case
# configures this tree afresh (without tests and benchmarks) and expects
# either the link line of the package's pkg-config file or the configure
# to stop with the given message.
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
# ISP library | runtime library | pkg-config link line, or the configure error
cases=(
  "isp_sim|technic_runtime|$libs -lisp_sim -ltechnic_runtime -ltechnic"
  "$camera_isp|$camera_runtime|$libs $camera_isp $camera_runtime -ltechnic"
  "||$libs -ltechnic"
  "isp_simm|technic_runtime|VISTUNE_ISP_LIBRARY=isp_simm: $not_found"
  "$scratch/missing.so|technic_runtime|VISTUNE_ISP_LIBRARY=$scratch/missing.so: $not_found"
  "libcamera_isp.so|technic_runtime|VISTUNE_ISP_LIBRARY=libcamera_isp.so: $not_found"
  "rtc_driver|technic_runtime|VISTUNE_ISP_LIBRARY=rtc_driver: not a shared library of this tree"
  "isp_sim|$scratch/missing.so|VISTUNE_RUNTIME_LIBRARY=$scratch/missing.so: $not_found"
  "isp_sim|$scratch|VISTUNE_RUNTIME_LIBRARY=$scratch: $not_found"
)

pids=()
for i in "${!cases[@]}"; do
  IFS='|' read -r isp runtime _ <<< "${cases[$i]}"
  "$VT_CMAKE" -S "$VT_SOURCE_DIR" -B "$scratch/$i" -G "$VT_GENERATOR" -Wno-dev \
    -DVISTUNE_TESTS=OFF -DVISTUNE_BENCH=OFF \
    "-DVISTUNE_ISP_LIBRARY=$isp" "-DVISTUNE_RUNTIME_LIBRARY=$runtime" > "$scratch/$i.log" 2>&1 &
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
  IFS='|' read -r isp runtime expected <<< "${cases[$i]}"
  # CMake wraps its messages; compare them as one line.
  log=$(tr -s ' \n' ' ' < "$scratch/$i.log")
  if [[ $expected == Libs:* ]]; then
    pc=$scratch/$i/package/vistune.pc
    if [[ ${statuses[$i]} -ne 0 ]]; then
      echo "FAIL: [$isp|$runtime] configure failed: $log"
    elif ! grep -qxF "$expected" "$pc"; then
      echo "FAIL: [$isp|$runtime] $(grep '^Libs:' "$pc") instead of $expected"
    else
      continue
    fi
  elif [[ ${statuses[$i]} -eq 0 ]]; then
    echo "FAIL: [$isp|$runtime] configured, expected: $expected"
  elif [[ $log != *"$expected"* ]]; then
    echo "FAIL: [$isp|$runtime] expected '$expected' in: $log"
  else
    continue
  fi
  failures=$((failures + 1))
done
[[ $failures -eq 0 ]] || { echo "$failures of ${#cases[@]} cases failed"; exit 1; }
echo "${#cases[@]} cases passed"
