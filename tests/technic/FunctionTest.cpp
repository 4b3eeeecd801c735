// function<int>: invocation of every kind of callable, sharing of one
// function object between copies, its single deletion, and copies on
// several threads.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "Function.h"
#include "KelException.h"
#include "RefCountManager.h"

namespace {

int returnsSeven() { return 7; }

// Bound through pointers to its members in the tests below. The step() result of 1 is what a call
// gives if it doesn't reach the override in FastWorker.
class Worker {
public:
    explicit Worker(int p_nResult) : m_nResult(p_nResult) {}
    virtual ~Worker() {}
    int run() { return m_nResult; }
    virtual int step() { return 1; }

private:
    int m_nResult;
};

class FastWorker : public Worker {
public:
    FastWorker() : Worker(0) {}
    int step() override { return 2; }
};

// Counts the live copies of itself, so that the one inside the function
// object shows when it dies.
struct LiveCallable {
    explicit LiveCallable(std::atomic<int>* p_pLive, std::atomic<int>* p_pCalls)
        : pLive(p_pLive), pCalls(p_pCalls)
    {
        ++*pLive;
    }
    // The copy has to count itself as well: the temporary handed to function<int> and the copy
    // kept inside exist side by side for a moment, and the temporary's destructor alone would
    // otherwise bring the count to 0.
    LiveCallable(const LiveCallable& p_other) : pLive(p_other.pLive), pCalls(p_other.pCalls) { ++*pLive; }
    ~LiveCallable() { --*pLive; }
    // Returns the new total, so consecutive results of 1, 2, 3 show that the calls reached one
    // shared counter.
    int operator()() const { return ++*pCalls; }

    std::atomic<int>* pLive;
    std::atomic<int>* pCalls;
};

}  // namespace

TEST(FunctionTest, InvocationReturnsTheCallablesResult)
{
    Worker objWorker(42);
    FastWorker objFast;
    Worker& objAsBase = objFast;
    int nCaptured = 5;
    struct Case {
        const char* szName;
        function<int> objFunction;
        int nExpected;
    };
    // The bound rows hold pointers to objWorker and objFast, which must outlive the calls in the
    // loop. The lambda row gives 5 * 3 = 15 from its captured value.
    const Case arrCases[] = {
        {"plain function", function<int>(returnsSeven), 7},
        {"function pointer", function<int>(&returnsSeven), 7},
        {"bound member", function<int>(bind_funcobj(&Worker::run, &objWorker)), 42},
        {"bound virtual member dispatches",
         function<int>(bind_funcobj0<int, Worker>(&Worker::step, &objAsBase)), 2},
        {"lambda", function<int>([nCaptured]() { return nCaptured * 3; }), 15},
    };
    for (const Case& c : arrCases) {
        EXPECT_EQ(c.objFunction(), c.nExpected) << c.szName;
    }
}

TEST(FunctionTest, PlainFunctionIsHeldAsAFunctionPointer)
{
    static_assert(std::is_same<decltype(&returnsSeven), int (*)()>::value, "test premise");
    EXPECT_STREQ(typeid(function_obj_base<int>).name(), "17function_obj_baseIiE");
    function_obj<int, int (*)()> objHeld(returnsSeven);
    function_obj_base<int>& objBase = objHeld;
    EXPECT_EQ(objBase(), 7);
}

TEST(FunctionTest, CopiesShareOneObjectDeletedOnceByTheLastRelease)
{
    RefCountManager* pPool = RefCountManager::getInstance();
    // The pool is shared by the process, so later counts are compared with this starting value and
    // not with zero.
    uint32_t nUsedBefore = pPool->getUsedCellCount();
    std::atomic<int> nLive{0};
    std::atomic<int> nCalls{0};

    // The temporary LiveCallable dies at the end of this statement, which leaves one live copy for
    // the next check.
    function<int>* pFirst = new function<int>(LiveCallable(&nLive, &nCalls));
    EXPECT_EQ(nLive.load(), 1);
    EXPECT_EQ(pPool->getUsedCellCount(), nUsedBefore + 1);
    function<int>* pSecond = new function<int>(*pFirst);
    function<int> objThird = *pSecond;
    EXPECT_EQ(nLive.load(), 1);

    // All copies call the one object: the calls count on.
    EXPECT_EQ((*pFirst)(), 1);
    EXPECT_EQ((*pSecond)(), 2);
    EXPECT_EQ(objThird(), 3);

    // Two of the three holders go, in a different order from the last call made, and objThird must
    // still keep the callable alive.
    delete pFirst;
    delete pSecond;
    EXPECT_EQ(nLive.load(), 1);
    EXPECT_EQ(objThird(), 4);
    EXPECT_EQ(pPool->getUsedCellCount(), nUsedBefore + 1);

    // Drops the last hold on the LiveCallable. One cell is given back and one is taken for the new
    // object, so the used count stays at nUsedBefore + 1.
    objThird = function<int>(returnsSeven);
    EXPECT_EQ(nLive.load(), 0);
    EXPECT_EQ(objThird(), 7);
    EXPECT_EQ(pPool->getUsedCellCount(), nUsedBefore + 1);
}

TEST(FunctionTest, WrapsAFunctionObjectMadeByTheCaller)
{
    Worker objWorker(11);
    function_obj_base<int>* pObject =
        new function_obj<int, bind_funcobj0<int, Worker>>(bind_funcobj(&Worker::run, &objWorker));
    function<int> objLocal(pObject);
    function<int> objHeld(objLocal);
    EXPECT_EQ(objHeld(), 11);

    // The failure is both printed and thrown, so the capture must begin before the null is
    // wrapped. The printed text differs from what() by its final line feed.
    testing::internal::CaptureStdout();
    try {
        function<int> objNull(static_cast<function_obj_base<int>*>(nullptr));
        ADD_FAILURE() << "wrapping a null function object did not throw";
    } catch (const KelRuntimeError& e) {
        EXPECT_STREQ(e.what(), "SafePointer Report:17function_obj_baseIiE Construct from NULL "
                               "original pointer");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SafePointer Report:17function_obj_baseIiE Construct from NULL original pointer\n");
}

TEST(FunctionTest, CopiesMadeAndDroppedOnSeveralThreads)
{
    std::atomic<int> nLive{0};
    std::atomic<int> nCalls{0};
    {
        function<int> objShared{LiveCallable(&nLive, &nCalls)};
        std::vector<std::thread> vecThreads;
        for (int t = 0; t < 4; ++t) {
            // Captured by value, so each thread works from a copy of its own, while all copies
            // still share one object and its count.
            vecThreads.emplace_back([objShared]() {
                for (int i = 0; i < 2000; ++i) {
                    function<int> objCopy(objShared);
                    objCopy();
                }
            });
        }
        for (std::thread& objThread : vecThreads) {
            objThread.join();
        }
        // The joined threads have dropped their copies, which leaves objShared as the one holder.
        EXPECT_EQ(nLive.load(), 1);
    }
    // 4 threads with 2000 calls each make 8000. Both counters are declared outside the block
    // because the callable's destructor still writes to nLive when objShared goes.
    EXPECT_EQ(nCalls.load(), 8000);
    EXPECT_EQ(nLive.load(), 0);
}
