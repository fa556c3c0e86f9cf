#pragma once

#include <QtGlobal>

#include <functional>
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

    static T& instance()
    {
        Slot& s = slot();
        if (!s.instance) {
            if (!s.maker)
                qFatal("%s is used before anything said how to make it (shell/compose/)", typeid(T).name());
            s.instance = s.maker();
        }
        return *s.instance;
    }

    // How to make the store when first asked for. Replacing the maker of a store already made
    // changes nothing for that instance.
    static void setMaker(Maker maker) { slot().maker = std::move(maker); }
    // Hands out an instance made elsewhere (a test's, or one made eagerly); nullptr forgets it.
    static void install(T* instance) { slot().instance = instance; }
    static bool isMade() { return slot().instance != nullptr; }

private:
    struct Slot
    {
        T* instance = nullptr;
        Maker maker;
    };
    static Slot& slot()
    {
        static Slot s;
        return s;
    }
};
