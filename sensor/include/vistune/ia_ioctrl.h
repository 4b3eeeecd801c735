#pragma once
// The single control entry of the ISP adjustment library. The library is
// a C library outside this tree: libvistune only imports ia_ioctrl, which
// the loader binds to whatever ISP library the process carries (the
// camera's own, or the simulated one on a workstation). The header stands
// alone, so an ISP library builds from it without the sensor library.
// Its names are the ISP library's, spelt as its interface spells them
// (IA_CMD_OPT_GET_PARAM_RNAGE among them).

#include <cstddef>
#include <cstdint>

#include "VtExport.h"

// ISP command ids. Most ids come straight from the key-command table and
// are passed as static_cast<ia_cmd_e>(key), so the type holds any 32-bit
// id; the ids that code uses by themselves, outside a key's row, are named
// here.
enum ia_cmd_e : int32_t {
    IA_CMD_IRIS_UP = 83,  // one step of the iris, the command of KEY_IRIS_UP
    IA_CMD_IRIS_DOWN = 84,  // the command of KEY_IRIS_DOWN
    IA_CMD_DN_STATE = 153,  // the day/night mode the ISP is in now, as getDNMode reads it
    IA_CMD_PTZ_RUN_STATE = 1632,
    IA_CMD_UI_MIRROR = 2384,
    IA_CMD_VERSION_INFO = 2496,  // GET: the version text, in IA_VERSION_TEXT_SIZE bytes
    IA_CMD_DYNAMIC_PARAMS_CMDS_GET = 4112,
};

// Directions (the option argument of ia_ioctrl).
enum : uint32_t {
    IA_CMD_OPT_SET = 0,
    IA_CMD_OPT_GET = 1,
    IA_CMD_OPT_GET_PARAM_RNAGE = 2,
    IA_CMD_OPT_CORRECT_PARAM = 3,
    IA_CMD_OPT_GET_EXEC_STATUS = 4,
};

#define IA_DYNAMIC_CMDS_MAX 16
#define IA_DYNAMIC_ITEMS_MAX 64
#define IA_VERSION_TEXT_SIZE 50

// IA_CMD_DYNAMIC_PARAMS_CMDS_GET with IA_CMD_OPT_GET: the commands whose
// allowed values depend on the sensor. Zeroed by the caller.
struct ia_dynamic_params_cmds_st {
    int32_t cmd_cnt;
    int32_t cmd_list[IA_DYNAMIC_CMDS_MAX];
};
static_assert(sizeof(ia_dynamic_params_cmds_st) == 68, "ISP record layout");
static_assert(offsetof(ia_dynamic_params_cmds_st, cmd_cnt) == 0, "ISP record layout");
static_assert(offsetof(ia_dynamic_params_cmds_st, cmd_list) == 4, "ISP record layout");

// IA_CMD_OPT_GET_PARAM_RNAGE: the allowed values of one dynamic command.
// The reserved words are the ISP's own; callers never read them.
struct ia_dynamic_params_attr_st {
    int32_t reserved0;
    int32_t param_dft;
    int32_t reserved2;
    int32_t reserved3;
    int32_t items_cnt;
    int32_t item[IA_DYNAMIC_ITEMS_MAX];
};
static_assert(sizeof(ia_dynamic_params_attr_st) == 276, "ISP record layout");
static_assert(offsetof(ia_dynamic_params_attr_st, param_dft) == 4, "ISP record layout");
static_assert(offsetof(ia_dynamic_params_attr_st, items_cnt) == 16, "ISP record layout");
static_assert(offsetof(ia_dynamic_params_attr_st, item) == 20, "ISP record layout");

// Commands 145 and 146 (day-to-night and night-to-day thresholds) are set
// as one block.
struct dn_thr_st {
    uint32_t d2n_thr;
    uint32_t n2d_thr;
};
static_assert(sizeof(dn_thr_st) == 8, "ISP record layout");
static_assert(offsetof(dn_thr_st, n2d_thr) == 4, "ISP record layout");

// Commands 149 to 152 (switch times of day and night) are set as one block.
struct dn_time_st {
    uint32_t d2n_hour;
    uint32_t d2n_min;
    uint32_t n2d_hour;
    uint32_t n2d_min;
};
static_assert(sizeof(dn_time_st) == 16, "ISP record layout");
static_assert(offsetof(dn_time_st, d2n_min) == 4 && offsetof(dn_time_st, n2d_hour) == 8 &&
                  offsetof(dn_time_st, n2d_min) == 12,
              "ISP record layout");

// Returns 0 (the sensor library's SNS_SUCCESS) or the ISP's failure code.
// data points at a caller-owned buffer whose form depends on cmd and
// option.
extern "C" VT_EXPORT int ia_ioctrl(ia_cmd_e cmd, uint32_t option, void* data);
