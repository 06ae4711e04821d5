/*
 * Queues messages per looper and hands them to handlers one at a time from the Qt event loop.
 * Posting appends an entry and schedules one queued call on the looper's pump object; that call
 * takes the front entry, dispatches it and schedules the next. Handlers are named by token in a
 * shared registry, so an entry or a messenger that outlives its target finds nothing instead of a
 * stale pointer. Locking a looper holds its dispatching back, and quitting during a dispatch puts
 * the deletion off until that dispatch returns.
 */
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <algorithm>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "platform/src/private.h"

namespace kw {

namespace {

std::unordered_map<uint64, Handler*>& handler_registry() {
    static std::unordered_map<uint64, Handler*> registry;
    return registry;
}

std::vector<Looper*>& looper_list() {
    static std::vector<Looper*> loopers;
    return loopers;
}

uint64 next_token() {
    // The first token is 1, which leaves 0 free to mean no handler. The counter has no lock of its
    // own: the Handler constructor calls this with the registry mutex held.
    static uint64 counter = 0;
    return ++counter;
}

} // namespace

// Messengers look handlers up from other threads too (a worker posting to its window).
static std::mutex& registry_mutex() {
    static std::mutex m;
    return m;
}

Handler* handler_for_token(uint64 token) {
    if (token == 0) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(registry_mutex());
    auto it = handler_registry().find(token);
    return it == handler_registry().end() ? nullptr : it->second;
}

// ---- Handler ----

Handler::Handler(const char* name) : name_(detail::str(name)) {
    std::lock_guard<std::mutex> lock(registry_mutex());
    token_ = next_token();
    handler_registry()[token_] = this;
}

Handler::~Handler() {
    {
        // The token goes first, so a lookup by token no longer finds the handler while it is being
        // taken off its looper.
        std::lock_guard<std::mutex> lock(registry_mutex());
        handler_registry().erase(token_);
    }
    if (looper_ != nullptr && looper_ != this) {
        looper_->RemoveHandler(this);
    }
}

void Handler::MessageReceived(Message* message) {
    if (next_ != nullptr && next_ != this) {
        next_->MessageReceived(message);
    }
}

kw::Looper* Handler::Looper() const {
    return looper_;
}

const char* Handler::Name() const {
    return name_.c_str();
}

void Handler::SetName(const char* name) {
    name_ = detail::str(name);
}

void Handler::SetNextHandler(Handler* handler) {
    next_ = handler;
}

Handler* Handler::NextHandler() const {
    return next_;
}

bool Handler::LockLooper() {
    kw::Looper* l = Looper();
    return l != nullptr && l->Lock();
}

void Handler::UnlockLooper() {
    if (kw::Looper* l = Looper()) {
        l->Unlock();
    }
}

void Handler::SetLooperInternal(kw::Looper* looper) {
    looper_ = looper;
}

// ---- Looper ----

struct Looper::Private {
    // Holds a copy of the message, and a token rather than a pointer, since the handler may be
    // deleted or moved between posting and dispatch.
    struct Entry {
        Message message;
        uint64 handler = 0; // 0: the looper itself
    };

    kw::Looper* owner = nullptr;
    std::deque<Entry> queue;
    int32 capacity = 200;
    // Nested Lock calls plus the dispatches under way; while it is above zero no new dispatch
    // starts.
    int lockCount = 0;
    // Counts dispatches only, so that Quit can tell whether one is still on the stack.
    int dispatchDepth = 0;
    bool running = false;
    bool quitting = false;
    // True while a call of dispatchOne is pending, which keeps it to one event however many
    // messages are posted.
    bool scheduled = false;
    Message* current = nullptr;
    std::vector<Handler*> handlers;
    Handler* preferred = nullptr;
    // The context of the queued calls: once it is destroyed along with Private, Qt drops the calls
    // still pending, and with them the captured pointer. Its thread is also the one PostMessage
    // compares with.
    std::unique_ptr<QObject> pump = std::make_unique<QObject>();

    bool canDispatch() const { return running && !quitting && lockCount == 0 && !queue.empty(); }

    void schedule() {
        if (scheduled || !canDispatch()) {
            return;
        }
        scheduled = true;
        QMetaObject::invokeMethod(
            pump.get(), [this] { dispatchOne(); }, Qt::QueuedConnection);
    }

