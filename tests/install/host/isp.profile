# The ISP the host runs against: one dynamic command, so that the host's
# records are all that keyval_correct asks about.
version INSTALL-TEST 1.0
dynamic 49 3 0 1 2 3
