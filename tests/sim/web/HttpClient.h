#pragma once
// One HTTP request to a server of this machine, for tests: Debian's
// cpp-httplib client behind plain standard types, for the reason
// sim/web/HttpService.h gives.

#include <string>

#include "HttpService.h"

namespace simtest {

struct HttpAnswer {
    int nStatus = 0;  // 0: no answer
    vtsim::HttpFields vecHeaders;
    std::string strBody;
    std::string header(const std::string& p_strName) const;
};

// Sends exactly p_vecHeaders (the client adds Host only when they lack it,
// and Content-Length).
HttpAnswer httpSend(int p_nPort, const std::string& p_strMethod, const std::string& p_strPath,
                    const vtsim::HttpFields& p_vecHeaders, const std::string& p_strBody);

}  // namespace simtest
