/*
 * Sends one request to a server on the loopback address, with a client made for that call, and
 * copies the library's result into plain types that outlive it.
 */
#include "HttpClient.h"

#include <strings.h>

#include <httplib.h>

namespace simtest {

std::string HttpAnswer::header(const std::string& p_strName) const
{
    // Header names ignore case; the first of several equal names wins.
    for (const auto& header : vecHeaders)
        if (strcasecmp(header.first.c_str(), p_strName.c_str()) == 0)
            return header.second;
    return "";
}

HttpAnswer httpSend(int p_nPort, const std::string& p_strMethod, const std::string& p_strPath,
                    const vtsim::HttpFields& p_vecHeaders, const std::string& p_strBody)
{
    httplib::Client objClient("127.0.0.1", p_nPort);
    httplib::Request objRequest;
    objRequest.method = p_strMethod;
    objRequest.path = p_strPath;
    objRequest.headers.insert(p_vecHeaders.begin(), p_vecHeaders.end());
    objRequest.body = p_strBody;
    httplib::Result objResult = objClient.send(objRequest);
    HttpAnswer stAnswer;
    // Without a response there is nothing to dereference below, so the status stays 0.
    if (!objResult)
        return stAnswer;
    stAnswer.nStatus = objResult->status;
    stAnswer.vecHeaders.assign(objResult->headers.begin(), objResult->headers.end());
    stAnswer.strBody = objResult->body;
    return stAnswer;
}

}  // namespace simtest
