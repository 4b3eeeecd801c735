# Simulated ISP profile of a 4-megapixel sensor (2560x1440 at 25 frames per
# second) of another kind than the S2M board's: a larger, slower sensor
# without line-interleaved HDR. Its dynamic commands, the settings page's
# sensor-dependent choices:
#   16   KEY_EXPOSE_MODE        no gain priority on this sensor
#   49   KEY_MAX_SHUTTER        index into 1/25 .. 1/2000 s (no 1/5000, 1/10000)
#   65   KEY_MAX_GAIN           dB; it stops at 36 dB
#   2368 KEY_WDR_MODE           off and digital only (no 2-frame, no 3-frame)
#   2416 KEY_ANTI_SHAKE_SWITCH  electronic stabilisation available

version IA-SIM 3.4.0 S4M-1440P build 2026-11-20

# Picture adjustment starts at mid scale.
value 34 50
value 2337 50
value 2353 50
value 2321 50
value 2528 1

# Day/night: mode 0 is day; thresholds 145/146, switch times 149..152.
value 153 0
value 145 25
value 146 65
value 149 18
value 150 30
value 151 6
value 152 30

dynamic 16 0 0 1 3
dynamic 49 3 0 1 2 3 4 5 6 7 8
dynamic 65 30 12 18 24 30 36
dynamic 2368 0 0 1
dynamic 2416 0 0 1

# Lens moves report their state through option 4: 0 idle.
status 1569 0
status 1570 0
status 1553 0
status 1554 0
