# Default sensor profile of the simulated ISP: a 2-megapixel rolling-shutter
# sensor on a fixed-lens camera. See README.md for the format.

version IA-SIM 3.2.1 S2M-1080P build 2026-11-04

# Picture adjustment starts at mid scale.
value 34 50
value 2337 50
value 2353 50
value 2321 50

# Day/night: mode 0 is day; thresholds 145/146, switch times 149..152.
value 153 0
value 145 60
value 146 30
value 149 6
value 150 0
value 151 18
value 152 0

# Commands whose allowed values depend on the sensor (ids equal the keys
# of the settings page).
# Exposure mode: auto, shutter priority, gain priority, manual.
dynamic 16 0 0 1 2 3
# Longest shutter: this sensor stops at 1/5000 s (index 9).
dynamic 49 3 0 1 2 3 4 5 6 7 8 9
# Highest gain in dB: 42 dB at most.
dynamic 65 36 12 18 24 30 36 42
# Wide dynamic range: off or digital; no multi-frame modes on this sensor.
dynamic 2368 0 0 1

# Lens moves report their state through option 4: 0 idle.
status 1569 0
status 1570 0
