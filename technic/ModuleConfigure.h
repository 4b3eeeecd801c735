#pragma once
// One module configuration of the device: the module id, the parameter text
// and the detail text with its name=value) fields. A plain value type
// (provided by the device's runtime library, not by libtechnic).

#include <string>

#include "VtExport.h"

class VT_EXPORT ModuleConfigure {
public:
    ModuleConfigure();

    int getModuleId() const;
    std::string getDetail() const;
    std::string getParameters() const;

    void setModuleId(int p_nModuleId);
    void setDetail(const std::string& p_strDetail);
    void setParameters(const std::string& p_strParameters);

private:
    int m_nModuleId;
    std::string m_strDetail;
    std::string m_strParameters;
};
