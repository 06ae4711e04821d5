#pragma once

// Handlers, loopers and messengers.
//
// Every looper (the application, each window, private loopers) keeps its own queue of messages.
// All of them run on the one GUI thread: a looper drains its queue from the GUI event loop, one
// message at a time. While a looper dispatches a message it is locked by itself; while anybody
// holds its lock (Lock ... Unlock) it dispatches nothing, and its queue waits until the lock is
// released. A modal alert or file dialog opened by one window's handler therefore keeps that
// window's queue waiting while the other windows go on working.

#include <memory>
#include <string>

#include "platform/message.h"

namespace kw {

class Looper;

class Handler {
public:
    explicit Handler(const char* name = nullptr);
    virtual ~Handler();
    Handler(const Handler&) = delete;
    Handler& operator=(const Handler&) = delete;

    // Handles a message. The default passes it on to the next handler, if there is one.
    virtual void MessageReceived(Message* message);

    // The looper this handler belongs to (a looper belongs to itself), or null.
    virtual kw::Looper* Looper() const;

    const char* Name() const;
    void SetName(const char* name);

    void SetNextHandler(Handler* handler);
    Handler* NextHandler() const;

    // Shorthands for locking this handler's looper.
    bool LockLooper();
    void UnlockLooper();

    // A process-wide number that identifies this handler while it lives.
    uint64 Token() const { return token_; }

protected:
    void SetLooperInternal(kw::Looper* looper);
    friend class kw::Looper;
    friend class View;

private:
    std::string name_;
    Handler* next_ = nullptr;
    kw::Looper* looper_ = nullptr;
    uint64 token_;
};

class Looper : public Handler {
public:
    explicit Looper(const char* name = nullptr, int32 priority = 10, int32 capacity = 200);
    ~Looper() override;

    // Queues a copy of the message for the handler (this looper when null). The handler must
    // belong to this looper. Never delivers synchronously. May be called from any thread; the
    // message is handled on the GUI thread.
    status_t PostMessage(uint32 what);
    status_t PostMessage(const Message* message, Handler* handler = nullptr);
    status_t PostMessage(const Message& message, Handler* handler = nullptr);

    // Hands one message to its handler. Windows override this to look at messages first
    // (for example to turn key-down messages into commands); the default handles
    // B_QUIT_REQUESTED sent to the looper itself (QuitRequested, then Quit) and passes every
    // other message to handler->MessageReceived.
    virtual void DispatchMessage(Message* message, Handler* handler);

    // Whether the looper may quit; the default says yes.
    virtual bool QuitRequested();
    // Stops the looper and deletes it. Called from outside its own handling the object is gone
    // when Quit returns; called from its own MessageReceived it is deleted as soon as that
    // handling returns (the caller must not touch it afterwards either way).
    virtual void Quit();

    // Starts handling messages (a looper that is not a window or the application only handles
    // its queue after Run). Returns a positive id.
    virtual int32 Run();

    // Locks are counted; everything runs on one thread, so locking never waits: it only fails
    // for a looper that is quitting.
    bool Lock();
    status_t LockWithTimeout(bigtime_t timeout);
    void Unlock();
    bool IsLocked() const;
    int32 CountLocks() const;

    void AddHandler(Handler* handler);
    bool RemoveHandler(Handler* handler);
    Handler* PreferredHandler() const;
    void SetPreferredHandler(Handler* handler);

    // The message being dispatched right now, or null.
    Message* CurrentMessage() const;
    int32 CountQueuedMessages() const;
    bool IsQuitting() const;

    struct Private;
    Private* PrivateData() const { return p_.get(); }

protected:
    // For windows and the application: start dispatching without Run.
    void StartDispatching();

private:
    std::unique_ptr<Private> p_;
};

// Addresses a handler (and its looper) safely: sending to a handler that is gone fails with
// B_BAD_HANDLER instead of crashing.
class Messenger {
public:
    Messenger();
    explicit Messenger(const Handler* handler, const Looper* looper = nullptr,
                       status_t* result = nullptr);

    bool IsValid() const;
    bool IsTargetLocal() const { return true; }
    status_t SendMessage(uint32 what) const;
    status_t SendMessage(const Message* message) const;
    status_t SendMessage(const Message& message) const;
    // The target handler and its looper, or nulls when they are gone.
    Handler* Target(kw::Looper** looper) const;
    bool LockTarget() const;

private:
    uint64 handlerToken_ = 0;
    uint64 looperToken_ = 0;
};

// Looks a live handler up by its token; null when it is gone.
Handler* handler_for_token(uint64 token);

} // namespace kw
