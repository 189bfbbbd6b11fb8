// The GTK shell's web views: the injected bridge script, the command bridge with its nonce check,
// navigation limited to the program's own pages, load tracking and the events to the pages.
#include <atomic>
#include <random>
#include <utility>
#include <vector>

#include "core/json_writer.hpp"
#include "core/log.hpp"
#include "core/panic.hpp"
#include "platform/gtk_shell.hpp"

namespace orvane::platform {

namespace {

constexpr const char* kHandlerName = "orvane";

// web/src/ipc/host-bridge.js, beside its page-side twin; embedded at build time.
constexpr std::string_view kBridgeTemplate =
#include "bridge_script.inc"
    ;

std::string random_nonce() {
    std::random_device rd;
    std::string out;
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) out += kHex[rd() % 16];
    return out;
}

void replace_all(std::string& text, std::string_view placeholder, const std::string& value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

// Installed before any page script, in the top frame only. The nonce stays in the script's
// closure, so only its invoke() can post a command the host accepts.
std::string bridge_script(std::string_view label, std::string_view version, std::string_view nonce) {
    std::string script(kBridgeTemplate);
    replace_all(script, "__ORVANE_LABEL__", js_string(label));
    replace_all(script, "__ORVANE_VERSION__", js_string(version));
    replace_all(script, "__ORVANE_NONCE__", js_string(nonce));
    return script;
}

// Switches one of the engine's named features; one this engine does not know is logged and left.
void set_feature(WebKitSettings* settings, std::string_view id, bool on) {
    Owned<WebKitFeatureList, webkit_feature_list_unref> all(webkit_settings_get_all_features());
    bool found = false;
    for (gsize i = 0; i < webkit_feature_list_get_length(all.get()) && !found; ++i) {
        WebKitFeature* feature = webkit_feature_list_get(all.get(), i);
        if (id == webkit_feature_get_identifier(feature)) {
            webkit_settings_set_feature_enabled(settings, feature, on ? TRUE : FALSE);
            found = true;
        }
    }
    if (!found) log::warn(log::kLib, "the web engine has no feature {}", id);
}

struct UserScriptUnref {
    void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};

}  // namespace

std::string js_string(std::string_view s) {
    std::string out;
    json::append_string(out, s);
    return out;
}

void GtkShell::attach_web_view(Window& w, const WindowOptions& o) {
    w.nonce = random_nonce();
    // The view takes its own reference of the content manager.
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    auto script = bridge_script(o.label, options_.app_version, w.nonce);
    std::unique_ptr<WebKitUserScript, UserScriptUnref> user_script(webkit_user_script_new(
        script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
        nullptr));
    webkit_user_content_manager_add_script(content.get(), user_script.get());
    g_signal_connect(content.get(), "script-message-with-reply-received::orvane",
                     G_CALLBACK(&GtkShell::on_script_message), &w);
    webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), kHandlerName, nullptr);

    w.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                          content.get(), "is-controlled-by-automation",
                                          options_.automation ? TRUE : FALSE, nullptr));
    auto* settings = webkit_web_view_get_settings(w.view);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, options_.automation ? TRUE : FALSE);
    w.compositing = o.compositing;
    w.composited_since_start = o.compositing == WindowOptions::Compositing::always;
    if (o.compositing == WindowOptions::Compositing::on_demand) {
        // The engine's own "on demand" policy composites for good in this WebKitGTK; the page
        // switches compositing on and off itself (GtkShell::set_composited).
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        // While composited, a box scrolled off the main thread would get a layer of its own.
        set_feature(settings, "AsyncOverflowScrolling", false);
    }
    if (o.compositing == WindowOptions::Compositing::always) {
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    }
    if (o.transparent) {
        set_ground(w, !composited_);
    } else if (o.background) {
        GdkRGBA ground = rgba_of(*o.background);
        webkit_web_view_set_background_color(w.view, &ground);
    }
    g_signal_connect(w.view, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), &w);
    g_signal_connect(w.view, "close", G_CALLBACK(&GtkShell::on_view_close), &w);
    g_signal_connect(w.view, "load-changed", G_CALLBACK(&GtkShell::on_load_changed), &w);
    g_signal_connect(w.view, "web-process-terminated", G_CALLBACK(&GtkShell::on_web_process_terminated), &w);
    g_signal_connect(w.view, "context-menu", G_CALLBACK(&GtkShell::on_context_menu), &w);

    gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
    gtk_widget_show(GTK_WIDGET(w.view));
    w.page_uri = options_.scheme + "://localhost" + o.path;
    emits_.page_loading(o.label);
    webkit_web_view_load_uri(w.view, w.page_uri.c_str());
}

