#pragma once
// The settings page as the shell sees it: a front end of its own beside the
// shell, over the same device. The program that has one hands the shell its
// service (Session::setPages); the serve command opens a page through it,
// or shows the one served for the whole run (--serve), and waits. How a
// page is served is none of the shell's business.

#include <memory>
#include <string>

namespace vtsim {

class Session;

// A page served until it is destroyed.
class ServedPage {
public:
    virtual ~ServedPage() = default;
    virtual int port() const = 0;
    // "http://127.0.0.1:8080/".
    virtual std::string url() const = 0;
};

class PageService {
public:
    virtual ~PageService() = default;
    // The page served for the whole run (--serve); null when there is none.
    virtual const ServedPage* runPage() const = 0;
    // A page of its own on 127.0.0.1:p_nPort (0: a free port); throws
    // SimError when it cannot be served.
    virtual std::unique_ptr<ServedPage> open(int p_nPort) = 0;
};

// "vtsim: settings page at URL", the line that tells where a page is served.
void announcePage(Session& p_objSession, const ServedPage& p_objPage);

}  // namespace vtsim
