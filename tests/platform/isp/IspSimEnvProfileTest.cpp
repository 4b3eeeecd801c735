// The model starts with the profile named by ISP_SIM_PROFILE.

#include <gtest/gtest.h>

#include <cstring>

#include "IspSim.h"
#include "ia_ioctrl.h"

TEST(IspSimEnvProfile, FirstCallUsesTheNamedProfile)
{
    char version[IA_VERSION_TEXT_SIZE] = {0};
    // This test must run before the next one, which replaces the profile for the whole process.
    ASSERT_EQ(0, ia_ioctrl(IA_CMD_VERSION_INFO, IA_CMD_OPT_GET, version));
    EXPECT_STREQ("ENV-PROFILE 1.0", version);

    uint32_t brightness = 0;
    ASSERT_EQ(0, ia_ioctrl(static_cast<ia_cmd_e>(34), IA_CMD_OPT_GET, &brightness));
    EXPECT_EQ(77u, brightness);

    ia_dynamic_params_cmds_st list;
    memset(&list, 0, sizeof(list));
    ASSERT_EQ(0, ia_ioctrl(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &list));
    // The count and the first entry come from the profile's dynamic commands.
    EXPECT_EQ(1, list.cmd_cnt);
    EXPECT_EQ(2368, list.cmd_list[0]);
}

TEST(IspSimEnvProfile, LoadDefaultProfileReplacesIt)
{
    isp_sim::loadDefaultProfile();
    char version[IA_VERSION_TEXT_SIZE] = {0};
    ASSERT_EQ(0, ia_ioctrl(IA_CMD_VERSION_INFO, IA_CMD_OPT_GET, version));
    EXPECT_STRNE("ENV-PROFILE 1.0", version);
    // The value is read from the model directly, without an ia_ioctrl call; under the built-in
    // profile command 2368 starts at 0.
    EXPECT_EQ(0, isp_sim::value(2368));
}
