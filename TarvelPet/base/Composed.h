#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <mutex>
#include <typeinfo>

// The one instance of a store or service that the app's composition makes.
//
// The composition (shell/compose/) says how each store is made, in floor order, and installs
// that maker here; `Foo::shared()` returns `Composed<Foo>::instance()`, which makes the store the
// first time it is asked for and hands out the same one afterwards. A store never makes another
// store: whatever it needs of others comes in through its constructor or its hooks, which the
// maker fills. A program (or a test) that uses a store nobody told it how to make stops with a
// message naming the store.
template <typename T>
class Composed
{
public:
    using Maker = std::function<T*()>;

    // Safe from any thread: the first caller makes the store, the others wait for it.
    static T& instance()
    {
        Slot& s = slot();
        if (T* made = s.instance.load(std::memory_order_acquire))
            return *made;
        std::lock_guard lock(s.making);
        if (!s.instance.load(std::memory_order_relaxed)) {
            if (!s.maker)
                qFatal("%s is used before anything said how to make it (shell/compose/)", typeid(T).name());
            s.instance.store(s.maker(), std::memory_order_release);
        }
        return *s.instance.load(std::memory_order_relaxed);
    }

    // How to make the store when first asked for. Replacing the maker of a store already made
    // changes nothing for that instance.
    static void setMaker(Maker maker) { slot().maker = std::move(maker); }
    // Hands out an instance made elsewhere (a test's, or one made eagerly); nullptr forgets it.
    static void install(T* instance) { slot().instance.store(instance, std::memory_order_release); }
    static bool isMade() { return slot().instance.load(std::memory_order_acquire) != nullptr; }

private:
    struct Slot
    {
        std::atomic<T*> instance = nullptr;
        std::mutex making;
        Maker maker;
    };
    static Slot& slot()
    {
        static Slot s;
        return s;
    }
};
