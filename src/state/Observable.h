#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace clikora {

// Ends a subscription when dropped (or cancelled); safe to outlive what it subscribed to.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ~Subscription() { cancel(); }
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void cancel() {
        if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
    }

private:
    std::function<void()> cancel_;
};

// Sends values to subscribers in the order they subscribed. A subscriber may subscribe or
// cancel (itself or others) while a value is being sent: a cancelled one hears nothing more, a
// new one hears from the next send on. Single-threaded, like the stores that use it.
template <class... Args>
class Signal {
public:
    using Slot = std::function<void(const Args&...)>;

    Signal() : state_(std::make_shared<State>()) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    [[nodiscard]] Subscription subscribe(Slot slot) { return add(std::move(slot)).first; }

    // Subscribes and sends `args` to the new subscriber alone, at once. Already subscribed when
    // it hears them, it also hears any send that its own callback causes.
    [[nodiscard]] Subscription subscribeAndSend(Slot slot, const Args&... args) {
        auto [subscription, entry] = add(std::move(slot));
        entry->slot(args...);
        return std::move(subscription);
    }

    void send(const Args&... args) const {
        const auto snapshot = state_->entries;  // subscribers may change the list meanwhile
        for (const auto& entry : snapshot) {
            if (entry->active) entry->slot(args...);
        }
    }

private:
    struct Entry {
        Slot slot;
        bool active;
    };
    struct State {
        std::vector<std::shared_ptr<Entry>> entries;
    };

    std::pair<Subscription, std::shared_ptr<Entry>> add(Slot slot) {
        auto entry = std::make_shared<Entry>(Entry{std::move(slot), true});
        state_->entries.push_back(entry);
        std::weak_ptr<State> weakState = state_;
        Subscription subscription([weakState, weakEntry = std::weak_ptr<Entry>(entry)] {
            auto entry = weakEntry.lock();
            if (!entry) return;
            entry->active = false;
            if (auto state = weakState.lock()) std::erase(state->entries, entry);
        });
        return {std::move(subscription), std::move(entry)};
    }

    std::shared_ptr<State> state_;
};

// A store whose properties announce every write before it happens.
class ObservableStore {
public:
    // Sent before every write of any property of the store.
    Signal<> objectWillChange;
};

// One published property of an ObservableStore. A write, in this order: the store's
// will-change signal, this property's publisher with the new value, the value is stored, the
// property's change rule runs (synchronously, and may write other properties). Old and new values
// are not compared: writing the same value notifies and runs the rule again.
template <class T>
class Property {
public:
    // The rule receives the value the property held before the write.
    using Rule = std::function<void(const T& oldValue)>;

    Property(ObservableStore& store, T initial, Rule rule = {})
        : store_(store), value_(std::move(initial)), rule_(std::move(rule)) {}
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    const T& get() const { return value_; }

    void set(T newValue) {
        store_.objectWillChange.send();
        publisher_.send(newValue);
        T old = std::exchange(value_, std::move(newValue));
        if (rule_) rule_(old);
    }

    // An in-place edit is one write.
    template <class Edit>
    void modify(Edit&& edit) {
        T copy = value_;
        std::forward<Edit>(edit)(copy);
        set(std::move(copy));
    }

    // An edit of a large value where it is kept, for a property without a change rule (which
    // would want the old value): the will-change signal, the edit, then the publisher with the
    // edited value, which is stored by then. A list of many profiles is not copied to change one.
    template <class Edit>
    void editInPlace(Edit&& edit) {
        assert(!rule_);
        store_.objectWillChange.send();
        std::forward<Edit>(edit)(value_);
        publisher_.send(value_);
    }

    // Hears the current value once, at once, then the new value at every write, before it is
    // stored: a subscriber never has to read the property to start from the right state.
    [[nodiscard]] Subscription subscribe(typename Signal<T>::Slot slot) {
        const T current = value_;  // the callback may write the property
        return publisher_.subscribeAndSend(std::move(slot), current);
    }

private:
    ObservableStore& store_;
    T value_;
    Rule rule_;
    Signal<T> publisher_;
};

}  // namespace clikora
