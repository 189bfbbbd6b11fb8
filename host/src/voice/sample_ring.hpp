#pragma once
// A first-in-first-out ring of fixed capacity, allocated once: the echo ring and the output queue
// live across ticks and must never grow or allocate in steady operation.
#include <cassert>
#include <cstddef>
#include <vector>

namespace orvane {

template <class T>
class SampleRing {
public:
    explicit SampleRing(std::size_t capacity) : items_(capacity) {}

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return items_.size(); }
    bool empty() const { return size_ == 0; }

    // Index 0 is the oldest item.
    const T& operator[](std::size_t i) const { return items_[(head_ + i) % items_.size()]; }

    // Appends at the back; when full, the oldest item makes room.
    void push_back(const T& value) {
        if (size_ == items_.size()) pop_front(1);
        items_[(head_ + size_) % items_.size()] = value;
        ++size_;
    }

    // Removes up to n of the oldest items.
    void pop_front(std::size_t n) {
        if (n > size_) n = size_;
        head_ = (head_ + n) % items_.size();
        size_ -= n;
    }

    void clear() {
        head_ = 0;
        size_ = 0;
    }

private:
    std::vector<T> items_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

}  // namespace orvane
