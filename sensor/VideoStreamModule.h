#pragma once
// The host application's video stream module, as the sensor controller sees
// it: a few special keys (wide dynamic range, image offset, stabilisation,
// mirror and corridor mode) change the picture geometry or timing, so the
// video side hears of them too. The host owns the object; the controller
// only keeps a pointer to it.
//
// Threads. notifySensorParam is called on the thread of the operation that
// applied the value: a host thread inside a host call (setParameter,
// setParameters, setParamScheme, restore, resetToLastParameters,
// resetParameters), the caller's thread inside init's first pass, or the
// sensor thread when it switches schemes by the clock. Calls from two
// threads may overlap, so a module guards its own state.
//
// Locks. No lock of the controller is held during the call. The
// notifications of one operation come in the order of its keys, once the
// operation's locks are released and before it returns (for a switch of
// the sensor thread: before its pass ends), so they follow every ISP call
// of the operation. A handler called by the host without any controller
// lock (setParameters with a KeyVal array, a handler, switch_to) tells the
// module at once, in the middle of its work.
//
// What the module may do from the callback: call any public operation of
// the controller except init and uinit, on any of those threads, and hold
// its own locks while it calls the controller from its other threads. An
// operation that applies values tells the module again from inside the
// callback, on the same thread, so the module must not hold a lock of its
// own across such a call that its notifySensorParam would take again.
//
// Result and exceptions. 0 accepts the value. A refusal of the wide dynamic
// range or the image offset becomes the result of the host call (the
// negated key); any other refusal is reported. An exception thrown here
// ends the delivery of that operation's remaining notifications: on a host
// thread it reaches the host's call, on the sensor thread the pass reports
// it and the thread goes on.

class VideoStreamModule {
public:
    virtual ~VideoStreamModule() {}

    // Tells the module that the ISP command p_nKey now carries p_nValue.
    // 0 when the module accepted it.
    virtual int notifySensorParam(int p_nKey, int p_nValue) = 0;
};
