// The menu a right click in a text field shows: the engine's own, reduced to cut, copy and paste,
// named in Vietnamese (elsewhere the shell shows no menu at all).
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "platform/gtk_shell.hpp"

namespace orvane::platform {
namespace {

// Lists the menu's entries in order as stock actions. A separator counts as an entry too, so one
// left behind shows up in the comparison. The list belongs to the menu and is not freed here.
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
    // What is kept stays in the order it was offered, and nothing is added: the second menu offers
    // paste alone of the three, so one entry remains. The third ends up empty.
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
        // Each menu also gets a separator, which no `kept` list mentions, so it has to be taken
        // out along with the other items.
        webkit_context_menu_append(menu.get(), webkit_context_menu_item_new_separator());
        // Changes the menu in place, so the checks below read the same object.
        keep_editing_items(menu.get());
        EXPECT_EQ(actions(menu.get()), c.kept);
        // Walks what is left after the filtering; for the menu that ends up empty it checks
        // nothing. The labels are compared with the three names as a set, so this shows that an
        // item was renamed, not that each name sits on its own action.
        for (GList* at = webkit_context_menu_get_items(menu.get()); at; at = at->next) {
            auto* item = WEBKIT_CONTEXT_MENU_ITEM(at->data);
            // The engine's items keep their label in a GtkAction, whose reader GTK 3 marks old.
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            const char* label = gtk_action_get_label(webkit_context_menu_item_get_action(item));
            G_GNUC_END_IGNORE_DEPRECATIONS
            EXPECT_TRUE(std::string_view(label) == "Cắt" || std::string_view(label) == "Sao chép" ||
                        std::string_view(label) == "Dán")
                << "in Vietnamese: " << label;
        }
    }
}

}  // namespace
}  // namespace orvane::platform
