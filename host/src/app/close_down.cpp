#include "app/close_down.hpp"

#include "voice/handle.hpp"
#include "core/log.hpp"
#include "live/feed.hpp"
#include "overlay/overlay_runtime.hpp"
#include "report/report_runtime.hpp"

namespace orvane {

void close_down(App& app, CloseDownParts parts) {
    log::info(log::kLib, "closing down");
    if (!parts.settings.wait_idle(parts.limit)) log::warn(log::kConfig, "settings save did not finish in time");
    // A request waiting for the web service would hold a blocking thread until its own time-out.
    app.service.http->close();
    if (!stop_live_feed(app, parts.limit)) log::warn(log::kLive, "live feed did not close in time");
    if (auto voice = app.parts.get<VoiceState>().handle.get()) (*voice)->shut_down();
    parts.reports.stop();
    parts.overlay.stop();
    app.runtime.stop();
}

}  // namespace orvane
