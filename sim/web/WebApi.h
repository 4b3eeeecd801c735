#pragma once
// The settings page's JSON API: one route per public operation of the
// sensor library that the page needs (and the simulated ISP's call log),
// each done through the simulator's device, never a controller of its own.
// Every field of a request is checked before the device is asked: a field
// that is unknown, missing, not a whole number or out of range, or a value
// the key may not take (the device's own check, the shell's too), is
// answered 400 with a one-line JSON error {"error":"..."}; a request the
// device refuses (the ISP says no, flush refuses a window) 409. No route
// takes a file name.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "SimDevice.h"

namespace vtsim {

struct ApiReply {
    int nStatus = 200;
    std::string strBody;  // JSON, one line
};

// The decoded parameters of a request's query, in order.
using ApiQuery = std::vector<std::pair<std::string, std::string>>;

class WebApi {
public:
    // The page takes these parts of the device alone: the core, the
    // parameters, the schemes, the library's texts and the ISP's call log.
    explicit WebApi(SimDevice& p_objDevice)
        : m_objCore(p_objDevice.core()), m_objParameters(p_objDevice.parameters()),
          m_objSchemes(p_objDevice.schemes()), m_objTexts(p_objDevice.texts()), m_objIsp(p_objDevice.isp()),
          m_objChanges(p_objDevice.changes())
    {
    }
    // Told of every change a request made; waited for by the page's feed.
    ChangeSignal& changes() { return m_objChanges; }

    // A request below /api/: 404 for a path no route has, 405 for a route
    // of the other method.
    ApiReply call(const std::string& p_strMethod, const std::string& p_strPath, const ApiQuery& p_vecQuery,
                  const std::string& p_strBody);

    static std::string errorBody(const std::string& p_strMessage);

    // The newest ISP calls one answer of the log carries at most.
    static constexpr size_t kLogAnswerLimit = 200;

    // The answers of the readings, as the routes give them and the page's
    // feed pushes them; they throw SimError as the routes do. While a
    // factory reset runs, the library answers nothing until it is over:
    // they answer what they last read, with "resetting":true.
    std::string statusText();
    // p_bLibraryRead: through getAllParameters, which has the ISP correct
    // some values first; else from the value store, asking the ISP nothing.
    std::string parametersText(bool p_bLibraryRead);
    std::string schemesText();
    // The calls numbered above p_nSince; p_nTotal: the last call's number.
    std::string ispText(uint64_t p_nSince, uint64_t& p_nTotal);
    uint64_t ispTotal();

    class Input;

private:
    std::string style(Input&);
    std::string styleXml(Input&);
    std::string parameters(Input&);
    std::string parameter(Input&);
    std::string setParameter(Input&);
    std::string setWindow(Input&);
    std::string flush(Input&);
    std::string revert(Input&);
    std::string reset(Input&);
    std::string setScheme(Input&);
    std::string setMode(Input&);
    std::string status(Input&);
    std::string schemes(Input&);
    std::string version(Input&);
    std::string ispLog(Input&);
    std::string styleText();
    std::string readParameters(bool p_bLibraryRead);
    std::string readStatus();
    std::string readSchemes();
    // A reading of the device, or during a reset the last one of that name.
    std::string reading(const std::string& p_strName, const std::function<std::string()>& p_fnRead);

    struct Route {
        const char* pszMethod;
        const char* pszPath;
        const char* pszFields;  // the body's fields (POST) or the query's parameters (GET), blank-separated
        std::string (WebApi::*pfnRun)(Input&);
    };
    static const Route kRoutes[];

    DeviceCore& m_objCore;
    DeviceParameters& m_objParameters;
    DeviceSchemes& m_objSchemes;
    LibraryTexts& m_objTexts;
    SimulatedIsp& m_objIsp;
    ChangeSignal& m_objChanges;
    // Guards m_mapLast, the last answer of each reading by name; taken
    // by every reading after the device answered, and during a reset.
    std::mutex m_lastMutex;
    std::map<std::string, std::string> m_mapLast;
};

}  // namespace vtsim
