#include "RefCount.h"

// Cells are made by the pool only, 128 at a time, and live until the
// process ends; the pool sets the index.
ref_count::ref_count() : m_nRefCount(0), m_nIndex(0), m_pPointer(nullptr) { m_mutex.init(); }

int ref_count::lock() { return lockInline(); }

void ref_count::unLock() { unLockInline(); }

void* ref_count::getPointer() { return getPointerInline(); }

int ref_count::inc_reference() const { return incReferenceInline(); }

int ref_count::dec_reference() { return decReferenceInline(); }

uint32_t ref_count::getIndex() const { return m_nIndex; }

int ref_count::getReference() const { return m_nRefCount; }
