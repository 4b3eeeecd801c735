#pragma once
// The framework's shared-ownership pointer. The count lives in a cell of
// the process-wide pool (RefCountManager.h), not in the object; every copy,
// assignment and release checks that the cell still counts the object.
// Misuse prints a "SafePointer Report:" line and throws KelRuntimeError.
//
// T needs a virtual destructor: the last release deletes through it.
// One SafePointer object must not be assigned on one thread while used on
// another; distinct pointers to one object may be copied and destroyed on
// any threads.

#include <cstdio>
#include <string>
#include <typeinfo>

#include "KelException.h"
#include "RefCountManager.h"

class BaseSafePointer {
public:
    virtual ~BaseSafePointer() {}
};

template <typename T> class SafePointer : public BaseSafePointer {
public:
    // Empty: no object, no cell. Filled later by assignment.
    SafePointer() : m_pPointer(nullptr), m_pRefCount(nullptr) {}

    // Wraps a raw pointer in a new cell; wrap each object once only. If the
    // pool refuses a cell the object is deleted before the error leaves.
    explicit SafePointer(T* p_pPointer) : m_pPointer(p_pPointer), m_pRefCount(nullptr)
    {
        if (!p_pPointer) {
            ThrowNullPointerException("Construct from NULL original pointer");
        }
        try {
            m_pRefCount = RefCountManager::getInstance()->retrieveRefCount(p_pPointer, typeName());
        } catch (...) {
            m_pPointer = nullptr;
            delete p_pPointer;
            throw;
        }
    }

    SafePointer(const SafePointer& p_objSrc) : BaseSafePointer(), m_pPointer(nullptr), m_pRefCount(nullptr)
    {
        if (!p_objSrc.m_pPointer) {
            p_objSrc.ThrowNullPointerException("Construct from NULL <T>pointer");
        }
        p_objSrc.acquire();
        m_pPointer = p_objSrc.m_pPointer;
        m_pRefCount = p_objSrc.m_pRefCount;
    }

    SafePointer& operator=(const SafePointer& p_objSrc)
    {
        if (&p_objSrc == this) {
            return *this;
        }
        if (!p_objSrc.m_pPointer) {
            p_objSrc.ThrowNullPointerException("Assigned NULL <T>pointer");
        }
        // Count the new object up before letting go of the old one: the
        // source may live inside the old object (p = p->next).
        p_objSrc.acquire();
        T* pObject = p_objSrc.m_pPointer;
        ref_count* pCell = p_objSrc.m_pRefCount;
        try {
            dec_reference();
        } catch (...) {
            m_pPointer = pObject;
            m_pRefCount = pCell;
            throw;
        }
        m_pPointer = pObject;
        m_pRefCount = pCell;
        return *this;
    }

    // A release that finds its cell counting another object ends the
    // process (the exception cannot leave a destructor).
    ~SafePointer() override { dec_reference(); }

    T* operator->() const
    {
        if (!m_pPointer) {
            ThrowNullPointerException("Use NULL pointer ->");
        }
        return m_pPointer;
    }

    // Releases this pointer's reference; the last one deletes the object
    // and returns the cell. Afterwards this pointer is empty, so a release
    // called by hand is not repeated by the destructor. A cell that counts
    // another object is reported once: the pointer lets go of it.
    void dec_reference()
    {
        T* pObject = m_pPointer;
        if (!pObject) {
            return;
        }
        m_pPointer = nullptr;
        ref_count* pCell = m_pRefCount;
        pCell->lockInline();
        if (pCell->getPointerInline() != static_cast<void*>(pObject)) {
            pCell->unLockInline();
            throw KelRuntimeError("not valid pointer in dec_reference");
        }
        if (pCell->decReferenceInline() == 0) {
            // The cell goes back while its lock is held, so no copy can
            // count it up in between.
            try {
                delete pObject;
                RefCountManager::getInstance()->returnbackRefCount(pCell, typeName());
            } catch (...) {
                pCell->unLockInline();
                throw;
            }
        }
        pCell->unLockInline();
    }

    // The cell of this pointer (null when empty from the start); for
    // diagnostics and tests.
    ref_count* getRefCount() const { return m_pRefCount; }

    [[noreturn]] void ThrowNullPointerException(const char* p_szMessage) const
    {
        std::string strText = std::string("SafePointer Report:") + typeName() + " " + p_szMessage;
        std::printf("%s\n", strText.c_str());
        std::fflush(stdout);
        throw KelRuntimeError(strText);
    }
    [[noreturn]] void ThrowNullPointerException(const char* p_szMessage)
    {
        static_cast<const SafePointer*>(this)->ThrowNullPointerException(p_szMessage);
    }

private:
    static const char* typeName() { return typeid(T).name(); }

    // Counts the cell of this (source) pointer up for a new holder.
    void acquire() const
    {
        ref_count* pCell = m_pRefCount;
        if (!pCell) {
            ThrowNullPointerException("Already destructed 1");
        }
        if (pCell->lockInline() != 0) {
            ThrowNullPointerException("Already destructed 2");
        }
        if (pCell->getPointerInline() != static_cast<void*>(m_pPointer)) {
            pCell->unLockInline();
            throw KelRuntimeError("not valid pointer in inc_reference ");
        }
        if (pCell->incReferenceInline() == 0) {
            pCell->unLockInline();
            ThrowNullPointerException("Already destructed 3");
        }
        pCell->unLockInline();
    }

    T* m_pPointer;
    ref_count* m_pRefCount;
};
