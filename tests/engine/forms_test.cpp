/*
 * Shows forms to a connected player and submits fields for them, checking what reaches the
 * handlers and what is dropped. A submission must name the form the player has open, or the
 * inventory form while no other is open, and its fields are then reduced to what that form offers.
 * Accepted fields go to the global handlers in order of registration, or to the node's own
 * callback for a node form. The fixture's recording handler is registered first, so its list shows
 * which submissions reached the global handlers.
 */
#include "engine/forms.hpp"

#include <gtest/gtest.h>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/players.hpp"
#include "engine/registry.hpp"

namespace engine {
namespace {

// Parses to five elements: size, field, dropdown, button and button_exit. The tests rely on the
// names, on "red" being the preselected entry and on done being an exit button.
const char* kForm =
    "size[6,4]field[0,0;4,1;name;Name;Bob]dropdown[0,1;3;colour;red,green;1]"
    "button[0,2;2,1;ok;OK]button_exit[3,2;2,1;done;Done]";

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(game.map().emerge_area({-8, -8, -8}, {8, 8, 8}));
        ASSERT_TRUE(game.players().join("alice").valid());
        // Returning false leaves the submission unhandled, so handlers added by a test still get
        // their turn after this one.
        forms().register_on_player_receive_fields([this](Actor& p, const std::string& formname, const FormFields& f) {
            seen.push_back({p.get_player_name(), formname, f});
            return false;
        });
    }
    Forms& forms() { return game.forms(); }

    struct Seen {
        std::string player, formname;
        FormFields fields;
    };
    Game game;
    std::vector<Seen> seen;
};

TEST_F(FormsTest, HandlersRunInOrderUntilOneHandlesTheSubmission) {
    std::vector<int> order;
    // The first of these handlers claims the submission by returning true, so the one after it
    // must not run and order holds just the 2.
    forms().register_on_player_receive_fields([&](Actor&, const std::string&, const FormFields&) {
        order.push_back(2);
        return true;
    });
    forms().register_on_player_receive_fields([&](Actor&, const std::string&, const FormFields&) {
        order.push_back(3);
        return false;
    });
    forms().show_formspec("alice", "pkg:form", kForm);
    ASSERT_TRUE(forms().open_form("alice"));
    EXPECT_EQ(forms().open_form("alice")->elements.size(), 5u);

    // Only the name is given; form_submission fills in the colour from the drop-down's default and
    // the label of the pressed button.
    auto fields = form_submission(forms().open_form("alice")->elements, "ok", {{"name", "Carol"}});
    EXPECT_TRUE(forms().submit("alice", "pkg:form", fields));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].player, "alice");
    EXPECT_EQ(seen[0].formname, "pkg:form");
    EXPECT_EQ(seen[0].fields, (FormFields{{"name", "Carol"}, {"colour", "red"}, {"ok", "OK"}}));
    EXPECT_EQ(order, std::vector<int>{2});
    EXPECT_TRUE(forms().open_form("alice"));  // no quit: still open
}

