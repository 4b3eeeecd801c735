#pragma once
// Function objects for threads: a function<R> wraps any callable taking no
// arguments, and all copies share one heap object through a SafePointer.

#include <type_traits>

#include "SafePointer.h"

template <typename R> class function_obj_base {
public:
    virtual ~function_obj_base() {}
    virtual R operator()() = 0;
};

template <typename R, typename F> class function_obj : public function_obj_base<R> {
public:
    explicit function_obj(const F& p_objCallable) : m_objCallable(p_objCallable) {}
    R operator()() override { return m_objCallable(); }

private:
    F m_objCallable;
};

// Binds a member function without arguments to an object it does not own.
template <typename R, typename T> class bind_funcobj0 {
public:
    typedef R (T::*Method)();

    bind_funcobj0(Method p_pMethod, T* p_pObject) : m_pMethod(p_pMethod), m_pObject(p_pObject) {}
    R operator()() const { return (m_pObject->*m_pMethod)(); }

private:
    Method m_pMethod;
    T* m_pObject;
};

template <typename R, typename T> bind_funcobj0<R, T> bind_funcobj(R (T::*p_pMethod)(), T* p_pObject)
{
    return bind_funcobj0<R, T>(p_pMethod, p_pObject);
}

template <typename R> class function {
public:
    // Makes the function object: F is taken by value so that a plain
    // function becomes a function pointer (function_obj<int, int (*)()>).
    template <typename F,
              typename = typename std::enable_if<!std::is_same<F, function>::value &&
                                                 !std::is_convertible<F, function_obj_base<R>*>::value>::type>
    function(F p_objCallable) : m_ptrObject(new function_obj<R, F>(p_objCallable))
    {
    }
    // Takes over a function object made on the heap by the caller.
    explicit function(function_obj_base<R>* p_pObject) : m_ptrObject(p_pObject) {}
    virtual ~function() {}

    function(const function&) = default;
    function& operator=(const function&) = default;

    R operator()() const { return (*m_ptrObject.operator->())(); }

private:
    SafePointer<function_obj_base<R>> m_ptrObject;
};
