/*
 * Cuts a text at a delimiter, left to right, into a list that is emptied first.
 */
#include "StringHandler.h"

void StringHandler::split(const std::string& p_strText, std::list<std::string>& p_lstPieces,
                          const std::string& p_strDelimiter)
{
    p_lstPieces.clear();
    if (p_strText.empty()) {
        return;
    }
    if (p_strDelimiter.empty()) {
        p_lstPieces.push_back(p_strText);
        return;
    }
    std::string::size_type nStart = 0;
    for (;;) {
        std::string::size_type nEnd = p_strText.find(p_strDelimiter, nStart);
        if (nEnd == std::string::npos) {
            // The tail is pushed even when it is empty: "a,,b," cut at "," gives "a", "", "b" and
            // "".
            p_lstPieces.push_back(p_strText.substr(nStart));
            return;
        }
        p_lstPieces.push_back(p_strText.substr(nStart, nEnd - nStart));
        nStart = nEnd + p_strDelimiter.size();
    }
}
