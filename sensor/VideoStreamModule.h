#pragma once
// The host application's video stream module, as the sensor controller sees
// it: a few special keys (wide dynamic range, image offset, stabilisation,
// mirror and corridor mode) change the picture geometry or timing, so the
// video side hears of them too. The host owns the object; the controller
// only keeps a pointer to it.

class VideoStreamModule {
public:
    virtual ~VideoStreamModule() {}

    // Tells the module that the ISP command p_nKey now carries p_nValue.
    // 0 when the module accepted it.
    virtual int notifySensorParam(int p_nKey, int p_nValue) = 0;
};
