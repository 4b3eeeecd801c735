// SafePointer: sharing, release, the report texts of every misuse, the cell
// lock after each failure, and copies and releases from several threads.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "KelException.h"
#include "RefCountManager.h"
#include "SafePointer.h"

// Outside any namespace, so that its run-time type name is "6Widget".
struct Widget {
    explicit Widget(int p_nValue = 0) : nValue(p_nValue) { ++s_nAlive; }
    // Virtual, so that a release through SafePointer<Widget> also runs the destructor of Gadget.
    virtual ~Widget() { --s_nAlive; }
    int nValue;
    // Atomic because the thread test creates and deletes widgets on several threads at once.
    static std::atomic<int> s_nAlive;
};
std::atomic<int> Widget::s_nAlive{0};

struct Gadget : Widget {
    // The counter must outlive the object. It is incremented rather than set, so a second delete
    // would show as 2.
    explicit Gadget(int* p_pDeleted) : m_pDeleted(p_pDeleted) {}
    ~Gadget() override { ++*m_pDeleted; }
    int* m_pDeleted;
};

namespace {

// True when p_fnWork ends within the time; a work that blocks (a cell left
// locked) is left behind on its own thread and reported as false.
bool endsWithin(std::function<void()> p_fnWork, int p_nMilliseconds = 2000)
{
    // Shared ownership, because after a timeout the detached thread may still finish and use the
    // promise when this function has already returned.
    auto pDone = std::make_shared<std::promise<void>>();
    std::future<void> objDone = pDone->get_future();
    std::thread([pDone, p_fnWork]() {
        p_fnWork();
        pDone->set_value();
    }).detach();
    return objDone.wait_for(std::chrono::milliseconds(p_nMilliseconds)) == std::future_status::ready;
}

// The cell can be locked and unlocked again: nobody left it locked.
bool cellIsFree(ref_count* p_pCell)
{
    return endsWithin([p_pCell]() {
        p_pCell->lock();
        p_pCell->unLock();
    });
}

struct Failure {
    std::string strWhat;
    std::string strOutput;
};

// Runs the action and returns the exception text together with what was printed meanwhile.
// Exceptions other than KelRuntimeError pass through to the caller.
Failure failureOf(const std::function<void()>& p_fnAction)
{
    Failure stFailure;
    testing::internal::CaptureStdout();
    try {
        p_fnAction();
        // A marker that matches no expected text, so a missing exception fails the comparison.
        stFailure.strWhat = "(nothing thrown)";
    } catch (const KelRuntimeError& e) {
        stFailure.strWhat = e.what();
    }
    // Fetched after the try block so that the capture ends on both paths; the test library allows
    // one stdout capture at a time.
    stFailure.strOutput = testing::internal::GetCapturedStdout();
    return stFailure;
}

// Demands that a test leaves as many used cells and live widgets as it found. TearDown runs after
// the locals of the test body are gone, so their releases are included, and comparing with the
// counts from SetUp makes the tests independent of what ran earlier.
class SafePointerTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_nUsedBefore = RefCountManager::getInstance()->getUsedCellCount();
        m_nAliveBefore = Widget::s_nAlive.load();
    }
    void TearDown() override
    {
        EXPECT_EQ(RefCountManager::getInstance()->getUsedCellCount(), m_nUsedBefore);
        EXPECT_EQ(Widget::s_nAlive.load(), m_nAliveBefore);
    }

    uint32_t m_nUsedBefore = 0;
    int m_nAliveBefore = 0;
};

}  // namespace

