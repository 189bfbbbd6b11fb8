#include "overlay/pass_wait.hpp"

namespace orvane {

PassWait::PassWait(App& app, std::stop_token stop, bool keys)
    : app_(app), stop_(stop), wake_(*app.clock), flags_(wake_), on_stop_(stop, Wake{&wake_}) {
    if (app.window_system && app.window_system->watch_windows(wake_)) windows_ = app.window_system;
    if (keys && app.keyboard && app.keyboard->watch_keys(wake_)) keyboard_ = app.keyboard;
    told_ = windows_ && (!keys || keyboard_);
}

PassWait::~PassWait() {
    if (windows_) windows_->unwatch_windows(wake_);
    if (keyboard_) keyboard_->unwatch_keys(wake_);
}

bool PassWait::next(Clock::Duration period) {
    if (!told_) return app_.clock->sleep_for(period, stop_);
    if (stop_.stop_requested()) return false;
    // Ends on a wake-up, at the deadline, or (on a test's clock) at any change of its time: a
    // pass too many costs nothing, as a pass acts only on what changed.
    wake_.wait_until(app_.clock->steady_now() + period);
    return !stop_.stop_requested();
}

}  // namespace orvane