    // One message per event, so that the windows take turns.
    void dispatchOne() {
        scheduled = false;
        // A lock may have been taken since the call was scheduled. The entry then stays queued,
        // and the last Unlock schedules again.
        if (!canDispatch()) {
            return;
        }
        // Moved out before the dispatch, because the handler may post more messages or clear the
        // queue through Quit.
        Entry entry = std::move(queue.front());
        queue.pop_front();
        Handler* handler = entry.handler == 0 ? owner : handler_for_token(entry.handler);
        if (handler != nullptr && handler != owner && handler->Looper() != owner) {
            handler = nullptr; // moved to another looper meanwhile
        }
        if (handler != nullptr) {
            // A handler that unlocks the looper and runs an event loop can cause a nested
            // dispatch, so the outer message is put back afterwards.
            Message* previous = current;
            ++lockCount;
            ++dispatchDepth;
            current = &entry.message;
            owner->DispatchMessage(&entry.message, handler);
            current = previous;
            --dispatchDepth;
            --lockCount;
            // Quit left the deletion to the outermost dispatch. Deleting the owner destroys this
            // Private too, so no member may be touched after it.
            if (quitting && dispatchDepth == 0) {
                delete owner;
                return;
            }
        }
        schedule();
    }
};

Looper::Looper(const char* name, int32 /*priority*/, int32 capacity)
    : Handler(name), p_(std::make_unique<Private>()) {
    p_->owner = this;
    p_->capacity = capacity > 0 ? capacity : 200;
    SetLooperInternal(this);
    looper_list().push_back(this);
}

Looper::~Looper() {
    auto& list = looper_list();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Handlers are not owned: they are only detached and may outlive the looper.
    for (Handler* h : p_->handlers) {
        h->SetLooperInternal(nullptr);
    }
    // The Handler destructor runs next, when p_ is already gone, and must not find a looper to
    // call.
    SetLooperInternal(nullptr);
}

status_t Looper::PostMessage(uint32 what) {
    Message m(what);
    return PostMessage(&m, nullptr);
}

status_t Looper::PostMessage(const Message& message, Handler* handler) {
    return PostMessage(&message, handler);
}

status_t Looper::PostMessage(const Message* message, Handler* handler) {
    if (message == nullptr) {
        return B_BAD_VALUE;
    }
    if (QThread::currentThread() != p_->pump->thread()) {
        // From another thread: hand the message to the GUI thread, which queues it.
        const uint64 token = handler != nullptr ? handler->Token() : 0;
        QMetaObject::invokeMethod(
            p_->pump.get(),
            [this, copy = *message, token] {
                Handler* h = token != 0 ? handler_for_token(token) : nullptr;
                // Token 0 is the looper itself. Another token that finds nothing drops the
                // message, so it does not end up at the looper by mistake.
                if (token == 0 || h != nullptr) {
                    PostMessage(&copy, h);
                }
            },
            Qt::QueuedConnection);
        return B_OK;
    }
    if (p_->quitting) {
        return B_BAD_HANDLER;
    }
    if (handler != nullptr && handler != this && handler->Looper() != this) {
        return B_BAD_HANDLER;
    }
    // With the default capacity of 200 the limit is 200 * 50 = 10000 queued messages.
    if (static_cast<int32>(p_->queue.size()) >= p_->capacity * 50) {
        return B_NO_MEMORY; // a runaway sender; the queue stays usable
    }
    p_->queue.push_back(
        Private::Entry{*message, handler == nullptr || handler == this ? 0 : handler->Token()});
    p_->schedule();
    return B_OK;
}

void Looper::DispatchMessage(Message* message, Handler* handler) {
    if (message == nullptr || handler == nullptr) {
        return;
    }
    // Only a quit request aimed at the looper itself is handled here; sent to another handler it
    // is an ordinary message.
    if (message->what == B_QUIT_REQUESTED && handler == this) {
        if (QuitRequested()) {
            Quit();
        }
        return;
    }
    handler->MessageReceived(message);
}

bool Looper::QuitRequested() {
    return true;
}

void Looper::Quit() {
    if (p_->quitting) {
        return;
    }
    p_->quitting = true;
    p_->queue.clear();
    if (p_->dispatchDepth == 0) {
        // The looper must therefore be made with new, and callers must not use it after Quit.
        delete this;
    }
    // Otherwise the dispatch that is running deletes the looper when it returns.
}

// Neither blocks nor starts a thread: messages, also those posted earlier, are dispatched from the
// Qt event loop. The result is the low 31 bits of the token, so it is not negative.
int32 Looper::Run() {
    StartDispatching();
    return static_cast<int32>(Token() & 0x7fffffff);
}

void Looper::StartDispatching() {
    p_->running = true;
    p_->schedule();
}

// Counts and never waits, which is why LockWithTimeout has no use for its timeout. It fails once
// the looper is quitting.
bool Looper::Lock() {
    if (p_->quitting) {
        return false;
    }
    ++p_->lockCount;
    return true;
}

status_t Looper::LockWithTimeout(bigtime_t /*timeout*/) {
    return Lock() ? B_OK : B_BAD_VALUE;
}

void Looper::Unlock() {
    if (p_->lockCount > 0) {
        --p_->lockCount;
    }
    // Messages posted during the lock were queued without a scheduled call, so the last unlock has
    // to start them.
    if (p_->lockCount == 0) {
        p_->schedule();
    }
}

bool Looper::IsLocked() const {
    return p_->lockCount > 0;
}

int32 Looper::CountLocks() const {
    return p_->lockCount;
}

void Looper::AddHandler(Handler* handler) {
    if (handler == nullptr || handler == this) {
        return;
    }
    // A handler belongs to one looper at a time. Entries for it still in the old looper's queue
    // are dropped there at dispatch.
    if (kw::Looper* old = handler->Looper(); old != nullptr && old != this) {
        old->RemoveHandler(handler);
    }
    if (std::find(p_->handlers.begin(), p_->handlers.end(), handler) == p_->handlers.end()) {
        p_->handlers.push_back(handler);
    }
    handler->SetLooperInternal(this);
}

bool Looper::RemoveHandler(Handler* handler) {
    auto it = std::find(p_->handlers.begin(), p_->handlers.end(), handler);
    if (it == p_->handlers.end()) {
        return false;
    }
    p_->handlers.erase(it);
    if (p_->preferred == handler) {
        p_->preferred = nullptr;
    }
    handler->SetLooperInternal(nullptr);
    return true;
}

Handler* Looper::PreferredHandler() const {
    return p_->preferred;
}

void Looper::SetPreferredHandler(Handler* handler) {
    p_->preferred = handler;
}

Message* Looper::CurrentMessage() const {
    return p_->current;
}

int32 Looper::CountQueuedMessages() const {
    return static_cast<int32>(p_->queue.size());
}

bool Looper::IsQuitting() const {
    return p_->quitting;
}

// ---- Messenger ----

Messenger::Messenger() = default;

Messenger::Messenger(const Handler* handler, const Looper* looper, status_t* result) {
    status_t s = B_OK;
    // The handler takes precedence: when one is given, the looper argument is not looked at and
    // the handler's own looper is used.
    if (handler != nullptr) {
        handlerToken_ = handler->Token();
        const kw::Looper* l = handler->Looper();
        if (l == nullptr) {
            s = B_BAD_HANDLER;
        } else {
            looperToken_ = l->Token();
        }
    } else if (looper != nullptr) {
        looperToken_ = looper->Token();
    } else {
        s = B_BAD_VALUE;
    }
    if (result != nullptr) {
        *result = s;
    }
}

Handler* Messenger::Target(kw::Looper** looper) const {
    // Both tokens are resolved anew on each call. A dead token gives null, which dynamic_cast
    // passes on.
    kw::Looper* l = dynamic_cast<kw::Looper*>(handler_for_token(looperToken_));
    Handler* h = handlerToken_ != 0 ? handler_for_token(handlerToken_) : l;
    // Fails also for a looper that is quitting and for a handler that has since moved to another
    // looper.
    if (l == nullptr || h == nullptr || l->IsQuitting() || (h != l && h->Looper() != l)) {
        if (looper != nullptr) {
            *looper = nullptr;
        }
        return nullptr;
    }
    if (looper != nullptr) {
        *looper = l;
    }
    return h;
}

bool Messenger::IsValid() const {
    kw::Looper* l = nullptr;
    return Target(&l) != nullptr;
}

status_t Messenger::SendMessage(uint32 what) const {
    Message m(what);
    return SendMessage(&m);
}

status_t Messenger::SendMessage(const Message& message) const {
    return SendMessage(&message);
}

status_t Messenger::SendMessage(const Message* message) const {
    kw::Looper* l = nullptr;
    Handler* h = Target(&l);
    if (h == nullptr) {
        return B_BAD_HANDLER;
    }
    return l->PostMessage(message, h == l ? nullptr : h);
}

bool Messenger::LockTarget() const {
    kw::Looper* l = nullptr;
    return Target(&l) != nullptr && l->Lock();
}

namespace detail {

bool has_dispatchable_messages() {
    for (Looper* l : looper_list()) {
        // A looper that is locked, quitting or not yet running does not count, even with messages
        // in its queue.
        if (l->PrivateData()->canDispatch()) {
            return true;
        }
    }
    return false;
}

} // namespace detail

} // namespace kw
