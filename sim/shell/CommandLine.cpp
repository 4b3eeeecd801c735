/*
 * Splits one typed line into commands and their words in a single pass over its characters. Two
 * flags steer it: whether a word has begun and whether a quote is open. Finished words go to the
 * last command of a working list, each unquoted ";" opens another command there, and commands left
 * without words are dropped at the end.
 */
#include "CommandLine.h"

#include <cctype>

#include "SimError.h"

namespace vtsim {

// For example, set A "b c"; ; get A#1 # note gives two commands: set, A, b c and get, A#1. The
// blank command between the semicolons vanishes, and the "#" inside A#1 is text because a word has
// already begun.
std::vector<std::vector<std::string>> splitLine(const std::string& p_strLine)
{
    std::vector<std::vector<std::string>> vecCommands(1);
    std::string strWord;
    bool bInWord = false;
    bool bQuoted = false;
    auto endWord = [&] {
        // The flag decides, not the text: a pair of quotes with nothing between them still gives
        // an empty word.
        if (bInWord)
            vecCommands.back().push_back(strWord);
        strWord.clear();
        bInWord = false;
    };
    for (size_t i = 0; i < p_strLine.size(); ++i) {
        char c = p_strLine[i];
        if (bQuoted) {
            if (c == '"')
                bQuoted = false;
            else
                strWord += c;
            continue;
        }
        if (c == '"') {
            bQuoted = true;
            // A quote begins or continues a word and its closing mark does not end it, so a"b c"d
            // is the one word ab cd.
            bInWord = true;
        } else if (c == '#' && !bInWord) {
            break;
        } else if (c == ';') {
            endWord();
            vecCommands.emplace_back();
        } else if (isspace(static_cast<unsigned char>(c))) {
            endWord();
        } else {
            strWord += c;
            bInWord = true;
        }
    }
    // Reached after a comment too, but a "#" inside an open quote is text, so a comment can
    // neither hide an open quote nor open one.
    if (bQuoted)
        throw ScriptMistake("a quote is not closed");
    endWord();
    std::vector<std::vector<std::string>> vecResult;
    // A command made only of an empty quoted word holds one word and so stays.
    for (auto& vecWords : vecCommands)
        if (!vecWords.empty())
            vecResult.push_back(std::move(vecWords));
    return vecResult;
}

}  // namespace vtsim
