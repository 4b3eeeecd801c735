// The command table: one row per command, in the order help lists them.
// Usage words in capitals are arguments; KEY is a number or a KEY_ name.

#include <strings.h>

#include "Commands.h"

namespace vtsim {

namespace {

// Fields are filled by position in the order the Command struct declares them, so a new field
// there needs a value in the same place of every row. Texts that do not apply are empty strings,
// never null, because readers may treat each as a C string. Words are given exactly in the rows
// marked Complete::Words. Neighbouring help literals join into one text, with a line break only
// where \n is written and none after the last line. Rows of one group are not all adjacent: status
// stands first, the other device rows much later.
const std::vector<Command> kCommands = {
    // name, group, usage, summary, help, completion, words, handler
    {"status", "device", "status", "sensor type and status, scheme, mode, device time",
     "Shows what the camera application would see: the sensor type (the module id),\n"
     "whether init has completed, the current scheme and mode, and the device clock.",
     Complete::Nothing, "", cmd::status},
    {"get", "parameters", "get [-n] KEY", "one parameter's value",
     "The current scheme's value of KEY (getParameter); a key the schemes do not hold\n"
     "is read from the ISP. -n reads the ISP's own value instead (no cache).",
     Complete::Keys, "", cmd::get},
    {"set", "parameters", "set [-n] KEY VALUE", "set one parameter",
     "Applies VALUE (a number or a choice name such as IDS_ON) to KEY and stores it in\n"
     "the current scheme (setParameter with cache). -n only sends it to the ISP.\n"
     "The value must be one the settings page allows too: a choice of a choice\n"
     "parameter, within min..max of a ranged one; an image offset within its\n"
     "present MIN and MAX keys, which in turn must keep the offset within them.",
     Complete::Keys, "", cmd::set},
    {"get-text", "parameters", "get-text (KEY,KEY,...)", "parameters by a key list text",
     "getParameters: the text of key numbers in parentheses, answered as (key,value) items.",
     Complete::Nothing, "", cmd::getText},
    {"set-text", "parameters", "set-text [-n] (KEY,VALUE)...", "set parameters from a (key,value) text",
     "setParameters with a text of (key,value) items, key numbers; every item is checked\n"
     "as set checks its value, in order, before any is applied. -n only sends them to\n"
     "the ISP.",
     Complete::Nothing, "", cmd::setText},
    {"all", "parameters", "all [FILTER...]", "every parameter of the current scheme",
     "getAllParameters as a table. FILTER words keep the keys whose name contains one\n"
     "of them (brightness, scheme, ...) or whose number is one of them.",
     Complete::Keys, "", cmd::all},
    {"restore", "parameters", "restore KEY", "send the stored value of KEY to the ISP again",
     "Undoes a change that reached the ISP unstored (set -n, a lens nudge).", Complete::Keys, "",
     cmd::restore},
    {"restore-ae", "parameters", "restore-ae", "send the stored exposure and focus modes again",
     "restoreAeMode: KEY_EXPOSE_MODE, then KEY_AUTO_FOCUS_MODE.", Complete::Nothing, "", cmd::restoreAe},
    {"scheme", "schemes", "scheme [N]", "show or switch the current scheme",
     "Without N shows the current scheme. With N switches to it (setParamScheme):\n"
     "0.. are the user schemes, the last number the factory default. In automatic\n"
     "mode the clock takes over again at its next pass.",
     Complete::Nothing, "", cmd::scheme},
    {"mode", "schemes", "mode [auto|manual]", "show or set the scheme mode",
     "auto (1): the sensor thread selects the scheme by the device clock every pass;\n"
     "manual (0): the scheme changes only when asked.",
     Complete::Words, "auto manual", cmd::mode},
    {"schemes", "schemes", "schemes", "the user schemes' windows as saved, and the day",
     "Each saved scheme file's enable switch and time window; the current scheme is\n"
     "marked, with a note when it has unsaved changes, and a damaged file with what\n"
     "is wrong. Below, the day as the sensor thread selects the schemes, half an hour\n"
     "a character, with the device time marked; the current scheme's window counts\n"
     "as it is in memory, saved or not.",
     Complete::Nothing, "", cmd::schemes},
    {"flush", "persistence", "flush", "save the current scheme to its file",
     "Writes the current user scheme to /mnt/mtd/code/config_file/sensorN.cfg after\n"
     "checking its window; the factory default scheme has no file.",
     Complete::Nothing, "", cmd::flush},
    {"revert", "persistence", "revert", "drop the current scheme's unsaved changes",
     "resetToLastParameters: the scheme's saved file is applied again.", Complete::Nothing, "", cmd::revert},
    {"reset", "persistence", "reset", "back to the factory settings",
     "resetParameters: every saved scheme is deleted and written afresh from the factory\n"
     "values, the controller restarts; scheme 0, automatic mode.",
     Complete::Nothing, "", cmd::reset},
    {"saved", "persistence", "saved N [FILTER...]", "a saved scheme file as a table",
     "The records of sensorN.cfg as they lie on the flash, with key names and item names.", Complete::Keys,
     "", cmd::saved},
    {"diff", "persistence", "diff [A [B]]", "the keys where two schemes differ",
     "A and B are scheme numbers (their saved files), now (the current scheme in\n"
     "memory) or factory. Without B: A against now; without both: the current\n"
     "scheme's file against now, that is its unsaved changes.",
     Complete::Words, "now factory", cmd::diff},
    {"style", "ui", "style [FILE]", "the UI style adapted to the ISP",
     "getUIStyleFile: the XML of the settings page to standard output, or into FILE.", Complete::Nothing, "",
     cmd::style},
    {"lang", "ui", "lang [ID]", "the language and common texts",
     "getUILanguageFile and getUICommonFile for language ID (default 0).", Complete::Nothing, "", cmd::lang},
    {"version", "ui", "version", "the camera version text from the ISP", "getCameraVerInf.",
     Complete::Nothing, "", cmd::version},
    {"serve", "ui", "serve [PORT]", "serve the settings page to a browser until Ctrl-C",
     "The settings page the adapted style describes, on http://127.0.0.1:PORT/ only\n"
     "(PORT 0 or none: a free port; the address is printed): a tab per style tab, every\n"
     "parameter as its control with the current scheme's value, flush, revert, reset,\n"
     "the scheme and the mode, the device clock and the ISP's recent calls. A change\n"
     "on the page is setParameter with the cache. Meanwhile the device's events are\n"
     "shown; Ctrl-C ends serving. With --serve the page is served for the whole run,\n"
     "beside the shell.",
     Complete::Nothing, "", cmd::serve},
    {"focus", "lens", "focus [far|near|pos N|mode N]", "focus position and mode, nudges",
     "Without arguments shows the position and mode. far/near make one step (the ISP\n"
     "is put in focus mode 1 for it; restore-ae brings the stored modes back).",
     Complete::Words, "far near pos mode", cmd::focus},
    {"zoom", "lens", "zoom [in|out|pos N]", "zoom position and ratio, steps",
     "Without arguments shows the motor position and the zoom ratio it stands for.", Complete::Words,
     "in out pos", cmd::zoom},
    {"iris", "lens", "iris up|down", "one iris step",
     "Puts the ISP in exposure mode 3 and makes one step; restore-ae undoes the mode.", Complete::Words,
     "up down", cmd::iris},
    {"ptz", "lens", "ptz STATE", "set the pan/tilt run state", "setPTZRunState.", Complete::Nothing, "",
     cmd::ptz},
    {"exec-status", "lens", "exec-status KEY|CMD", "the ISP's execution status of a command",
     "getCmdExecStatus of the key's ISP command (a KEY_ name) or of ISP command CMD.", Complete::Keys, "",
     cmd::execStatus},
    {"daynight", "lens", "daynight", "the ISP's day/night mode", "getDNMode (ISP command 153).",
     Complete::Nothing, "", cmd::dayNight},
    {"debug", "device", "debug [LEVEL]", "show or set the library's debug level",
     "Writes the level into the device's /mnt/mtd/sign/Debug.sign (line 1); the library\n"
     "reads it before every print. Above 5 it prints a lot: console on shows it.",
     Complete::Nothing, "", cmd::debug},
    {"assert", "device", "assert [on|off]", "show or set the assertion switch",
     "Line 2 of Debug.sign: when on, a failed check of the library ends the process.", Complete::Words,
     "on off", cmd::assertSwitch},
    {"clock", "device", "clock [real|fix|fast N] [DATE] [TIME]", "show or set the device clock",
     "clock                       the device time\n"
     "clock [DATE] TIME           the clock runs on from that time (TIME hh:mm[:ss],\n"
     "                            DATE YYYY-MM-DD, default the device's date)\n"
     "clock fix [DATE] TIME       the clock stands still at that time\n"
     "clock fast N [[DATE] TIME]  N device minutes pass per real second, and the sensor\n"
     "                            thread's passes are as much shorter: watch the switches\n"
     "                            (the clock starts once the thread has taken up the pace)\n"
     "clock real                  the machine's time again (never set by vtsim)",
     Complete::Words, "real fix fast", cmd::clock},
    {"isp", "device", "isp [log [N]|clear|set CMD VALUE|fail CMD set|get|any RESULT [once]|heal]",
     "the simulated ISP's values, call log and faults",
     "isp: the value the ISP holds for every command of the key table.\n"
     "isp log [N]: its last N calls (default 20). isp clear: empty the log.\n"
     "isp set CMD VALUE: the ISP changes a value by itself (153 1: night).\n"
     "isp fail CMD set|get|any RESULT: the ISP refuses the command with RESULT from\n"
     "now on (once: at its next call only); isp heal: it refuses nothing again.",
     Complete::Words, "log clear set fail heal", cmd::isp},
    {"flash", "device", "flash [ok|readonly|full]", "show or fault the flash's scheme folder",
     "readonly: nothing in /mnt/mtd/code/config_file can be made, changed or removed.\n"
     "full: no byte more fits there (removing a file frees nothing); what the library\n"
     "removes or writes meanwhile stays when the fault ends. ok ends either.",
     Complete::Words, "ok readonly full", cmd::flash},
    {"file", "device", "file N|version remove|foreign|short RECORDS",
     "change a saved file behind the library",
     "remove: scheme N's file (or the version file) is gone. foreign: scheme N's file\n"
     "holds its records in reverse order, the version file version 7. short: scheme\n"
     "N's file keeps its first RECORDS records. The library sees it at its next read.",
     Complete::Words, "version remove foreign short", cmd::file},
    {"video", "device", "video [accept|refuse KEY RESULT]", "what the host's video module answers",
     "refuse: the module answers the notifications of KEY's command with RESULT from\n"
     "now on; accept: it accepts every notification again. A power cut starts the\n"
     "module afresh, accepting everything.",
     Complete::Keys, "", cmd::video},
    {"power-cut", "device", "power-cut", "the camera loses power and starts again",
     "Between two operations: the flash keeps what it holds (and its fault), the clock\n"
     "its time; the library, the ISP (its profile's values, no faults) and the host\n"
     "application start afresh, with init on the same flash.",
     Complete::Nothing, "", cmd::powerCut},
    {"pass", "device", "pass [N]", "passes of the sensor thread on a test device",
     "On a test device (--stepped) the sensor thread moves only when asked: each pass\n"
     "moves the stepped clock on as sleep's passes do, then judges and switches.",
     Complete::Nothing, "", cmd::pass},
    {"errlog", "device", "errlog clear", "remove the library's error log",
     "/mnt/mtd/log/SensorError.log and its backups go, so that expect-errlog counts\n"
     "what comes after.",
     Complete::Words, "clear", cmd::errlog},
    {"host", "parameters", "host OPERATION [ARGS...]", "call an operation as the camera application does",
     "Without the settings page's checks: any key number and 32-bit value. OPERATION:\n"
     "set [-n] KEY VALUE, set-array [-n] KEY VALUE..., set-text [-n] TEXT, get KEY,\n"
     "all, restore KEY, scheme N, mode N, flush, revert, reset. Shows the result,\n"
     "which expect-result checks. set-array is the KeyVal array form, which takes\n"
     "no lock: on a test device only.",
     Complete::Words, "set set-array set-text get all restore scheme mode flush revert reset", cmd::host},
    {"rtcsync", "device", "rtcsync [valid|vlf|stuck|frozen|missing] [DATE TIME [WEEKDAY]]",
     "run the real rtcsync against the simulated RTC",
     "The chip holds DATE TIME (default: the device time). valid: a running chip; vlf: its\n"
     "voltage-low flag is set (it is reset to 2000-01-01); stuck: the flag never clears;\n"
     "frozen: the flag is set and the seconds take no write, so the reset fails;\n"
     "missing: no bus device. Shows what rtcsync printed, its exit status and the clock\n"
     "it asked for; the machine's clock is never set.",
     Complete::Words, "valid vlf stuck frozen missing", cmd::rtcsync},
    {"console", "shell", "console [on|off|reports|last]", "what of the library's own prints is shown",
     "The library prints diagnostics on standard output. reports (default): shown when\n"
     "they hold an assertion failure, warning or error; on: always; off: never;\n"
     "last: what it printed during the last command.",
     Complete::Words, "on off reports last", cmd::console},
    {"echo", "shell", "echo TEXT...", "print a line", "Prints its words; for scripts.", Complete::Nothing, "",
     cmd::echo},
    {"sleep", "shell", "sleep SECONDS", "wait, showing what happens",
     "Waits SECONDS (fractions allowed), showing the device's events. On a test device\n"
     "(--stepped) the sensor thread makes the passes of SECONDS at once, one after another.",
     Complete::Nothing, "", cmd::showEventsFor},
    {"wait", "shell", "wait [SECONDS]", "wait for the next scheme switch",
     "Waits until the sensor thread switches the scheme, at most SECONDS (default 10);\n"
     "fails when none comes. A switch during the command before counts.",
     Complete::Nothing, "", cmd::wait},
    {"watch", "shell", "watch SECONDS", "show the device's events for a while",
     "Shows scheme switches and video notifications as they happen.", Complete::Nothing, "",
     cmd::showEventsFor},
    {"expect", "checks", "expect KEY VALUE", "the current scheme must hold VALUE for KEY",
     "Fails the script at this line (\"expected ..., got ...\", exit status 1) unless the\n"
     "current scheme holds VALUE (a number or a choice name, as set takes it) for KEY.\n"
     "Like every expect command it asks the ISP nothing and changes nothing.",
     Complete::Keys, "", cmd::expect},
    {"expect-isp", "checks", "expect-isp KEY VALUE", "the simulated ISP must hold VALUE for KEY",
     "What the ISP holds for the key's command, whatever the schemes store.", Complete::Keys, "",
     cmd::expectIsp},
    {"expect-saved", "checks", "expect-saved N KEY VALUE", "scheme N's file must hold VALUE for KEY",
     "The record of KEY in /mnt/mtd/code/config_file/sensorN.cfg as it lies on the flash.", Complete::Nothing,
     "", cmd::expectSaved},
    {"expect-scheme", "checks", "expect-scheme N", "scheme N must be current",
     "The last number is the factory default scheme.", Complete::Nothing, "", cmd::expectScheme},
    {"expect-mode", "checks", "expect-mode auto|manual", "the scheme mode must be this one", "",
     Complete::Words, "auto manual", cmd::expectMode},
    {"expect-video", "checks", "expect-video KEY VALUE", "the last notification of KEY must be VALUE",
     "What the library last told the host's video module about the key's command.", Complete::Keys, "",
     cmd::expectVideo},
    {"expect-rtcsync", "checks", "expect-rtcsync STATUS [DATE TIME|none]", "how the last rtcsync run ended",
     "Its exit status (-1 as the program says it, or 255 as the shell sees it) and,\n"
     "when given, the clock it asked for (none: it asked for none).",
     Complete::Nothing, "", cmd::expectRtcsync},
    {"expect-result", "checks", "expect-result RESULT", "the last host call must have returned RESULT",
     "A number, true or false, a value read or a text, as host showed it.", Complete::Nothing, "",
     cmd::expectResult},
    {"expect-stored", "checks", "expect-stored N KEY VALUE", "scheme N must store VALUE for KEY in memory",
     "Any scheme, the factory default's too, whether current or not; on a test device.", Complete::Nothing,
     "", cmd::expectStored},
    {"expect-command", "checks", "expect-command CMD VALUE", "the simulated ISP must hold VALUE for CMD",
     "As expect-isp, by ISP command number (also one no key carries).", Complete::Nothing, "",
     cmd::expectCommand},
    {"expect-file", "checks", "expect-file N|version missing|present", "whether a saved file is there",
     "Scheme N's file or the version file.", Complete::Words, "version missing present", cmd::expectFile},
    {"expect-version", "checks", "expect-version VERSION", "the version file must hold VERSION", "",
     Complete::Nothing, "", cmd::expectVersion},
    {"expect-errlog", "checks", "expect-errlog COUNT TEXT", "COUNT lines of the error log hold TEXT",
     "The error log with its backups (errlog clear empties them).", Complete::Nothing, "", cmd::expectErrlog},
    {"expect-error", "checks", "expect-error KIND|\"TEXT\" CMD...", "the command must fail so",
     "Runs CMD and shows its error; fails the script unless CMD fails as said:\n"
     "  refused      with a value the adapted style does not allow (set, set-text)\n"
     "  unknown-key  with a key number the key-command table lacks\n"
     "  failed       with any error of the camera or the command\n"
     "  \"TEXT\"       with a message that holds TEXT (* stands for any text)\n"
     "A mistake of the script (an unknown command or key name, a missing or extra\n"
     "word, a value that is no number and no choice) is never the error expected.",
     Complete::Words, "refused unknown-key failed", cmd::expectError},
    {"help", "shell", "help [COMMAND]", "the commands, or one of them", "", Complete::Commands, "",
     cmd::help},
    {"quit", "shell", "quit", "end the simulator (also exit, Ctrl-D)",
     "uinit runs and the device state stays as saved. With unsaved changes in the\n"
     "current scheme the shell says so first; a second quit leaves without them.",
     Complete::Nothing, "", cmd::quit},
    {"exit", "shell", "exit", "end the simulator", "Same as quit.", Complete::Nothing, "", cmd::quit},
};

}  // namespace

// Hands out the table itself, not a copy. The vector is const and lives as long as the program, so
// references and pointers to its rows stay valid; Args relies on this, as it keeps a reference to
// its command's row. The vector is filled during static initialization, so code that runs in
// another source file's static initializers must not count on its rows being there yet.
const std::vector<Command>& commandTable() { return kCommands; }

// Walks the rows from the top and returns the first whose whole name matches. An abbreviation does
// not match: SET-TEXT finds set-text, while set-t finds nothing, and set finds only its own row
// although other names begin with it. A second row whose name differed from an earlier one only in
// case could never be reached here, so names must stay distinct without regard to case. Two rows
// may share a handler, as sleep and watch or quit and exit do; the row returned is still the one
// typed, with its own usage and help.
const Command* findCommand(const std::string& p_strName)
{
    // Names are taken whatever their case, as key and choice names are:
    // GET KEY_BRIGHTNESS is get key_brightness.
    for (const Command& stCommand : kCommands)
        if (strcasecmp(p_strName.c_str(), stCommand.pszName) == 0)
            return &stCommand;
    // No row carries the name, which is also the answer for an empty name. Callers must test for
    // null before reading the row or calling its handler.
    return nullptr;
}

// Builds a fresh list of the names at each call, in table order and spelled as the table spells
// them. Names that share a handler appear separately, so both quit and exit are in it. The strings
// are copies, so a caller may sort or filter the result without touching the table; to get from a
// name back to its usage or handler, pass it to findCommand.
std::vector<std::string> commandNames()
{
    std::vector<std::string> vecNames;
    // Each row is taken by reference, so only its name is copied, from a C string into a string of
    // the list's own. This needs a name that is not null in every row, as the comparison in
    // findCommand does.
    for (const Command& stCommand : kCommands)
        vecNames.push_back(stCommand.pszName);
    return vecNames;
}

}  // namespace vtsim
