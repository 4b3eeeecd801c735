/*
 * Turns the simulated bus's text log into records that the driver tests can filter and compare,
 * parsing the whole log afresh on each call, so a list taken earlier does not grow with later
 * traffic.
 */
#include "RtcTestSupport.h"

#include <linux/i2c-dev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "SystemLogger.h"

namespace rtctest {

namespace {

Event parse(const std::string& p_line)
{
    Event event;
    event.strLine = p_line;
    std::istringstream words(p_line);
    words >> event.strOp;
    // Such a line is taken without a descriptor or bytes.
    if (event.strOp == "tick")
        return event;
    words >> event.nFd;
    std::string word;
    while (words >> word) {
        if (word.rfind("errno=", 0) == 0)
            event.nErrno = std::stoi(word.substr(6));
        else
            event.bytes.push_back(std::stoi(word, nullptr, 16));
    }
    return event;
}

}  // namespace

std::vector<Event> busEvents()
{
    std::vector<Event> events;
    for (const std::string& line : i2csim::events())
        events.push_back(parse(line));
    return events;
}

std::vector<Event> transfers()
{
    std::vector<Event> result;
    for (const Event& event : busEvents())
        if (event.strOp == "read" || event.strOp == "write")
            result.push_back(event);
    return result;
}

std::string badDescriptorMessage()
{
    // Cleared first, so that a call that succeeds reports 0 and not an older error.
    errno = 0;
    ioctl(-1, I2C_SLAVE_FORCE, 0x32);
    return "wrong slave address! " + std::to_string(errno) + "\n";
}

ConsoleLevel::ConsoleLevel(int p_nLevel) { setConsoleLogLevel(p_nLevel); }

// Goes back to 0, whatever the level was before.
ConsoleLevel::~ConsoleLevel() { setConsoleLogLevel(0); }

}  // namespace rtctest