TEST_F(FormsTest, ForgedSubmissionsAreDropped) {
    forms().show_formspec("alice", "pkg:first", kForm);
    forms().show_formspec("alice", "pkg:form", kForm);  // replaces the first
    struct Case {
        const char* what;
        const char* player;
        const char* formname;
    } cases[] = {
        {"a form never shown", "alice", "pkg:other"},
        {"a form replaced by another", "alice", "pkg:first"},
        {"the inventory while another form is open", "alice", ""},
        {"a player who is not connected", "mallory", "pkg:form"},
    };
    // Every case sends a button that kForm really has, so the refusal comes from the player or the
    // form name and not from the field.
    for (const auto& c : cases) {
        EXPECT_FALSE(forms().submit(c.player, c.formname, {{"ok", "OK"}})) << c.what;
    }
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(forms().submissions_dropped(), 4u);
    EXPECT_TRUE(game.log().contains("dropped"));

    // Once closed, the form takes nothing more.
    EXPECT_TRUE(forms().submit("alice", "pkg:form", {{"done", "Done"}, {"quit", "true"}}));
    EXPECT_FALSE(forms().open_form("alice"));
    EXPECT_FALSE(forms().submit("alice", "pkg:form", {{"ok", "OK"}}));
    // Of all the submissions in this test only the one that closed the form got through.
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(FormsTest, OnlyWhatTheFormOffersReachesTheHandlers) {
    forms().show_formspec("alice", "pkg:form", kForm);
    std::string huge(Forms::kMaxFieldBytes + 10, 'a');
    // The character occupies bytes kMaxFieldBytes - 1 and kMaxFieldBytes, counted from 0. A cut at
    // exactly the limit would keep its first byte alone and leave invalid UTF-8.
    huge.replace(Forms::kMaxFieldBytes - 1, 2, "\xc3\xa9");  // a two-byte character across the cut
    FormFields forged{{"name", huge},
                      {"colour", "purple"},  // not one of the entries
                      {"admin", "true"},     // not in the form
                      {"key_enter_field", "ok"},  // names a button, not a field
                      {"key_enter", "true"},
                      {"ok", "anything"}};
    // Bad fields are removed one by one; the submission itself is still accepted and handled.
    EXPECT_TRUE(forms().submit("alice", "pkg:form", forged));
    ASSERT_EQ(seen.size(), 1u);
    const FormFields& got = seen[0].fields;
    EXPECT_EQ(got.count("colour"), 0u);
    EXPECT_EQ(got.count("admin"), 0u);
    EXPECT_EQ(got.count("key_enter_field"), 0u);
    EXPECT_EQ(got.at("key_enter"), "true");
    // A button's value is passed on as sent, not compared with its label, so a handler should look
    // at which button is present and not at its text.
    EXPECT_EQ(got.at("ok"), "anything");
    EXPECT_EQ(got.at("name").size(), Forms::kMaxFieldBytes - 1);  // cut before the split character

    // More fields than the limit: the rest are dropped.
    std::string many = "size[10,10]";
    FormFields lots;
    for (size_t i = 0; i < Forms::kMaxFields + 20; ++i) {
        std::string n = "f" + std::to_string(1000 + i);
        // Each field is also part of the form, so it is the limit on their number that drops the
        // last 20 and not the check for unknown names.
        many += "field[0,0;1,1;" + n + ";;]";
        lots[n] = "x";
    }
    forms().show_formspec("alice", "pkg:many", many);
    EXPECT_TRUE(forms().submit("alice", "pkg:many", lots));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].fields.size(), Forms::kMaxFields);
}

TEST_F(FormsTest, QuitClosesTheFormBeforeTheHandlersRun) {
    // The handler opens a follow-up form while the quit is being processed. If the old form were
    // closed after the handlers, the new one would be lost with it.
    forms().register_on_player_receive_fields([this](Actor& p, const std::string& formname, const FormFields&) {
        if (formname == "pkg:form") forms().show_formspec(p.get_player_name(), "pkg:next", "size[1,1]");
        return true;
    });
    forms().show_formspec("alice", "pkg:form", kForm);
    EXPECT_TRUE(forms().submit("alice", "pkg:form", {{"done", "Done"}, {"quit", "true"}}));
    ASSERT_TRUE(forms().open_form("alice"));
    EXPECT_EQ(forms().open_form("alice")->formname, "pkg:next");

    forms().close_formspec("alice", "pkg:other");  // another name: stays
    EXPECT_TRUE(forms().open_form("alice"));
    // An empty name closes whichever form is open, unlike the call above, whose name has to match.
    forms().close_formspec("alice", "");
    EXPECT_FALSE(forms().open_form("alice"));
}

TEST_F(FormsTest, TheInventoryFormTakesSubmissionsWhileNoOtherFormIsOpen) {
    Player* alice = game.players().get("alice");
    EXPECT_FALSE(forms().submit("alice", "", {{"craft", "Craft"}}));  // no inventory form yet
    alice->set_inventory_formspec("size[8,9]button[0,0;2,1;craft;Craft]");
    // The inventory form goes by the empty name and needs no show call first. Its fields are
    // filtered like those of any form, so "other" disappears.
    EXPECT_TRUE(forms().submit("alice", "", {{"craft", "Craft"}, {"other", "x"}}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].formname, "");
    EXPECT_EQ(seen[0].fields, (FormFields{{"craft", "Craft"}}));

    forms().show_inventory("alice");
    ASSERT_TRUE(forms().open_form("alice"));
    EXPECT_EQ(forms().open_form("alice")->formname, "");
    alice->set_inventory_formspec("size[8,9]button[0,0;2,1;bags;Bags]");  // a page change
    // The open inventory form follows the player's current formspec, without being shown again.
    EXPECT_EQ(forms().open_form("alice")->formspec, "size[8,9]button[0,0;2,1;bags;Bags]");
    // After the page change "craft" is no longer offered, so only the new page's button comes
    // through.
    EXPECT_TRUE(forms().submit("alice", "", {{"bags", "Bags"}, {"craft", "Craft"}}));
    EXPECT_EQ(seen[1].fields, (FormFields{{"bags", "Bags"}}));
}

