#include "HttpService.h"

#include <strings.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include <httplib.h>

namespace vtsim {

struct HttpService::Impl {
    HttpSetup stSetup;
    httplib::Server objServer;
    int nPort = 0;
    std::thread objThread;
    std::atomic<bool> bEnded{false};  // the listening thread has returned
};

std::string HttpRequest::header(const std::string& p_strName) const
{
    for (const auto& header : vecHeaders)
        if (strcasecmp(header.first.c_str(), p_strName.c_str()) == 0)
            return header.second;
    return "";
}

bool HttpRequest::hasHeader(const std::string& p_strName) const
{
    for (const auto& header : vecHeaders)
        if (strcasecmp(header.first.c_str(), p_strName.c_str()) == 0)
            return true;
    return false;
}

namespace {

void send(const HttpReply& p_stReply, httplib::Response& p_objResponse)
{
    p_objResponse.status = p_stReply.nStatus;
    p_objResponse.set_content(p_stReply.strBody, p_stReply.strType.c_str());
}

}  // namespace

HttpService::HttpService(HttpSetup p_stSetup) : m_pImpl(std::make_unique<Impl>())
{
    Impl& impl = *m_pImpl;
    impl.stSetup = std::move(p_stSetup);
    httplib::Server& objServer = impl.objServer;
    objServer.set_payload_max_length(impl.stSetup.nBodyLimit);
    // An idle connection of a browser holds a thread only this long, and
    // the end of the service waits for it no longer.
    objServer.set_keep_alive_timeout(1);
    // An answer is written in pieces (headers, body): without this the
    // body waits for the peer's delayed acknowledgement, some 40 ms.
    objServer.set_tcp_nodelay(true);
    httplib::Headers objHeaders(impl.stSetup.vecHeaders.begin(), impl.stSetup.vecHeaders.end());
    objServer.set_default_headers(objHeaders);

    // Every method and path comes to one function, which looks routes up
    // in tables of its own: nothing is matched against a pattern or the
    // file system here.
    auto fnHandle = [&impl](const httplib::Request& p_objRequest, httplib::Response& p_objResponse) {
        HttpRequest stRequest;
        stRequest.strMethod = p_objRequest.method;
        stRequest.strPath = p_objRequest.path;
        stRequest.vecQuery.assign(p_objRequest.params.begin(), p_objRequest.params.end());
        stRequest.vecHeaders.assign(p_objRequest.headers.begin(), p_objRequest.headers.end());
        stRequest.strBody = p_objRequest.body;
        send(impl.stSetup.fnAnswer(stRequest), p_objResponse);
    };
    objServer.Get(".*", fnHandle);
    objServer.Post(".*", fnHandle);
    objServer.Put(".*", fnHandle);
    objServer.Patch(".*", fnHandle);
    objServer.Delete(".*", fnHandle);
    objServer.Options(".*", fnHandle);
    // The library would compress answers for browsers that accept it, with
    // brotli at its slowest setting: 20 to 30 ms for the page's script, on a
    // loopback link where the bytes cost nothing. The request is the
    // library's own object, handed on as const; nothing has read it yet.
    objServer.set_pre_routing_handler([](const httplib::Request& p_objRequest, httplib::Response&) {
        const_cast<httplib::Request&>(p_objRequest).headers.erase("Accept-Encoding");
        return httplib::Server::HandlerResponse::Unhandled;
    });
    objServer.set_error_handler([&impl](const httplib::Request&, httplib::Response& p_objResponse) {
        if (p_objResponse.body.empty())
            send(impl.stSetup.fnRefusal(p_objResponse.status), p_objResponse);
    });
    objServer.set_exception_handler(
        [&impl](const httplib::Request&, httplib::Response& p_objResponse, std::exception_ptr) {
            send(impl.stSetup.fnRefusal(500), p_objResponse);
        });

    const std::string& strAddress = impl.stSetup.strAddress;
    if (impl.stSetup.nPort == 0)
        impl.nPort = objServer.bind_to_any_port(strAddress);
    else if (objServer.bind_to_port(strAddress, impl.stSetup.nPort))
        impl.nPort = impl.stSetup.nPort;
    if (impl.nPort <= 0)
        throw std::runtime_error("cannot serve on " + strAddress + ":" + std::to_string(impl.stSetup.nPort) +
                                 (impl.stSetup.nPort == 0 ? "" : " (is the port in use?)"));
}

void HttpService::start()
{
    Impl& impl = *m_pImpl;
    impl.objThread = std::thread([&impl] {
        impl.objServer.listen_after_bind();
        impl.bEnded = true;
    });
    // A stop before the thread listens would be lost, and the thread with it.
    while (!impl.objServer.is_running() && !impl.bEnded)
        std::this_thread::yield();
}

HttpService::~HttpService()
{
    if (!m_pImpl->objThread.joinable())
        return;
    m_pImpl->objServer.stop();
    if (m_pImpl->objThread.joinable())
        m_pImpl->objThread.join();
}

int HttpService::port() const { return m_pImpl->nPort; }

}  // namespace vtsim
