// The process's binder state: here only what a process needs to receive death notices and
// oneway calls, its thread pool. There is no driver to open; ProcessState::self() stands for it.
// The pool is always the one binder thread of BinderThread.h; the largest size a process asks
// for is recorded for its tests.
#include <binder/ProcessState.h>

#include <atomic>

#include "BinderThread.h"
#include "hostbinder/HostProcessState.h"

namespace android {

namespace {

constexpr char kDriverName[] = "/dev/binder";
constexpr size_t kDefaultMaxThreads = 15;

// What the process last asked for, readable by its tests (mMaxThreads is private).
std::atomic<size_t> gAskedMaxThreads{kDefaultMaxThreads};

}  // namespace

sp<ProcessState> ProcessState::self() {
    // Never destroyed: binder threads use it until the process ends.
    static sp<ProcessState>* const process = new sp<ProcessState>(new ProcessState(kDriverName));
    return *process;
}

ProcessState::ProcessState(const char* driver)
    : mDriverName(driver),
      mDriverFD(-1),
      mVMStart(nullptr),
      mExecutingThreadsCount(0),
      mMaxThreads(kDefaultMaxThreads),
      mStarvationStartTimeMs(0),
      mBinderContextCheckFunc(nullptr),
      mBinderContextUserData(nullptr),
      mThreadPoolStarted(false),
      mThreadPoolSeq(1),
      mCallRestriction(CallRestriction::NONE) {
    pthread_mutex_init(&mThreadCountLock, nullptr);
    pthread_cond_init(&mThreadCountDecrement, nullptr);
}

ProcessState::~ProcessState() {
    pthread_cond_destroy(&mThreadCountDecrement);
    pthread_mutex_destroy(&mThreadCountLock);
}

status_t ProcessState::setThreadPoolMaxThreadCount(size_t maxThreads) {
    AutoMutex guard(mLock);
    mMaxThreads = maxThreads;
    gAskedMaxThreads = maxThreads;
    return NO_ERROR;
}

void ProcessState::startThreadPool() {
    AutoMutex guard(mLock);
    mThreadPoolStarted = true;
    // Starts the thread once; tries again if it could not be created before.
    hostbinder::startBinderThreads();
}

}  // namespace android

namespace android::hostbinder {

size_t threadPoolMaxThreads() {
    return gAskedMaxThreads;
}

}  // namespace android::hostbinder
