#include "KelException.h"

KelRuntimeError::KelRuntimeError(const std::string& message) : m_strMessage(message) {}

// A null text gives an empty message rather than a crash.
KelRuntimeError::KelRuntimeError(const char* const& message) : m_strMessage(message ? message : "") {}

KelRuntimeError::~KelRuntimeError() = default;

// Valid for as long as the exception object lives.
const char* KelRuntimeError::what() const noexcept { return m_strMessage.c_str(); }
