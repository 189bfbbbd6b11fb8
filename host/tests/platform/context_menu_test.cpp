// The menu a right click in a text field shows: the engine's own, reduced to cut, copy and paste
// (elsewhere the shell shows no menu at all; the end-to-end tests right-click both).
#include <gtest/gtest.h>

#include <vector>

#include "platform/gtk_shell.hpp"

namespace orvane::platform {
namespace {

std::vector<WebKitContextMenuAction> actions(WebKitContextMenu* menu) {
    std::vector<WebKitContextMenuAction> out;
    for (GList* at = webkit_context_menu_get_items(menu); at; at = at->next) {
        out.push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(at->data)));
    }
    return out;
}

TEST(ContextMenu, ATextFieldKeepsOnlyCutCopyAndPaste) {
    struct Case {
        const char* name;
        std::vector<WebKitContextMenuAction> offered;
        std::vector<WebKitContextMenuAction> kept;
    };
    const Case cases[] = {
        {"an editable field with the developer's items",
         {WEBKIT_CONTEXT_MENU_ACTION_UNICODE, WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
          WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
          WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
         {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE}},
        {"a spelling suggestion and the browser's navigation",
         {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
          WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_PASTE},
         {WEBKIT_CONTEXT_MENU_ACTION_PASTE}},
        {"nothing of the three", {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GObjectPtr<WebKitContextMenu> menu(webkit_context_menu_new());
        for (auto action : c.offered) {
            webkit_context_menu_append(menu.get(), webkit_context_menu_item_new_from_stock_action(action));
        }
        webkit_context_menu_append(menu.get(), webkit_context_menu_item_new_separator());
        keep_editing_items(menu.get());
        EXPECT_EQ(actions(menu.get()), c.kept);
    }
}

}  // namespace
}  // namespace orvane::platform
