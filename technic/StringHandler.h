#pragma once
// Text helpers of the framework runtime (provided by the device's runtime
// library, not by libtechnic).

#include <list>
#include <string>

#include "VtExport.h"

class VT_EXPORT StringHandler {
public:
    // Empties p_lstPieces and fills it with the pieces of p_strText between
    // the delimiters, in order. Empty pieces are kept ("1,,2" gives "1", ""
    // and "2"); an empty text gives no piece.
    static void split(const std::string& p_strText, std::list<std::string>& p_lstPieces,
                      const std::string& p_strDelimiter);
};