void GtkShell::emit(std::string_view label, std::string_view event, std::string payload_json) {
    emits_.emit(label, event, payload_json);
}

void GtkShell::emit_all(std::string_view event, std::string payload_json) { emits_.emit_all(event, payload_json); }

void GtkShell::emit_snapshot_all(std::string_view event, std::string payload_json, std::string_view key) {
    emits_.emit_snapshot_all(event, payload_json, key);
}

void GtkShell::emit_list_all(std::string_view event, std::string payload_json, std::string_view list,
                             std::size_t cap) {
    emits_.emit_list_all(event, payload_json, list, cap);
}
void GtkShell::emit_state_all(std::string_view event, std::string payload_json, std::string_view key) {
    emits_.emit_state_all(event, payload_json, key);
}

void GtkShell::forget_snapshots(std::string_view event) { emits_.forget_snapshots(event); }

bool GtkShell::page_composited(std::string_view label) const {
    auto* w = find(label);
    return w && w->composited_since_start;
}

// The process ends here; on_web_process_terminated loads the page again in a new one.
void GtkShell::renew_page(std::string_view label) {
    auto* w = find(label);
    if (!w || !w->view) return;
    log::info(log::kLib, "the page of window {} gets a new web process", label);
    // The new process starts without layers, whatever the page it replaces had asked for.
    if (w->compositing == WindowOptions::Compositing::on_demand) {
        if (w->composite_timer) g_source_remove(std::exchange(w->composite_timer, 0));
        w->composite_wanted = false;
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(w->view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    w->renewing = true;
    webkit_web_view_terminate_web_process(w->view);
}

// The page's bridge takes each batch through one function whose text never changes, the batch
// passed as a string: the engine compiles that function once. Run as a script of its own, every
// batch was compiled afresh and kept in the web process's code cache (up to some thousands of
// entries), a burst of large batches longest.
void GtkShell::deliver_events(std::string_view label, std::string_view batch, EmitBatcher::Done done) {
    static constexpr std::string_view kTakeBatch =
        "const bridge = window.__ORVANE__;"
        "if (bridge) for (const [event, payload] of JSON.parse(batch)) bridge.__emit(event, payload);";
    auto* w = find(label);
    // The batch is the JSON writer's text, so valid UTF-8 without a NUL; a GVariant string must be.
    if (!w || !g_utf8_validate_len(batch.data(), batch.size(), nullptr)) {
        if (w) log::warn(log::kLib, "events for the {} page dropped: not valid UTF-8", label);
        done();
        return;
    }
    // The answer tells the batcher that the page has taken the batch and may have the next.
    auto on_done = +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<EmitBatcher::Done> taken(static_cast<EmitBatcher::Done*>(data));
        GError* raw_error = nullptr;
        GObjectPtr<JSCValue> value(
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw_error));
        GErrorPtr error(raw_error);
        guard_c_callback([&] { (*taken)(); });
    };
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", "batch", g_variant_new_take_string(g_strndup(batch.data(), batch.size())));
    GVariantPtr taken(g_variant_ref_sink(g_variant_builder_end(&arguments)));
    webkit_web_view_call_async_javascript_function(w->view, kTakeBatch.data(), static_cast<gssize>(kTakeBatch.size()),
                                                   taken.get(), nullptr, nullptr, nullptr, on_done,
                                                   new EmitBatcher::Done(std::move(done)));
}

