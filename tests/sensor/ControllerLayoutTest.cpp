// The object the host allocates: the controller's size and the offset of
// every member are those of its data model, printed for the target the
// test runs on (56 bytes on the 32-bit camera, 104 on a 64-bit host).

#include <gtest/gtest.h>

#include <cstdio>
#include <new>

#include "ControllerLayout.h"
#include "ControllerTestSupport.h"

namespace {

TEST(ControllerLayout, TheObjectIsExactlyItsDataModel)
{
    printf("ISensorController: %zu bytes, data model %zu (pointers of %zu bytes)\n",
           sizeof(ISensorController), sizeof(ISensorControllerDataModel), sizeof(void*));
    for (const ISensorControllerLayout::Member& member : ISensorControllerLayout::kMembers) {
        printf("  %-22s offset %3zu size %zu   data model: offset %3zu size %zu\n", member.name,
               member.offset, member.size, member.modelOffset, member.modelSize);
        EXPECT_EQ(member.modelOffset, member.offset) << member.name;
        EXPECT_EQ(member.modelSize, member.size) << member.name;
    }
    EXPECT_EQ(13u, ISensorControllerLayout::kMemberCount);
    EXPECT_EQ(sizeof(ISensorControllerDataModel), sizeof(ISensorController));
    EXPECT_EQ(sizeof(void*) == 4 ? 56u : 104u, sizeof(ISensorController));
}

// A host that allocates exactly the data model's bytes, with the bytes
// around them watched: construction, a whole life and destruction stay
// inside them.
TEST(ControllerLayout, AControllerLivesInTheBytesTheHostAllocates)
{
    vt::clearDevice();
    vt::layDevice(vt::kTinyStyle);
    ASSERT_TRUE(isp_sim::loadProfileText(vt::kTinyProfile));
    RuntimeControl::setWaitScale(0.01);
    RuntimeControl::setDeviceTimeFixed(vt::clockAt(12, 0));

    constexpr size_t kGuard = 64;
    alignas(ISensorControllerDataModel) unsigned char
        szBytes[kGuard + sizeof(ISensorControllerDataModel) + kGuard];
    memset(szBytes, 0xA5, sizeof(szBytes));
    ISensorController* pController = new (szBytes + kGuard) ISensorController;
    ASSERT_TRUE(pController->init(vt::moduleConfigure("max_scheme=2)")));
    EXPECT_EQ(0, pController->setParameter(KEY_BRIGHTNESS, 61, true));
    EXPECT_TRUE(pController->setParamScheme(1));
    EXPECT_EQ(17, pController->getSensorType());
    pController->uinit();
    pController->~ISensorController();
    for (size_t i = 0; i < kGuard; ++i) {
        EXPECT_EQ(0xA5, szBytes[i]) << "before the object, byte " << i;
        EXPECT_EQ(0xA5, szBytes[kGuard + sizeof(ISensorControllerDataModel) + i]) << "after it, byte " << i;
    }
}

}  // namespace