TEST_F(SafePointerTest, CopiesShareTheObjectAndTheLastReleaseDeletesItOnce)
{
    int nDeleted = 0;
    SafePointer<Widget> ptrFirst(new Gadget(&nDeleted));
    ref_count* pCell = ptrFirst.getRefCount();
    {
        SafePointer<Widget> ptrCopy(ptrFirst);
        SafePointer<Widget> ptrAssigned;
        ptrAssigned = ptrCopy;
        // One share each for ptrFirst, ptrCopy and ptrAssigned.
        EXPECT_EQ(pCell->getReference(), 3);
        EXPECT_EQ(ptrCopy.getRefCount(), pCell);
        EXPECT_EQ(ptrAssigned.operator->(), ptrFirst.operator->());
        ptrAssigned->nValue = 7;
        EXPECT_EQ(ptrFirst->nValue, 7);
    }
    EXPECT_EQ(pCell->getReference(), 1);
    EXPECT_EQ(nDeleted, 0);
    ptrFirst.dec_reference();
    EXPECT_EQ(nDeleted, 1);
    // The cell can still be read after the last release, because it belongs to the pool and not to
    // the object it counted.
    EXPECT_EQ(pCell->getReference(), 0);
    EXPECT_EQ(pCell->getPointer(), nullptr);
}

TEST_F(SafePointerTest, AssignmentReleasesTheObjectHeldBefore)
{
    int nDeletedOld = 0;
    int nDeletedNew = 0;
    SafePointer<Widget> ptrHolder(new Gadget(&nDeletedOld));
    SafePointer<Widget> ptrOther(new Gadget(&nDeletedNew));
    // The old object goes from 1 to 0 and is deleted, while the new one goes from 1 to 2.
    ptrHolder = ptrOther;
    EXPECT_EQ(nDeletedOld, 1);
    EXPECT_EQ(nDeletedNew, 0);
    EXPECT_EQ(ptrOther.getRefCount()->getReference(), 2);
}

struct Node : Widget {
    explicit Node(int p_nValue) : Widget(p_nValue) {}
    SafePointer<Node> ptrNext;
};

TEST_F(SafePointerTest, AssignmentFromInsideTheObjectReleased)
{
    SafePointer<Node> ptrHead(new Node(1));
    // The temporary gives up its share at the end of this statement, which leaves ptrNext as the
    // one holder of node 2.
    ptrHead->ptrNext = SafePointer<Node>(new Node(2));
    // The head is the only holder of node 1, whose member is the source.
    ptrHead = ptrHead->ptrNext;
    // Releasing node 1 destroys the source of the assignment with it. This works only if the
    // assignment takes its share of node 2 before it lets go of node 1.
    EXPECT_EQ(ptrHead->nValue, 2);
    EXPECT_EQ(ptrHead.getRefCount()->getReference(), 1);
    EXPECT_EQ(Widget::s_nAlive.load(), m_nAliveBefore + 1);
}

TEST_F(SafePointerTest, FailedAssignmentKeepsTheObjectHeldBefore)
{
    SafePointer<Widget> ptrHolder(new Widget(5));
    SafePointer<Widget> ptrEmpty;
    // The failure itself is not examined here; failureOf just absorbs the exception and the
    // printed report.
    failureOf([&] { ptrHolder = ptrEmpty; });
    EXPECT_EQ(ptrHolder->nValue, 5);
    EXPECT_EQ(ptrHolder.getRefCount()->getReference(), 1);
}

TEST_F(SafePointerTest, ReleaseByHandIsNotRepeatedByTheDestructor)
{
    int nDeleted = 0;
    SafePointer<Widget> ptrKeeper(new Gadget(&nDeleted));
    {
        SafePointer<Widget> ptrCopy(ptrKeeper);
        ptrCopy.dec_reference();
        // The first call lowered the count from 2 to 1. If this one or the destructor of ptrCopy
        // counted again, the object would be deleted under ptrKeeper.
        ptrCopy.dec_reference();
        EXPECT_EQ(ptrKeeper.getRefCount()->getReference(), 1);
    }
    EXPECT_EQ(ptrKeeper.getRefCount()->getReference(), 1);
    EXPECT_EQ(nDeleted, 0);
}

TEST_F(SafePointerTest, EmptyPointerReleasesNothing)
{
    SafePointer<Widget> ptrEmpty;
    EXPECT_EQ(ptrEmpty.getRefCount(), nullptr);
    ptrEmpty.dec_reference();
}