bool GtkShell::is_own_page(WebKitWebView* view) const {
    const char* uri = webkit_web_view_get_uri(view);
    std::string prefix = options_.scheme + "://localhost/";
    return uri && std::string_view(uri).starts_with(prefix);
}

// Events wait while a page loads (at start-up, or on a reload) and go out once it has loaded.
void GtkShell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* w = static_cast<Window*>(data);
    guard_c_callback([&] {
        if (event == WEBKIT_LOAD_STARTED) {
            w->shell->emits_.page_loading(w->label);
            // A page loaded again (after its process was lost) starts without asking for layers.
            w->shell->set_composited(*w, false);
            // The page before it, if any, is gone without giving back what it held.
            if (w->shell->page_loading_handler_) w->shell->page_loading_handler_(w->label);
        }
        if (event == WEBKIT_LOAD_FINISHED) w->shell->emits_.page_ready(w->label);
    });
}

// A dead web process leaves its window blank and deaf. The page is loaded again in a new process;
// it rebuilds its state from the host's commands, as on its first load, and once it has loaded
// the batcher sends it the latest of every value the pages follow. A process ended by renew_page
// goes the same way, but is no loss.
void GtkShell::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                         gpointer data) {
    auto* w = static_cast<Window*>(data);
    guard_c_callback([w, view, reason] {
        const bool renewed = w->renewing && reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API;
        w->renewing = false;
        // A transparent page starts on the ground the screen wants now.
        if (w->shaped) w->shell->set_ground(*w, !w->shell->composited_);
        // The new process starts under the policy its window has now: a renewed page without layers,
        // one that crashed as its window was.
        w->composited_since_start =
            webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(view)) ==
            WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
        const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                          : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                               : "was ended";
        if (!renewed) log::error(log::kLib, "the web process of window {} {}; loading its page again", w->label, why);
        w->shell->emits_.page_loading(w->label);
        webkit_web_view_load_uri(view, w->page_uri.c_str());
        if (!renewed && w->shell->page_lost_handler_) w->shell->page_lost_handler_(w->label, why);
    });
}

// ---- context menu ------------------------------------------------------------------------------

void keep_editing_items(WebKitContextMenu* menu) {
    // The engine names its items in the system's language; the program speaks Vietnamese.
    struct Kept {
        WebKitContextMenuAction action;
        const char* label;
    };
    static constexpr Kept kKept[] = {
        {WEBKIT_CONTEXT_MENU_ACTION_CUT, "Cắt"},
        {WEBKIT_CONTEXT_MENU_ACTION_COPY, "Sao chép"},
        {WEBKIT_CONTEXT_MENU_ACTION_PASTE, "Dán"},
    };
    std::vector<const Kept*> offered;
    for (GList* at = webkit_context_menu_get_items(menu); at; at = at->next) {
        auto action = webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(at->data));
        for (const auto& kept : kKept) {
            if (kept.action == action) offered.push_back(&kept);
        }
    }
    webkit_context_menu_remove_all(menu);
    for (const Kept* kept : offered) {
        webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action_with_label(kept->action, kept->label));
    }
}