TEST_F(FormsTest, NodeFormsFillMetadataAndGoToTheNode) {
    struct Got {
        Vec3 pos;
        std::string formname;
        FormFields fields;
        std::string sender;
    };
    std::vector<Got> got;
    NodeDef sign;
    sign.name = "test:sign";
    // The sender is a pointer and may be null, so it is checked before its name is read.
    sign.on_receive_fields = [&](Vec3 pos, const std::string& formname, const FormFields& f, Actor* sender) {
        got.push_back({pos, formname, f, sender ? sender->get_player_name() : ""});
    };
    game.registry().register_node(sign);
    Vec3 pos{2, 1, 3};
    ASSERT_TRUE(game.map().set_node(pos, {"test:sign"}));
    NodeMeta* meta = game.map().get_meta(pos);
    ASSERT_NE(meta, nullptr);
    // Placeholders are filled from the node's metadata when the form is shown: ${text} takes the
    // value set below, and ${missing} has no entry and becomes empty.
    meta->set_string("formspec", "size[6,3]field[0,0;5,1;text;;${text}]label[0,1;${missing}]button_exit[0,2;2,1;save;Save]");
    std::string hostile = "hi];button[0,0;1,1;evil;Evil";
    meta->set_string("text", hostile);

    // Positions are rounded to the nearest node, so 2.2, 0.8, 3.1 means the node at 2, 1, 3. The
    // form name is built from the rounded position.
    forms().show_node_formspec("alice", {2.2, 0.8, 3.1});
    auto open = forms().open_form("alice");
    ASSERT_TRUE(open);
    EXPECT_EQ(open->formname, "nodemeta:2,1,3");
    ASSERT_TRUE(open->node_pos);
    EXPECT_EQ(*open->node_pos, pos);
    const FormElement* text = find_element(open->elements, "text");
    ASSERT_NE(text, nullptr);
    // The metadata value holds separators of its own. It has to be escaped before it goes into the
    // formspec, or it would end the field and add a button named "evil".
    EXPECT_EQ(text->default_text, hostile);
    EXPECT_EQ(find_element(open->elements, "evil"), nullptr);
    EXPECT_EQ(elements_of(open->elements, "label")[0]->label, "");

    EXPECT_TRUE(forms().submit("alice", open->formname, form_submission(open->elements, "save", {{"text", "new"}})));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].pos, pos);
    EXPECT_EQ(got[0].formname, "nodemeta:2,1,3");
    // quit is present because save is an exit button, so this submission also closed the form.
    // That is why it is shown again below.
    EXPECT_EQ(got[0].fields, (FormFields{{"text", "new"}, {"save", "Save"}, {"quit", "true"}}));
    EXPECT_EQ(got[0].sender, "alice");
    EXPECT_TRUE(seen.empty());  // node forms skip the global handlers

    // The node was dug while the form was open: nothing reaches anyone.
    forms().show_node_formspec("alice", pos);
    // The form was valid when shown, so the node must be looked up again on submission; the
    // unchanged size of got shows that the callback was not run.
    ASSERT_TRUE(game.map().remove_node(pos));
    EXPECT_FALSE(forms().submit("alice", "nodemeta:2,1,3", {{"save", "Save"}}));
    EXPECT_EQ(got.size(), 1u);

    // A node without a form shows nothing.
    forms().show_node_formspec("alice", {0, 0, 0});
    // Only the form name is tested, so an unrelated form that is still open would not fail this.
    EXPECT_FALSE(forms().open_form("alice") && forms().open_form("alice")->formname == "nodemeta:0,0,0");
}

TEST_F(FormsTest, LeavingForgetsTheOpenForm) {
    forms().show_formspec("alice", "pkg:form", kForm);
    game.players().leave("alice");
    EXPECT_FALSE(forms().open_form("alice"));
    ASSERT_TRUE(game.players().join("alice").valid());
    // Joining again under the same name does not bring the old form back, so an answer to it is
    // refused.
    EXPECT_FALSE(forms().submit("alice", "pkg:form", {{"ok", "OK"}}));
    // Showing a form to someone who is not connected is ignored and stores nothing for that name.
    forms().show_formspec("nobody", "pkg:form", kForm);
    EXPECT_FALSE(forms().open_form("nobody"));
}

}  // namespace
}  // namespace engine
