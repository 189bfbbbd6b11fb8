/*
 * Each change of sight moves a shared counter on; going out of sight also starts a delayed task,
 * which renews the page only if the counter has not moved since.
 */
#include "kernel/page_renewal.hpp"

#include "core/log.hpp"

namespace orvane {

PageRenewal::PageRenewal(platform::Shell& shell, std::string label, std::chrono::milliseconds after)
    : shell_(shell), label_(std::move(label)), after_(after) {}

void PageRenewal::sight_changed(std::string_view label, bool in_sight) {
    if (label != label_ || in_sight_ == in_sight) return;
    in_sight_ = in_sight;
    const std::uint64_t turn = ++*turn_;
    if (in_sight) return;
    std::weak_ptr<std::uint64_t> current = turn_;
    shell_.dispatch_after(after_, [this, current, turn] {
        // The lock fails once the PageRenewal is destroyed, so it is tested before anything is
        // read through `this`.
        auto now = current.lock();
        if (!now || *now != turn || !shell_.page_composited(label_)) return;
        log::info(log::kLib, "window {} out of sight for {} s: its page gets a new web process", label_,
                  std::chrono::duration_cast<std::chrono::seconds>(after_).count());
        shell_.renew_page(label_);
    });
}

}  // namespace orvane
