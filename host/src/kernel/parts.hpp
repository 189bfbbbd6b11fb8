#pragma once
// The state that each feature owns, reached through the application context by its type. The
// start-up wiring adds one object per type before anything reads; a feature asks only for the
// types of its own folder and of the features below it, so the kernel never names them.
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "core/panic.hpp"

namespace orvane {

class Parts {
public:
    // Set-up time (before any lookup): `part` must outlive the context. A second object of the
    // same type is a wiring fault.
    template <class T>
    void add(T& part) {
        if (find<T>()) panic(std::string("a second part of type ") + typeid(T).name());
        entries_.push_back({std::type_index(typeid(T)), &part});
    }

    // The object of type T; none when the wiring added none.
    template <class T>
    T* find() const {
        for (const Entry& e : entries_) {
            if (e.type == std::type_index(typeid(T))) return static_cast<T*>(e.part);
        }
        return nullptr;
    }

    // The object of type T; panics when the wiring added none.
    template <class T>
    T& get() const {
        if (T* part = find<T>()) return *part;
        panic(std::string("no part of type ") + typeid(T).name());
    }

private:
    struct Entry {
        std::type_index type;
        void* part;
    };
    std::vector<Entry> entries_;
};

}  // namespace orvane