// A desktop program's page has no browser menu (reload, back, inspect element): a right click
// shows nothing, except in a text field, where cut, copy and paste stay.
gboolean GtkShell::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                   gpointer) {
    if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
    keep_editing_items(menu);
    return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

// ---- navigation --------------------------------------------------------------------------------

gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer data) {
    auto* w = static_cast<Window*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string prefix = w->shell->options_.scheme + "://localhost/";
    // The windows only ever show our own pages; links leave through the host's URL opener.
    if (!uri || !std::string_view(uri).starts_with(prefix)) {
        log::warn(log::kLib, "navigation to a foreign page refused in window {}", w->label);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

// The page or the automation driver closes the view. A driver ends its session this way: the
// program it started then ends too. A page's window.close() is an ordinary close request.
void GtkShell::on_view_close(WebKitWebView*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    guard_c_callback([w] {
        if (w->shell->options_.automation) {
            w->shell->quit(0);
        } else {
            w->shell->request_close(*w);
        }
    });
}

// ---- commands ----------------------------------------------------------------------------------

gboolean GtkShell::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer data) {
    guard_c_callback([&] { static_cast<Window*>(data)->shell->receive(*static_cast<Window*>(data), value, reply); });
    return TRUE;
}

namespace {

struct ReplyUnref {
    void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};

// Answers a page's call once, on the main thread, and lets go of the page's objects there (the
// last copy of the answer may be dropped on another thread).
class PageAnswer {
public:
    PageAnswer(JSCContext* js, WebKitScriptMessageReply* reply)
        : js_(JSC_CONTEXT(g_object_ref(js))), reply_(webkit_script_message_reply_ref(reply)) {}

    void operator()(CommandResult result) {
        if (!reply_) return;
        std::string text;
        if (result) {
            text = "{\"ok\":true,\"value\":" + (result->empty() ? std::string("null") : *result) + "}";
        } else {
            text = "{\"ok\":false,\"error\":" + js_string(result.error()) + "}";
        }
        GObjectPtr<JSCValue> v(jsc_value_new_from_json(js_.get(), text.c_str()));
        webkit_script_message_reply_return_value(reply_.get(), v.get());
        v.reset();
        reply_.reset();
        js_.reset();
    }

private:
    GObjectPtr<JSCContext> js_;
    std::unique_ptr<WebKitScriptMessageReply, ReplyUnref> reply_;
};

std::optional<std::string> text_property(JSCValue* value, const char* name) {
    GObjectPtr<JSCValue> p(jsc_value_object_get_property(value, name));
    if (!p || !jsc_value_is_string(p.get())) return std::nullopt;
    GCharPtr s(jsc_value_to_string(p.get()));
    return std::string(s.get());
}

}  // namespace

void GtkShell::receive(Window& w, JSCValue* value, WebKitScriptMessageReply* reply) {
    auto answer = std::make_shared<PageAnswer>(jsc_value_get_context(value), reply);

    if (!jsc_value_is_object(value) || text_property(value, "nonce") != w.nonce || !is_own_page(w.view)) {
        log::warn(log::kLib, "command from an unknown sender refused in window {}", w.label);
        (*answer)(std::unexpected(std::string("Command refused")));
        return;
    }
    auto cmd = text_property(value, "cmd").value_or("");
    std::string args = "{}";
    if (GObjectPtr<JSCValue> a{jsc_value_object_get_property(value, "args")}) {
        if (!jsc_value_is_undefined(a.get())) {
            GCharPtr json(jsc_value_to_json(a.get(), 0));
            if (json) args = json.get();
        }
    }

    if (cmd.starts_with("shell:")) {
        // Each reply must be posted once and on the main thread; shell calls answer inline.
        (*answer)(shell_operation(w, cmd.substr(6), args));
        return;
    }
    if (!handler_) {
        (*answer)(std::unexpected("Command " + cmd + " not found"));
        return;
    }
    // A synchronous command answers inside the handler, on this thread: reply at once. A later
    // answer, possibly from another thread, is brought back to the main thread.
    auto inside = std::make_shared<std::atomic<bool>>(true);
    std::string name = cmd;
    auto caller = std::this_thread::get_id();
    bool handled = handler_(CommandRequest{w.label, std::move(cmd), std::move(args)},
                            [this, answer, inside, caller](CommandResult result) {
                                if (inside->load() && std::this_thread::get_id() == caller) {
                                    (*answer)(std::move(result));
                                    return;
                                }
                                dispatch([answer, result = std::move(result)]() mutable { (*answer)(std::move(result)); });
                            });
    inside->store(false);
    if (!handled) (*answer)(std::unexpected("Command " + name + " not found"));
}

}  // namespace orvane::platform