TEST_F(SafePointerTest, SelfAssignmentTakesNoLock)
{
    SafePointer<Widget> ptrSelf(new Widget);
    ref_count* pCell = ptrSelf.getRefCount();
    // With the cell held here, a self-assignment that locked would block.
    pCell->lock();
    // Done on another thread, since blocking on the held cell here would hang the whole test run.
    bool bEnded = endsWithin([&ptrSelf]() {
        // Going through a reference is still a self-assignment, but avoids the compiler's warning
        // about one.
        SafePointer<Widget>& ptrAlias = ptrSelf;
        ptrSelf = ptrAlias;
    });
    pCell->unLock();
    EXPECT_TRUE(bEnded);
    EXPECT_EQ(pCell->getReference(), 1);
}

TEST_F(SafePointerTest, MisuseOfEmptyPointersIsReportedAndThrown)
{
    struct Case {
        const char* szName;
        std::function<void()> fnAction;
        const char* szText;
    };
    const Case arrCases[] = {
        {"wrap null", [] { SafePointer<Widget> ptr(nullptr); },
         "SafePointer Report:6Widget Construct from NULL original pointer"},
        {"copy empty",
         [] {
             SafePointer<Widget> ptrEmpty;
             SafePointer<Widget> ptrCopy(ptrEmpty);
         },
         "SafePointer Report:6Widget Construct from NULL <T>pointer"},
        {"assign empty",
         [] {
             SafePointer<Widget> ptrEmpty;
             SafePointer<Widget> ptrTarget(new Widget);
             // The widget in ptrTarget is released when the exception unwinds this scope, so the
             // live count in TearDown still matches.
             ptrTarget = ptrEmpty;
         },
         "SafePointer Report:6Widget Assigned NULL <T>pointer"},
        {"arrow on empty",
         [] {
             SafePointer<Widget> ptrEmpty;
             ptrEmpty->nValue = 1;
         },
         "SafePointer Report:6Widget Use NULL pointer ->"},
        {"arrow after last release",
         [] {
             SafePointer<Widget> ptr(new Widget);
             ptr.dec_reference();
             // After its release the pointer acts like one that was never filled and gives the
             // same report.
             ptr->nValue = 1;
         },
         "SafePointer Report:6Widget Use NULL pointer ->"},
    };
    for (const Case& c : arrCases) {
        Failure stFailure = failureOf(c.fnAction);
        EXPECT_EQ(stFailure.strWhat, c.szText) << c.szName;
        // The same text goes to stdout with a line feed and into the exception without one.
        EXPECT_EQ(stFailure.strOutput, std::string(c.szText) + "\n") << c.szName;
    }
}

TEST_F(SafePointerTest, CopyFromAReleasedCellReportsAlreadyDestructed3)
{
    SafePointer<Widget> ptrSource(new Widget);
    ref_count* pCell = ptrSource.getRefCount();
    // The last other holder released the cell meanwhile: its count is 0.
    pCell->lock();
    // Lowers the count from 1 to 0 behind the back of ptrSource, which still points at the cell
    // and at its living widget.
    pCell->dec_reference();
    pCell->unLock();

    Failure stFailure = failureOf([&ptrSource] { SafePointer<Widget> ptrCopy(ptrSource); });
    EXPECT_EQ(stFailure.strWhat, "SafePointer Report:6Widget Already destructed 3");
    EXPECT_EQ(stFailure.strOutput, "SafePointer Report:6Widget Already destructed 3\n");
    EXPECT_TRUE(cellIsFree(pCell));

    // Hand the cell back and take it again for the same object, so that the
    // source's own release ends normally.
    RefCountManager* pPool = RefCountManager::getInstance();
    pPool->returnbackRefCount(pCell, "6Widget");
    // The cell must be the same one, because ptrSource still refers to it. It now counts 1 for the
    // widget again, so the destructor of ptrSource brings it to 0 and deletes the widget once.
    ASSERT_EQ(pPool->retrieveRefCount(ptrSource.operator->(), "6Widget"), pCell);
}

