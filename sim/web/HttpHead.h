#pragma once
// The head of an HTTP/1.1 request (its request line and headers) read from
// the bytes a client sent, as strictly as a server of this machine may read
// it: a request the head does not say plainly is refused, with the status
// and one line that says why, before anything of it is acted on. It reads
// from a buffer and nothing else, so that every hostile input can be tried
// on it alone.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace vtsim {

using HttpFields = std::vector<std::pair<std::string, std::string>>;

// What a client's head may hold.
struct HeadLimits {
    size_t nHeadBytes = 16384;  // the request line and headers together
    size_t nHeaderCount = 64;
    size_t nQueryCount = 64;  // parameters of the query
    size_t nBodyBytes = 4096;  // what Content-Length may announce
};

struct HttpHead {
    std::string strMethod;
    std::string strPath;  // decoded, without the query
    HttpFields vecQuery;  // decoded, in order
    HttpFields vecHeaders;  // as sent, in order; values without the blanks around them
    int nMinor = 1;  // HTTP/1.x
    size_t nBodyBytes = 0;  // what Content-Length announces
    bool bKeepAlive = true;  // the client keeps the connection for another request
    bool bContinue = false;  // it waits for "100 Continue" before it sends the body

    // The first header of that name (case does not matter); empty if none.
    const std::string* find(const std::string& p_strName) const;
};

struct HeadRead {
    enum Result { Incomplete, Complete, Refused } eResult = Incomplete;
    size_t nBytes = 0;  // Complete: the bytes the head took, blank line included
    int nStatus = 0;  // Refused: the status to answer with
    std::string strWhy;  // Refused: one line
};

// Reads the head at the start of p_pData. Incomplete while more may come;
// a head that cannot become acceptable is refused as soon as that is known
// (a bad request line before its headers come, too many headers as the
// next one comes).
HeadRead readHead(const char* p_pData, size_t p_nSize, const HeadLimits& p_stLimits, HttpHead& p_stHead);

// The reason phrase of a status ("Not Found"); "Unknown" for one this
// server does not send.
const char* statusReason(int p_nStatus);

}  // namespace vtsim
