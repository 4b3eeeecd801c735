#pragma once
// What a run of vtsim tells the program that started it: the exit
// statuses of vtsim and vtsim check, and the beginnings of the lines of
// standard error that vtsim test reads to tell what became of a script.
// vtsim, its check and the test runner all take them from here, so that
// the runner never matches a copy of a text that has changed.

namespace vtsim {

enum : int {
    kExitOk = 0,
    kExitFailed = 1,  // a command or script line failed, the trace differs, the check found an error
    kExitUsage = 2,  // bad options, or the device could not be started
    kExitInterrupted = 130,
};

namespace runline {

// What every line vtsim says of itself on standard error begins with
// (an expectation that does not hold is the script's line alone).
constexpr const char* kProgram = "vtsim: ";

// The last of the start lines: "vtsim: init took 1.03 s; scheme 0 of 4
// user schemes, mode automatic". What follows it is the script's.
constexpr const char* kInitTook = "vtsim: init took ";
// "vtsim: trace T written", "... rewritten", "... unchanged".
constexpr const char* kTrace = "vtsim: trace ";
// "vtsim: the trace differs from T (--update-trace rewrites it):", then the diff.
constexpr const char* kTraceDiffers = "vtsim: the trace differs from ";
// "vtsim: no trace T to compare with (--update-trace writes it)".
constexpr const char* kNoTrace = "vtsim: no trace ";

}  // namespace runline

}  // namespace vtsim