TEST_F(SafePointerTest, CellCountingAnotherObjectIsRefusedOnCopyAndRelease)
{
    // Kept as a raw pointer because ptrStale will not delete the widget once its cell counts
    // something else; the test deletes it at the end.
    Widget* pStray = new Widget;
    SafePointer<Widget> ptrStale(pStray);
    ref_count* pCell = ptrStale.getRefCount();
    // A faulty holder gave the cell back; it now counts another object.
    RefCountManager* pPool = RefCountManager::getInstance();
    Widget objOther;
    pPool->returnbackRefCount(pCell, "6Widget");
    // From here on ptrStale and its cell disagree about the object: one holds pStray, the other
    // &objOther.
    ASSERT_EQ(pPool->retrieveRefCount(&objOther, "6Widget"), pCell);

    Failure stCopy = failureOf([&ptrStale] { SafePointer<Widget> ptrCopy(ptrStale); });
    EXPECT_EQ(stCopy.strWhat, "not valid pointer in inc_reference ");
    // Unlike the SafePointer reports, this error is thrown without printing anything.
    EXPECT_EQ(stCopy.strOutput, "");
    EXPECT_TRUE(cellIsFree(pCell));

    Failure stAssign = failureOf([&ptrStale] {
        SafePointer<Widget> ptrTarget(new Widget);
        ptrTarget = ptrStale;
    });
    EXPECT_EQ(stAssign.strWhat, "not valid pointer in inc_reference ");
    EXPECT_TRUE(cellIsFree(pCell));

    Failure stRelease = failureOf([&ptrStale] { ptrStale.dec_reference(); });
    EXPECT_EQ(stRelease.strWhat, "not valid pointer in dec_reference");
    EXPECT_TRUE(cellIsFree(pCell));
    // The refused release must not take a share from the object that the cell now counts.
    EXPECT_EQ(pCell->getReference(), 1);
    EXPECT_EQ(pCell->getPointer(), &objOther);

    // The stale pointer let go of the object; it is reported once, not again
    // by its destructor.
    EXPECT_EQ(ptrStale.getRefCount(), pCell);
    // The outcome is not checked. The widget is deleted further down, so this access cannot reach
    // freed memory.
    failureOf([&ptrStale] { ptrStale->nValue = 0; });
    // objOther lives on the stack and has no SafePointer, so its cell has to be handed back by
    // hand or TearDown would count it as used.
    pPool->returnbackRefCount(pCell, "6Widget");
    delete pStray;
}

TEST_F(SafePointerTest, CellReturnedTwiceIsADoubleFree)
{
    RefCountManager* pPool = RefCountManager::getInstance();
    // The pool just stores the address, so a plain int serves as the counted object.
    int nObject = 0;
    ref_count* pCell = pPool->retrieveRefCount(&nObject, "i");
    pPool->returnbackRefCount(pCell, "i");
    Failure stFailure = failureOf([pPool, pCell] { pPool->returnbackRefCount(pCell, "i"); });
    // The message shows a null address because the first return already cleared the pointer in the
    // cell.
    EXPECT_EQ(stFailure.strWhat, "double free poniter(0x00000000)");
    // The pool lock is not left held either.
    EXPECT_TRUE(endsWithin([pPool]() { pPool->getUsedCellCount(); }));
}

TEST_F(SafePointerTest, CopiesAndReleasesFromSeveralThreads)
{
    // A plain int is enough: the one delete increments it, and it is read after the joins.
    int nDeleted = 0;
    std::vector<std::thread> vecThreads;
    {
        SafePointer<Widget> ptrShared(new Gadget(&nDeleted));
        for (int t = 0; t < 4; ++t) {
            // Captured by value, so each thread holds its own share and ptrShared may go out of
            // scope while the threads still run.
            vecThreads.emplace_back([ptrShared]() {
                for (int i = 0; i < 5000; ++i) {
                    SafePointer<Widget> ptrCopy(ptrShared);
                    SafePointer<Widget> ptrAssigned;
                    ptrAssigned = ptrCopy;
                    // Objects of their own come and go through the pool meanwhile.
                    SafePointer<Widget> ptrOwn(new Widget(i));
                    ASSERT_EQ(ptrOwn->nValue, i);
                }
            });
        }
    }
    for (std::thread& objThread : vecThreads) {
        objThread.join();
    }
    // The threads' copies were the last holders.
    EXPECT_EQ(nDeleted, 1);
}
