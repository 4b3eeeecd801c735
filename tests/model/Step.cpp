/*
 * Turns one step into the line of text that makes vtsim carry it out. A switch on the kind picks
 * the wording, and the kind also decides which fields are read: the records, the text, or the
 * numbers nA, nB and nC, whose meaning changes from kind to kind. Keys are named by the caller's
 * function, values are printed by the helpers here.
 */
#include "Step.h"

#include <cstdio>

namespace model {

namespace {

// The value is stored unsigned but written signed: 0xFFFFFFFF comes out as -1.
std::string number(u32 p_nValue) { return std::to_string(static_cast<int32_t>(p_nValue)); }

// A word the shell keeps whole: quoted when it holds a blank or a ";".
std::string word(const std::string& p_strText)
{
    return p_strText.find_first_of(" ;") == std::string::npos ? p_strText : "\"" + p_strText + "\"";
}

// Caching is the default, so only a step without it gets a flag.
std::string cacheFlag(const Step& p_stStep) { return p_stStep.bCache ? "" : " -n"; }

}  // namespace

std::string Step::line(const std::function<std::string(u32)>& p_fnName) const
{
    // Set, Get and Restore read records[0] unchecked, so such a step must hold at least one
    // record.
    switch (eKind) {
    case Set:
        return "host set" + cacheFlag(*this) + " " + p_fnName(records[0].key) + " " +
               number(records[0].value);
    case SetArray: {
        std::string strLine = "host set-array" + cacheFlag(*this);
        for (const KeyVal& stRecord : records)
            strLine += " " + p_fnName(stRecord.key) + " " + number(stRecord.value);
        return strLine;
    }
    case SetText: return "host set-text" + cacheFlag(*this) + " " + word(strText);
    case Get: return "host get " + p_fnName(records[0].key);
    case All: return "host all";
    case Restore: return "host restore " + p_fnName(records[0].key);
    case Scheme: return "host scheme " + std::to_string(nA);
    case Mode: return "host mode " + std::to_string(nA);
    case Flush: return "host flush";
    case Revert: return "host revert";
    case Reset: return "host reset";
    case Clock: {
        char szTime[16];
        // 785 minutes give 13:05.
        snprintf(szTime, sizeof(szTime), "%02d:%02d", nA / 60, nA % 60);
        return std::string("clock fix ") + szTime;
    }
    case Pass: return nA == 1 ? "pass" : "pass " + std::to_string(nA);
    case IspFail:
        return "isp fail " + std::to_string(nA) + " set " + std::to_string(nB) + (nC != 0 ? " once" : "");
    case IspHeal: return "isp heal";
    case VideoRefuse: return "video refuse " + p_fnName(static_cast<u32>(nA)) + " " + std::to_string(nB);
    case VideoAccept: return "video accept";
    case Flash: {
        static const char* const kFaults[] = {"ok", "readonly", "full"};
        // The names stand in the order of FlashFault, and nA is the index, so it must be 0 to 2.
        return std::string("flash ") + kFaults[nA];
    }
    case File: {
        std::string strLine = "file " + (nA < 0 ? std::string("version") : std::to_string(nA));
        if (nB == static_cast<int>(Tamper::Remove))
            return strLine + " remove";
        if (nB == static_cast<int>(Tamper::Foreign))
            return strLine + " foreign";
        // Only a shortened file needs nC, the number of records kept.
        return strLine + " short " + std::to_string(nC);
    }
    case PowerCut: return "power-cut";
    }
    return "";
}

}  // namespace model
