#pragma once
// Bytes that end right at an unreadable page, so that a parser reading
// even one byte beyond them stops the test with a fault, in every build
// and for code the sanitizers do not instrument (the system's TinyXML).

#include <cstddef>
#include <string>

namespace vt {

class GuardedText {
public:
    // p_strBytes as given; a text needs its NUL inside them.
    explicit GuardedText(const std::string& p_strBytes);
    ~GuardedText();
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    char* data() const { return m_pData; }

private:
    char* m_pMapping = nullptr;
    size_t m_nMappingSize = 0;
    char* m_pData = nullptr;
};

}  // namespace vt
