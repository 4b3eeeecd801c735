// A whole device life through the public operations only, as the camera
// application drives them, on the shipped factory files: first start on an
// empty device, a saved brightness, a restart that reads it back, a scheme
// the clock chooses, a revert of an unsaved change and a factory reset.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "ControllerTestSupport.h"

namespace {

const char* const kDetail = "max_scheme=4)sensor=S2M)lens=Z4X)irled=850nm)board=BL0301)";

using vt::eventually;

int schemeOf(ISensorController& p_objController)
{
    int nScheme = -2;
    p_objController.getParamScheme(nScheme);
    return nScheme;
}

int parameterOf(ISensorController& p_objController, int p_nKey)
{
    int nValue = -12345;
    EXPECT_TRUE(p_objController.getParameter(p_nKey, nValue)) << p_nKey;
    return nValue;
}

TEST(DeviceLife, FromFirstStartToFactoryReset)
{
    vt::layShippedCamera();
    vt::RecordingVideo objVideo;

    auto objCamera = std::make_unique<ISensorController>();
    objCamera->setVideoStreamModule(&objVideo);
    ASSERT_TRUE(objCamera->init(vt::moduleConfigure(kDetail)));
    EXPECT_TRUE(objCamera->getSensorStatus());
    EXPECT_EQ(0, schemeOf(*objCamera));
    EXPECT_FALSE(objVideo.calls().empty()) << "the video module heard the start-up values";

    // Brightness in cache mode, then saved.
    ASSERT_EQ(0, objCamera->setParameter(KEY_BRIGHTNESS, 60, true));
    EXPECT_EQ(60, isp_sim::value(KEY_BRIGHTNESS));
    ASSERT_EQ(0, objCamera->flush());
    std::vector<KeyVal> vecSaved = vt::readScheme(vt::schemeFile(0));
    ASSERT_EQ(85u, vecSaved.size());
    EXPECT_EQ(1u, vecSaved[0].value) << "scheme 0 enabled";
    EXPECT_EQ(60u, vt::valueOf(vecSaved, KEY_BRIGHTNESS));

    // A restart of the camera application reads it back.
    objCamera->uinit();
    objCamera = std::make_unique<ISensorController>();
    isp_sim::reset();
    ASSERT_TRUE(objCamera->init(vt::moduleConfigure(kDetail)));
    EXPECT_EQ(60, parameterOf(*objCamera, KEY_BRIGHTNESS));
    EXPECT_EQ(60, isp_sim::value(KEY_BRIGHTNESS)) << "and applies it";

    // An evening scheme from 18:00, with the day scheme ending there; the clock chooses it.
    ASSERT_TRUE(objCamera->setParamMode(0));
    ASSERT_EQ(0, objCamera->setParameters("(8003,18)(8004,0)", true));
    ASSERT_EQ(0, objCamera->flush());
    ASSERT_TRUE(objCamera->setParamScheme(1));
    ASSERT_EQ(0, objCamera->setParameters("(8000,1)(8001,18)(8002,0)(8003,24)(8004,0)(34,30)", true));
    ASSERT_EQ(0, objCamera->flush());
    ASSERT_TRUE(objCamera->setParamMode(1));
    EXPECT_TRUE(eventually([&] { return schemeOf(*objCamera) == 0; })) << "noon is the day scheme's";
    EXPECT_EQ(60, isp_sim::value(KEY_BRIGHTNESS));
    RuntimeControl::setDeviceTimeFixed(vt::clockAt(19, 30));
    EXPECT_TRUE(eventually([&] { return schemeOf(*objCamera) == 1; }));
    EXPECT_EQ(30, isp_sim::value(KEY_BRIGHTNESS));

    // An unsaved change, dropped again.
    ASSERT_EQ(0, objCamera->setParameter(KEY_BRIGHTNESS, 90, true));
    EXPECT_EQ(90, isp_sim::value(KEY_BRIGHTNESS));
    EXPECT_TRUE(objCamera->resetToLastParameters());
    EXPECT_EQ(30, isp_sim::value(KEY_BRIGHTNESS));
    EXPECT_EQ(30, parameterOf(*objCamera, KEY_BRIGHTNESS));

    // Factory reset: every scheme as shipped, scheme 0 all day again.
    EXPECT_TRUE(objCamera->resetParameters());
    EXPECT_EQ(50, isp_sim::value(KEY_BRIGHTNESS));
    EXPECT_TRUE(eventually([&] { return schemeOf(*objCamera) == 0; }));
    std::string strAll;
    EXPECT_TRUE(objCamera->getAllParameters(strAll));
    EXPECT_EQ(0u, strAll.find("(8000,1)(8001,0)(8002,0)(8003,24)(8004,0)(34,50)")) << strAll;
    EXPECT_EQ(50u, vt::valueOf(vt::readScheme(vt::schemeFile(1)), KEY_BRIGHTNESS));
    EXPECT_EQ(0u, vt::readScheme(vt::schemeFile(1))[0].value);

    objCamera->uinit();
    objCamera.reset();
}

}  // namespace
