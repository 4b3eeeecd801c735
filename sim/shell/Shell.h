#pragma once
// The two ways of giving the simulator commands: a script (a file, standard
// input, or the text of -c) run line by line, stopping at the first line
// that fails; and the interactive shell with a prompt, line editing,
// history and tab completion of commands, KEY_ names and choice names.

#include <istream>
#include <string>

#include "Commands.h"
#include "VtsimRun.h"

namespace vtsim {

// Ctrl-C: ends a wait and the current script, clears the prompt's line.
void catchInterrupts();

// Each line of p_objIn; errors name p_strName and the line number (a NUL
// byte in a line is one, named by its column).
int runScript(Session& p_objSession, std::istream& p_objIn, const std::string& p_strName);
// The commands of one text, as -c gives them; errors name their number.
int runCommands(Session& p_objSession, const std::string& p_strText);
// One command given as words (the command line of the program).
int runWords(Session& p_objSession, const std::vector<std::string>& p_vecWords);
// p_strHistory: the file the history is kept in across runs (none when
// empty). Quitting with unsaved changes in the current scheme says so and
// takes a second quit.
int runInteractive(Session& p_objSession, const std::string& p_strHistory);

}  // namespace vtsim
