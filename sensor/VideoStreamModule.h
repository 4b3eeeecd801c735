#pragma once
// The host application's video stream module, as the sensor controller sees
// it: a few special keys (wide dynamic range, image offset, stabilisation,
// mirror and corridor mode) change the picture geometry or timing, so the
// video side hears of them too. The host owns the object; the controller
// only keeps a pointer to it.
//
// What the module hears. Only values the ISP took, in the order the ISP
// took them. Once the operations under way have returned, the value the
// module was last told for each key is the one the ISP holds, and for one
// key it is never told an older value after a newer one. A value that a
// later operation replaced before it went out is not told at all; within
// one operation every notification goes out, in the order of its keys.
//
// Threads. notifySensorParam is called on a thread inside a controller
// operation, after the operation's ISP calls and with no lock of the
// controller held: the thread of the operation that applied the value (a
// host call, init's first pass, the sensor thread's pass), or, when another
// thread is telling the module something at that moment, that thread. One
// thread tells the module at a time, so calls do not overlap, except that
// an operation the module calls from inside its callback tells it on that
// same thread, nested, before that call returns. A host call returns once
// its notifications are told, or handed to the thread telling the module,
// which tells them before its own operation returns (the sensor thread:
// before its pass ends). No thread ever waits for another's notification.
//
// What the module may do from the callback: call any public operation of
// the controller except init and uinit, on any thread, and hold its own
// locks while it calls the controller from its other threads (also across
// resetParameters). An operation that applies values may tell the module
// on the calling thread, so the module must not hold a lock of its own
// across such a call that its notifySensorParam would take again.
//
// uinit and destruction end the sensor thread, which may be inside this
// callback: do not hold across them a lock the callback waits for. A
// callback that has not returned after a few seconds is reported, naming
// the notification, and waited for further.
//
// Result and exceptions. 0 accepts the value. A refusal of the wide dynamic
// range or the image offset set by a host call becomes the result of that
// call (the negated key) when its own thread told the module, and the value
// is undone: the ISP is sent the value in force before, the stored value
// stays as it was, and the module is told the ISP's value again. The keys
// after it in the same call stay applied. A refusal during a scheme switch,
// and any other refusal, is reported. An exception thrown here does not
// stop the other notifications: they are told, then on a host thread the
// first exception reaches the host's call, and on the sensor thread the
// pass reports it and the thread goes on.

class VideoStreamModule {
public:
    virtual ~VideoStreamModule() {}

    // Tells the module that the ISP command p_nKey now carries p_nValue.
    // 0 when the module accepted it.
    virtual int notifySensorParam(int p_nKey, int p_nValue) = 0;
};
