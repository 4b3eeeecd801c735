#pragma once
// The framework runtime's thread (provided by the device's runtime library,
// not by libtechnic). Nothing runs before start(); then the body is called
// again and again on a thread of its own until stop().

#include <string>

#include "Function.h"
#include "VtExport.h"

class VT_EXPORT GThread {
public:
    // p_objOnStart runs once on the new thread before the first pass of the
    // body, p_objOnStop once after the last pass. Their results and the
    // body's result are not used. The thread carries p_strName (cut to the
    // 15 characters the system keeps).
    GThread(function<int> p_objBody, std::string p_strName, function<int> p_objOnStart,
            function<int> p_objOnStop);
    virtual ~GThread();

    GThread(const GThread&) = delete;
    GThread& operator=(const GThread&) = delete;

    // True when the thread runs afterwards (also when it was running already).
    bool start();
    // Returns once the pass in progress has ended and the thread is gone;
    // true then, also without a start. Called from the body itself it only
    // asks the loop to end and returns false.
    bool stop();

    // The no-op callback for the two further arguments.
    static int emptyFun();

private:
    struct State;
    VT_LOCAL static void* run(void* p_pState);

    State* m_pState;
};
