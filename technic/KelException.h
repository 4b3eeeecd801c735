#pragma once
// The framework's exception types.

#include <exception>
#include <new>
#include <string>

#include "VtExport.h"

// Thrown for misuse of safe pointers and exhausted pools.
class VT_EXPORT KelRuntimeError : public std::exception {
public:
    explicit KelRuntimeError(const std::string& message);
    explicit KelRuntimeError(const char* const& message);
    ~KelRuntimeError() override;
    const char* what() const noexcept override;

private:
    std::string m_strMessage;
};

// The framework's allocation failure.
class VT_EXPORT KelBadAlloc : public std::bad_alloc {};
