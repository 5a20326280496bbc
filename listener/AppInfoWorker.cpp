// The client-app-info service's calls, made on a worker thread; the contract is in
// AppInfoWorker.h.

#include "AppInfoWorker.h"

#include <utility>

#include "GetAppInfoForTA.h"
#include "ListenerLog.h"
#include "MonotonicWait.h"

using morrowgate::AppInfoWorker;
using morrowgate::Guard;
using morrowgate::kNsPerMs;
using morrowgate::monotonicNs;

namespace {

// Abandoned workers whose calls have returned, until a stop() frees them. Never destroyed: a
// worker may hand itself over while the process exits.
pthread_mutex_t gReturnedLock = PTHREAD_MUTEX_INITIALIZER;
// Callers hold gReturnedLock for as long as they use the reference.
std::vector<std::unique_ptr<AppInfoWorker>>& returnedWorkers() {
    static auto* returned = new std::vector<std::unique_ptr<AppInfoWorker>>();
    return *returned;
}

}  // namespace

AppInfoWorker::AppInfoWorker(std::shared_ptr<GetAppInfoForTA> client)
    : mClient(std::move(client)), mThread() {
    pthread_mutex_init(&mLock, nullptr);
    morrowgate::initMonotonicCondition(&mChanged);
}

// No thread may still use the lock or the condition here: retire() joins the thread first, and an
// abandoned one touches nothing after handing itself over.
AppInfoWorker::~AppInfoWorker() {
    pthread_cond_destroy(&mChanged);
    pthread_mutex_destroy(&mLock);
}

// Returns null, with pthread_create's error number in *error, when there is no thread.
std::unique_ptr<AppInfoWorker> AppInfoWorker::start(std::shared_ptr<GetAppInfoForTA> client,
                                                    int* error) {
    std::unique_ptr<AppInfoWorker> worker(new AppInfoWorker(std::move(client)));
    *error = pthread_create(&worker->mThread, nullptr, threadEntry, worker.get());
    if (*error != 0) {
        worker.reset();
    }
    return worker;
}

void* AppInfoWorker::threadEntry(void* worker) {
    static_cast<AppInfoWorker*>(worker)->run();
    return nullptr;
}

// The service is called with mLock free, so that ask() can time out and interrupt() and retire()
// can get in while the call is out.
void AppInfoWorker::run() {
    pthread_mutex_lock(&mLock);
    for (;;) {
        while (!mCalling && !mQuit) {
            pthread_cond_wait(&mChanged, &mLock);
        }
        if (!mCalling) {
            break;
        }
        // Copied under the lock: once mCalling is cleared, the next ask() may overwrite both
        // before the log line below uses them.
        const int uid = mUid;
        const int64_t began = mCallBeganNs;
        pthread_mutex_unlock(&mLock);

        Answer answer;
        answer.reached =
                mClient->getInfo(uid, &answer.packageNames, &answer.certificate, &answer.ok);
        const int64_t returned = monotonicNs();

        pthread_mutex_lock(&mLock);
        mCalling = false;
        // When ask() has given up, the answer is dropped, so a later ask() cannot take it for its
        // own uid.
        const bool late = mGaveUp;
        if (!late) {
            mAnswer = std::move(answer);
        }
        // Read in the same locked section that clears mCalling. retire() therefore either finds
        // the call still out and sets mAbandoned in time for this read, or finds it over and joins
        // the thread.
        const bool abandoned = mAbandoned;
        pthread_cond_broadcast(&mChanged);
        pthread_mutex_unlock(&mLock);

        if (late) {
            UIDL_LOGE("%s: CalvorinService returned the call for uid(%d) after %lld ms.",
                      "get_uuid_from_uid", uid,
                      static_cast<long long>((returned - began) / kNsPerMs));
        }
        if (abandoned) {
            // Nothing of this worker may be touched once it is handed over.
            pthread_mutex_lock(&gReturnedLock);
            // retire() has released its pointer, so the list becomes the sole owner, and a stop()
            // may free the worker as soon as the lock is let go.
            returnedWorkers().emplace_back(this);
            pthread_mutex_unlock(&gReturnedLock);
            return;
        }
        pthread_mutex_lock(&mLock);
    }
    pthread_mutex_unlock(&mLock);
}

AppInfoWorker::Outcome AppInfoWorker::ask(int uid, int64_t deadlineNs, Answer* answer,
                                          Report* report) {
    Guard guard(mLock);
    *report = Report();
    const int64_t asked = monotonicNs();
    if (mStopBoundNs != 0 && asked >= mStopBoundNs) {
        return Outcome::Stopping;
    }
    if (mCalling) {
        report->heldUid = mUid;
        report->heldNs = asked - mCallBeganNs;
        report->firstRefusal = !mRefused;
        mRefused = true;
        return Outcome::Busy;
    }
    mUid = uid;
    mCallBeganNs = asked;
    mCalling = true;
    mGaveUp = false;
    mRefused = false;
    pthread_cond_broadcast(&mChanged);

    const int64_t deadline = asked + deadlineNs;
    // The stop's bound, when it comes first; a stop may begin during the wait.
    const auto stopBoundFirst = [&] { return mStopBoundNs != 0 && mStopBoundNs < deadline; };
    int64_t now = asked;
    for (;;) {
        const int64_t until = stopBoundFirst() ? mStopBoundNs : deadline;
        if (!mCalling || now >= until) {
            break;
        }
        morrowgate::waitUntilNs(&mChanged, &mLock, until);
        now = monotonicNs();
    }
    report->waitedNs = now - asked;
    if (!mCalling) {
        *answer = std::move(mAnswer);
        mAnswer = Answer();
        return Outcome::Answered;
    }
    mGaveUp = true;
    return stopBoundFirst() ? Outcome::Stopping : Outcome::TimedOut;
}

void AppInfoWorker::boundForStop(int64_t boundNs) {
    Guard guard(mLock);
    mStopBoundNs = boundNs;
    pthread_cond_broadcast(&mChanged);
}

void AppInfoWorker::resume() {
    Guard guard(mLock);
    mStopBoundNs = 0;
}

// Takes over the worker without waiting on the service: an idle thread is told to quit and joined,
// while one with a call out is detached and left to hand itself over.
void AppInfoWorker::retire(std::unique_ptr<AppInfoWorker> worker) {
    {
        Guard guard(worker->mLock);
        if (worker->mCalling) {
            // Its thread frees nothing and is never waited for: see AppInfoWorker.h.
            worker->mAbandoned = true;
            pthread_detach(worker->mThread);
            // The guard unlocks mLock after this. The worker is still alive then, since its thread
            // needs that lock before it can hand itself over.
            worker.release();
            return;
        }
        worker->mQuit = true;
        pthread_cond_broadcast(&worker->mChanged);
    }
    // The guard's block has ended by now; joining with mLock held would deadlock, as the thread
    // needs it to leave its wait.
    pthread_join(worker->mThread, nullptr);
}

// The swap keeps the lock short: the workers are destroyed on return, after it is released.
void AppInfoWorker::releaseReturned() {
    std::vector<std::unique_ptr<AppInfoWorker>> released;
    pthread_mutex_lock(&gReturnedLock);
    released.swap(returnedWorkers());
    pthread_mutex_unlock(&gReturnedLock);
}
