#include "RefCount.h"

// Cells are made by the pool only, 128 at a time, and live until the
// process ends; the pool sets the index.
ref_count::ref_count() : m_nRefCount(0), m_nIndex(0), m_pPointer(nullptr) { m_mutex.init(); }

// Taking their addresses makes the library emit and export the inline cell
// operations, so callers built against out-of-line copies still bind.
namespace {
[[gnu::used]] const auto kExportLock = &ref_count::lock;
[[gnu::used]] const auto kExportUnLock = &ref_count::unLock;
[[gnu::used]] const auto kExportGetPointer = &ref_count::getPointer;
[[gnu::used]] const auto kExportIncReference = &ref_count::inc_reference;
[[gnu::used]] const auto kExportDecReference = &ref_count::dec_reference;
}  // namespace

uint32_t ref_count::getIndex() const { return m_nIndex; }

int ref_count::getReference() const { return m_nRefCount; }
