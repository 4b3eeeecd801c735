# Profile for the start-up test: only what that test checks.
version ENV-PROFILE 1.0
value 34 77
dynamic 2368 1 0 1 2
