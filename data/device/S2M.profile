# Simulated ISP profile of the S2M board (2 megapixels, 1080p at 25/30
# frames per second) that the camera's factory files describe. The dynamic
# commands are the settings page's sensor-dependent choices:
#   49   KEY_MAX_SHUTTER        index into 1/25 .. 1/10000 s
#   65   KEY_MAX_GAIN           dB; the S2M stops at 42 dB
#   2368 KEY_WDR_MODE           off, digital, 2-frame line HDR (no 3-frame)
#   2416 KEY_ANTI_SHAKE_SWITCH  electronic stabilisation available

version IA-SIM 3.4.0 S2M-1080P build 2026-11-12

# Picture adjustment starts at mid scale.
value 34 50
value 2337 50
value 2353 50
value 2321 50
value 2528 1

# Day/night: mode 0 is day; thresholds 145/146, switch times 149..152.
value 153 0
value 145 30
value 146 70
value 149 18
value 150 0
value 151 6
value 152 0

dynamic 49 3 0 1 2 3 4 5 6 7 8 9 10
dynamic 65 36 12 18 24 30 36 42
dynamic 2368 0 0 1 2
dynamic 2416 0 0 1

# Lens moves report their state through option 4: 0 idle.
status 1569 0
status 1570 0
status 1553 0
status 1554 0
