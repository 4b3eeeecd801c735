/*
 * Carries one module entry as an id and two uninterpreted strings, which ModuleConfigureParser
 * sets before it appends a copy to its list.
 */
#include "ModuleConfigure.h"

// An id of 0 does not prove the entry unset, since the parser also accepts id="0".
ModuleConfigure::ModuleConfigure() : m_nModuleId(0) {}

int ModuleConfigure::getModuleId() const { return m_nModuleId; }
std::string ModuleConfigure::getDetail() const { return m_strDetail; }
std::string ModuleConfigure::getParameters() const { return m_strParameters; }

void ModuleConfigure::setModuleId(int p_nModuleId) { m_nModuleId = p_nModuleId; }
void ModuleConfigure::setDetail(const std::string& p_strDetail) { m_strDetail = p_strDetail; }
void ModuleConfigure::setParameters(const std::string& p_strParameters) { m_strParameters = p_strParameters; }
