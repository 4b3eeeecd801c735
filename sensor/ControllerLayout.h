#pragma once
// The object the host allocates. A host built against the controller's
// header allocates sizeof(ISensorController) bytes and may read members at
// their offsets, so the object is exactly its data model: these members, of
// these types, in this order, and nothing else. On the 32-bit camera that
// is 56 bytes, on a 64-bit workstation 104.

#include <cstddef>
#include <cstdint>

#include "ISensorController.h"

// The data model with plain types: what the host's compiler lays out.
struct ISensorControllerDataModel {
    struct {
        void* m_pMutex;
        int32_t m_nMutexID;
    } m_mutex;
    void* m_pSensorThread;
    int32_t m_nLastScheme;
    int32_t m_nCurScheme;
    int32_t m_nParamMode;
    void* m_ppUserKeyVal;
    void* m_pstKeyValTmp;
    void* m_pFctKeyVal;
    uint32_t m_nKeyValSum;
    void* m_pKeyCmdMap;
    uint32_t m_nVersion;
    void* m_pVideoStreamModule;
    uint32_t m_nFlags;
};

struct ISensorControllerLayout {
    struct Member {
        const char* name;
        size_t offset;  // in ISensorController
        size_t size;
        size_t modelOffset;  // in the data model
        size_t modelSize;
    };

#define VT_LAYOUT_MEMBER(m)                                                                                  \
    Member                                                                                                   \
    {                                                                                                        \
#m, offsetof(ISensorController, m), sizeof(ISensorController::m),                                    \
            offsetof(ISensorControllerDataModel, m), sizeof(ISensorControllerDataModel::m)                   \
    }
    static constexpr Member kMembers[] = {
        VT_LAYOUT_MEMBER(m_mutex),        VT_LAYOUT_MEMBER(m_pSensorThread),
        VT_LAYOUT_MEMBER(m_nLastScheme),  VT_LAYOUT_MEMBER(m_nCurScheme),
        VT_LAYOUT_MEMBER(m_nParamMode),   VT_LAYOUT_MEMBER(m_ppUserKeyVal),
        VT_LAYOUT_MEMBER(m_pstKeyValTmp), VT_LAYOUT_MEMBER(m_pFctKeyVal),
        VT_LAYOUT_MEMBER(m_nKeyValSum),   VT_LAYOUT_MEMBER(m_pKeyCmdMap),
        VT_LAYOUT_MEMBER(m_nVersion),     VT_LAYOUT_MEMBER(m_pVideoStreamModule),
        VT_LAYOUT_MEMBER(m_nFlags),
    };
#undef VT_LAYOUT_MEMBER
    static constexpr size_t kMemberCount = sizeof(kMembers) / sizeof(kMembers[0]);

    static constexpr bool membersMatch()
    {
        for (const Member& member : kMembers)
            if (member.offset != member.modelOffset || member.size != member.modelSize)
                return false;
        return true;
    }
};

static_assert(sizeof(KelMutex) == sizeof(ISensorControllerDataModel::m_mutex),
              "KelMutex is a pointer and an id");
static_assert(ISensorControllerLayout::membersMatch(),
              "every member of the controller lies where the data model puts it");
static_assert(sizeof(ISensorController) == sizeof(ISensorControllerDataModel),
              "the controller holds nothing beyond its data model");
static_assert(alignof(ISensorController) == alignof(ISensorControllerDataModel),
              "the data model's alignment");
static_assert(sizeof(void*) != 4 || sizeof(ISensorController) == 56, "56 bytes on the 32-bit camera");
static_assert(sizeof(void*) != 8 || sizeof(ISensorController) == 104, "104 bytes on a 64-bit host");
