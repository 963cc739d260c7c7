// Optional package hooks: the model search, hooks by package presence, armour, the wielded-item
// display, their saved state, the force-farming tool and the "orvik" chat command.
#include <filesystem>
#include <fstream>
#include <set>

#include "engine/chat.hpp"
#include "engine/log.hpp"
#include "platform/packages/signals/signals.hpp"
#include "tests/mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

// Stand-in package directories holding the given model files.
struct ModelDirs {
    // Named after the case and placed below the test temp directory, so that one case never finds
    // another's files.
    fs::path root;
    // A run that was cut short can leave its tree behind, and an old mesh would turn an expected
    // miss into a find. The tree is therefore removed before use as well as after it.
    explicit ModelDirs(const std::string& name) : root(fs::path(::testing::TempDir()) / ("orvik_models_" + name)) {
        fs::remove_all(root);
    }
    ~ModelDirs() { fs::remove_all(root); }
    // Writes the file whether or not a case counts the package as present, which is how a model
    // can sit in an absent package. The stream is a temporary that closes at the end of its
    // statement, so the file is complete on disk before a search starts.
    void file(const std::string& package, const std::string& name) {
        fs::create_directories(root / package / "models");
        std::ofstream(root / package / "models" / name) << "mesh";
    }
    // The returned function holds a pointer to this object and its own copy of the set, so it must
    // not be called once the ModelDirs is gone. A present package gets a path even when no file
    // was written for it and its directory does not exist.
    Orvik::PackageDirFn dir_of(std::set<std::string> present) const {
        return [this, present](const std::string& p) -> std::optional<std::string> {
            if (!present.count(p)) return std::nullopt;
            return (root / p).string();
        };
    }
};

// Answers presence alone: the path leads nowhere, so a hook tested with it can depend on a package
// being there but not on reading its files.
Orvik::PackageDirFn only(std::set<std::string> present) {
    return [present](const std::string& p) -> std::optional<std::string> {
        return present.count(p) ? std::optional<std::string>("/nonexistent/" + p) : std::nullopt;
    };
}

TEST(OrvikModelSearch, FirstPresentReadableCandidateWins) {
    struct Case {
        // Doubles as the directory suffix, so it has to be unique among the cases and valid in a
        // path.
        std::string name;
        std::set<std::string> present;
        std::vector<std::pair<std::string, std::string>> files;
        std::string model, line;
        bool armor_model, found;
    };
    const Case cases[] = {
        {"player_api_first", {"player_api", "default"}, {{"player_api", "character.b3d"}, {"default", "character.x"}},
         "character.b3d", "[orvik] model player_api/character.b3d found", false, true},
        {"default_x_only", {"default"}, {{"default", "character.x"}}, "character.x",
         "[orvik] model default/character.x found", false, true},
        // A present package without the file is passed over; an absent one is never looked into.
        {"armor_last", {"player_api", "armor"}, {{"armor", Orvik::kArmorModel}, {"default", "character.b3d"}},
         Orvik::kArmorModel, std::string("[orvik] model armor/") + Orvik::kArmorModel + " found", true, true},
        {"none", {"default"}, {}, "character.b3d", "[orvik] error: no model found", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new game for each case keeps its log separate; otherwise a line logged by an earlier
        // case could satisfy the check at the end of the loop.
        engine::Game game;
        ModelDirs dirs(c.name);
        for (const auto& [package, file] : c.files) dirs.file(package, file);
        Orvik o(game);
        // The result and the members are checked apart because they differ on failure: with no
        // model found the call returns false, yet character_model still holds character.b3d.
        EXPECT_EQ(o.find_model(dirs.dir_of(c.present)), c.found);
        EXPECT_EQ(o.character_model, c.model);
        EXPECT_EQ(o.use_armor_model, c.armor_model);
        EXPECT_TRUE(game.log().contains(c.line));
    }
}

// Two instances share one game and one registry. The one without packages has to go first, because
// its check that the force-farming tool is unregistered could not hold once the other has
// registered it.
TEST(OrvikPackageHooks, InstalledOnlyForPresentPackages) {
    engine::Game game;
    engine::ItemDef boots;
    boots.name = "armor:boots_steel";
    // The armor_use group is what gets the boots into the armour row's tool list; the sword has no
    // such group and must stay out of that list.
    boots.groups["armor_use"] = 500;
    game.registry().register_tool(boots);
    engine::ItemDef sword;
    sword.name = "default:sword_steel";
    game.registry().register_tool(sword);

    Orvik none(game);
    // These two members are set by hand and do not come from the package lookup, which answers no
    // to everything here. They lead to the bones and switch rows checked after the delay.
    none.bones = "/b";
    none.has_signals = true;
    none.package_hooks(only({}));
    EXPECT_FALSE(none.farming.has_value());
    EXPECT_EQ(game.registry().item(Orvik::kForceFarming), nullptr);
    EXPECT_FALSE(none.glimbarr || none.armor || none.armor_item);
    EXPECT_TRUE(none.loaddata.empty() && none.savedata.empty());
    EXPECT_FALSE(none.tools_handler.count("bows") || none.tools_handler.count("armor"));

    Orvik all(game);
    all.package_hooks(only({"farming", "glimbar", "armor", "bows"}));
    ASSERT_TRUE(all.farming.has_value());
    // Exactly wheat and cotton: the two lookups by key below would throw if either were absent.
    ASSERT_EQ(all.farming->size(), 2u);
    const Crop& wheat = all.farming->at("wheat");
    EXPECT_EQ(wheat.seed, "farming:seed_wheat");
    EXPECT_EQ(wheat.ground, "farming:soil_wet");
    EXPECT_EQ(wheat.dig.size(), 5u);
    EXPECT_EQ(all.farming->at("cotton").dig, std::vector<std::string>{"default:junglegrass"});
    const engine::ItemDef* tool = game.registry().item(Orvik::kForceFarming);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->range, 7);
    EXPECT_EQ(tool->description, "Force a bot to farming");
    EXPECT_TRUE(all.glimbarr && all.armor && all.armor_item);
    EXPECT_TRUE(all.loaddata.count("armor") && all.savedata.count("armors"));
    EXPECT_EQ(all.tools_handler.at("armor").tools, std::vector<std::string>{"armor:boots_steel"});
    const ToolsHandlerRow& bows = all.tools_handler.at("bows");
    EXPECT_TRUE(bows.use && !bows.try_to_craft);
    EXPECT_EQ(bows.tool_group, "bow");
    EXPECT_EQ(bows.amo_group, "arrow");
    EXPECT_EQ(bows.tool_chance, 3);

    // The node handler rows come 1 s later, for the packages present.
    EXPECT_FALSE(none.nodes_handler.count("bones:bones"));
    // 1.2 s in steps of 0.1 s carries the game past the 1 s delay with some room to spare.
    game.run(1.2, 0.1);
    EXPECT_EQ(none.nodes_handler.at("bones:bones").action, "dig");
    EXPECT_EQ(none.nodes_handler.at(signals::kSwitchOn).action, "punch");
    EXPECT_FALSE(none.nodes_handler.count("farming:wheat_8"));
    EXPECT_EQ(all.nodes_handler.at("farming:cotton_7").action, "dig");
    // This instance never had bones set, so it gets no such row although it shares the game with
    // one that does.
    EXPECT_FALSE(all.nodes_handler.count("bones:bones"));
}

class ExtrasTest : public OrvikTest {
protected:
    void SetUp() override {
        // The armour and wielded-item display packages are in the game's catalogue: known to the
        // framework without being loaded here.
        OrvikTest::SetUp();
        // Two helmets of different strength compete for the head slot, the boots bring their own
        // texture, and the ring has only a healing group. The last item has no armour group at
        // all.
        item("armor:helmet_10", {{"armor_head", 10}});
        item("armor:helmet_5", {{"armor_head", 5}});
        item("armor:boots_5", {{"armor_feet", 5}}, "boots.png");
        item("armor:ring_10", {{"armor_heal", 10}});
        item("t:stone_look", {});
    }
    void item(const std::string& name, engine::Groups groups, const std::string& texture = "") {
        engine::ItemDef def;
        def.name = name;
        def.groups = std::move(groups);
        // The image is named after the part behind the colon: armor:boots_5 gives boots_5_inv.png.
        // Without a colon, find returns npos, adding 1 wraps to 0 and the whole name is used.
        def.inventory_image = name.substr(name.find(':') + 1) + "_inv.png";
        if (!texture.empty()) def.fields["texture"] = texture;
        game.registry().register_tool(def);
    }
    // Returns a copy, so a list taken before a change can be compared with the one after it. The
    // object must still exist, since its properties are dereferenced unchecked.
    std::vector<std::string> textures(Bot& b) { return b.object.get_properties()->textures; }
};

TEST_F(ExtrasTest, ArmorSlotsLevelAndHitPoints) {
    Bot& b = bot(add());
    // Taken before anything is worn, because the armoured look must keep this texture as its first
    // layer.
    const std::string skin = textures(b).front();
    // Putting armour on raises hit points below the new maximum to it.
    b.object.set_hp(10);
    ASSERT_TRUE(o->armor_item(b, "armor:helmet_10"));
    // The maximum is the bot's own 20 plus the armour level: 20 + 10 = 30 with the helmet, and 20
    // + 10 + 5 = 35 once the boots are on. ohp_max keeps the 20, so the sum never builds on an
    // earlier bonus.
    EXPECT_EQ(b.hp_max, 30);
    EXPECT_EQ(b.object.get_hp(), 30);
    EXPECT_FALSE(o->armor_item(b, "armor:helmet_5"));  // a weaker piece is not worn
    ASSERT_TRUE(o->armor_item(b, "armor:boots_5"));
    ASSERT_TRUE(b.armor);
    EXPECT_EQ(b.armor->level, 15);
    EXPECT_EQ(b.armor->head, 10);
    EXPECT_EQ(b.ohp_max, 20);
    EXPECT_EQ(b.hp_max, 35);
    EXPECT_EQ(b.armor->hp, 35);
    EXPECT_EQ(b.object.get_hp(), 35);
    b.object.set_hp(12);
    // Only a weaker piece is turned down. An equal one is accepted and fills hit points up again,
    // here from 12 to 35, while the level stays the same.
    EXPECT_TRUE(o->armor_item(b, "armor:helmet_10"));  // the same piece again
    EXPECT_EQ(b.object.get_hp(), 35);

    // One entry for each of six slots, worn or not, with the head at 0 and the feet at 3. The
    // helmet has no texture field, so its file name is its item name with the colon turned into an
    // underscore.
    EXPECT_EQ(b.armor_textures.size(), 6u);
    EXPECT_EQ(b.armor_textures[0], "armor_helmet_10.png");
    EXPECT_EQ(b.armor_textures[3], "boots.png");
    EXPECT_EQ(b.object.get_properties()->mesh, Orvik::kArmorModel);
    const std::string t = Orvik::kArmorTransparent;
    // Three layers in a fixed order: skin, the six slots joined by ^, and the wielded item. Empty
    // slots and an empty hand hold the transparent texture, so positions never shift.
    EXPECT_EQ(textures(b), (std::vector<std::string>{skin, "armor_helmet_10.png^" + t + "^" + t + "^boots.png^" + t + "^" + t, t}));

    // Refusals: no armour group, unknown item, a kind not using armour, a visual other than a mesh.
    EXPECT_FALSE(o->armor_item(b, "t:stone_look"));
    EXPECT_FALSE(o->armor_item(b, "t:nothing"));
    Bot& plain = bot(add());
    plain.usearmor = 0;
    // With usearmor 0 the call reports true but puts nothing on, so a true result does not prove
    // that armour is worn. The last check of the test covers this call too.
    EXPECT_TRUE(o->armor_item(plain, "armor:helmet_10"));
    plain.usearmor = 1;
    plain.visual = "cube";
    EXPECT_FALSE(o->armor_item(plain, "armor:helmet_10"));
    EXPECT_FALSE(plain.armor);
}

TEST_F(ExtrasTest, HealingArmorAfterPunches) {
    kind({.name = "tough", .hp = 30});
    Bot& b = bot(add("t:tough"));
    ASSERT_TRUE(o->armor_item(b, "armor:ring_10"));  // heal only: no slot, level 0
    EXPECT_EQ(b.armor->heal, 10);
    EXPECT_EQ(b.hp_max, 30);
    struct Step {
        // Hit points before the call, those after it, and the value the armour remembers. That
        // value carries over to the next step, so the steps cannot be reordered or run alone.
        int before, after, kept;
    };
    // (30 - 20) * 10 * 0.05 = 5. Each heal's result is what the armour keeps the bot at from then
    // on: (25 - 15) * 0.5 = 5, then (20 - 19) * 0.5 = 0.5 rounds up to 1. Above what the armour
    // keeps, or dead, nothing changes.
    for (Step s : {Step{20, 25, 25}, Step{15, 20, 20}, Step{19, 20, 20}, Step{26, 26, 20}, Step{0, 0, 20}}) {
        // Setting hit points directly stands for the damage: the hook is called afterwards and
        // works from what is left.
        b.object.set_hp(s.before);
        o->armor(b, 1);
        EXPECT_EQ(b.object.get_hp(), s.after) << s.before;
        EXPECT_EQ(b.armor->hp, s.kept) << s.before;
    }
}

TEST_F(ExtrasTest, WieldedItemDisplaySkipsOnceAfterArmor) {
    engine::NodeDef node;
    node.name = "t:block";
    node.tiles = {"t_block.png"};
    game.registry().register_node(node);
    Bot& b = bot(add());
    ASSERT_TRUE(o->armor_item(b, "armor:helmet_10"));
    // Taken after the helmet went on, so an unchanged list below means that the display was
    // skipped. The skip uses up addedarmor, and the next call for t:block draws normally.
    const auto worn = textures(b);
    EXPECT_TRUE(o->glimbarr(b, "armor:boots_5"));
    EXPECT_FALSE(b.addedarmor);
    EXPECT_EQ(textures(b), worn);
    EXPECT_TRUE(o->glimbarr(b, "t:block"));  // no image: the first tile
    EXPECT_EQ(b.item_texture, "t_block.png");
    EXPECT_EQ(textures(b).back(), "t_block.png");
    EXPECT_EQ(textures(b)[1], worn[1]);
    EXPECT_FALSE(o->glimbarr(b, "t:nothing"));

    // An arriving piece goes on, and the display that follows in the same arrival is the one skipped.
    Bot& given = bot(add());
    ASSERT_TRUE(o->invadd);
    // Drives both hooks through one arrival. The helmet is worn, the flag is used up again, and
    // the hand layer stays transparent instead of showing the helmet.
    o->invadd(given, "armor:helmet_10", 1, false);
    ASSERT_TRUE(given.armor);
    EXPECT_EQ(given.armor->head, 10);
    EXPECT_FALSE(given.addedarmor);
    EXPECT_EQ(textures(given)[2], Orvik::kArmorTransparent);

    // A bot that has put no armour on has nothing to skip. Even an armour item is then drawn in
    // the hand at once, and the armour layer stays transparent.
    Bot& bare = bot(add());
    EXPECT_TRUE(o->glimbarr(bare, "armor:boots_5"));
    EXPECT_EQ(textures(bare)[1], Orvik::kArmorTransparent);
    EXPECT_EQ(textures(bare)[2], "boots_5_inv.png");
}

TEST_F(ExtrasTest, ArmorStateSurvivesSaving) {
    Bot& worn = bot(add());
    ASSERT_TRUE(o->armor_item(worn, "armor:helmet_10"));
    ASSERT_TRUE(o->armor_item(worn, "armor:ring_10"));
    worn.item_texture = "bad name?.png";  // separators of the saved text: kept out of it
    const std::string data = worn.get_staticdata();
    Bot& back = bot(add("orvik:bot", {2, kGround + 1.5, 0}, data));
    ASSERT_TRUE(back.armor);
    EXPECT_EQ(back.armor->head, 10);
    // The ring fills no slot, so its healing must be saved by itself; it adds nothing to the
    // level, which stays 10.
    EXPECT_EQ(back.armor->heal, 10);
    EXPECT_EQ(back.armor->level, 10);
    // Loading must not add the bonus twice: 20 + 10 is 30 again, not 40, because the saved bot's
    // own maximum of 20 comes back with it.
    EXPECT_EQ(back.hp_max, 30);
    EXPECT_EQ(back.ohp_max, 20);
    EXPECT_EQ(back.armor_textures, worn.armor_textures);
    EXPECT_EQ(back.item_texture, Orvik::kArmorTransparent);
    EXPECT_EQ(textures(back)[1], textures(worn)[1]);

    // An item in the hand without armour is saved too, and loading it must not create an armour
    // record.
    Bot& held = bot(add());
    ASSERT_TRUE(o->glimbarr(held, "armor:boots_5"));
    Bot& held_back = bot(add("orvik:bot", {-2, kGround + 1.5, 0}, held.get_staticdata()));
    EXPECT_FALSE(held_back.armor);
    EXPECT_EQ(held_back.item_texture, "boots_5_inv.png");
    EXPECT_EQ(textures(held_back)[1], Orvik::kArmorTransparent);
    EXPECT_EQ(textures(held_back)[2], "boots_5_inv.png");

    Bot& plain = bot(add());
    Bot& plain_back = bot(add("orvik:bot", {0, kGround + 1.5, 2}, plain.get_staticdata()));
    EXPECT_FALSE(plain_back.armor);
    EXPECT_TRUE(plain_back.item_texture.empty());
    EXPECT_EQ(textures(plain_back), textures(plain));  // the kind's own look
}

TEST_F(ExtrasTest, ForceFarmingToolSetsHomeAndFarms) {
    int farmed = 0;
    // Replaces the real farming task with a counter that reports success, so the checks show only
    // when the tool starts the task.
    o->task_farming = [&farmed](Bot&) { return ++farmed > 0; };
    Bot& b = bot(add());
    // An open need is planted here so that its clearing by the tool can be seen.
    b.need = std::map<std::string, Need>{{"default:wood", Need{}}};
    const engine::ItemDef* tool = game.registry().item(Orvik::kForceFarming);
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->on_use);
    // Pointing at nothing and then at a player must both leave the count at 0; only the third use,
    // on a bot, farms and sets the home.
    tool->on_use(engine::ItemStack(Orvik::kForceFarming), &player(), engine::PointedThing{});
    EXPECT_EQ(farmed, 0);
    tool->on_use(engine::ItemStack(Orvik::kForceFarming), &player(), engine::PointedThing::object(player().object()));
    EXPECT_EQ(farmed, 0);
    tool->on_use(engine::ItemStack(Orvik::kForceFarming), &player(), engine::PointedThing::object(b.object));
    EXPECT_EQ(farmed, 1);
    EXPECT_FALSE(b.need);
    ASSERT_TRUE(b.home);
    EXPECT_EQ(*b.home, *b.object.get_pos());

    // The crop rows survive the settings file's new node handler table.
    game.run(1.2, 0.1);
    EXPECT_EQ(o->nodes_handler.at("farming:wheat_8").action, "dig");
}

TEST_F(ExtrasTest, ChatCommand) {
    player("ann");
    player("bob");
    game.players().set_player_privs("ann", {"server", "shout"});
    add();
    struct Case {
        std::string param;
        std::string reply;
        bool status;
    };
    int npcs = 0;
    // The expected counts are taken from the live list rather than written as numbers, so they
    // follow whatever the fixture has put into the world.
    for (ObjectRef obj : o->active) npcs += Orvik::is_bot(obj) ? 1 : 0;
    ASSERT_GT(npcs, 0);
    const std::string count = "<orvik> max:10 by self:" + std::to_string(npcs) +
                              " monsters by self:0 bots: " + std::to_string(o->active_num);
    // The cases run in order on one instance and status carries over: the empty call and the count
    // leave it on, and the last leaves it off. When status and count come together, only the
    // status part is answered.
    const Case cases[] = {
        {"status=true", "<orvik> bot status on", true},
        {"", "", true},
        {"count", count, true},
        {"status=false count", "<orvik> bot status off", false},
        {".* status=tru[e]", "", false},  // plain text, never a pattern
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        auto [ok, reply] = game.chat().run_chatcommand("ann", "orvik", c.param);
        EXPECT_TRUE(ok);
        EXPECT_EQ(reply, c.reply);
        EXPECT_EQ(o->status, c.status);
    }
    // Without the privilege, asked again on every call.
    EXPECT_FALSE(game.chat().run_chatcommand("bob", "orvik", "status=true").first);
    EXPECT_FALSE(o->status);
    // Taking server from ann while she keeps shout shows which privilege the command needs. Status
    // is still off from the cases, so a refused call that took effect would show.
    game.players().set_player_privs("ann", {"shout"});
    EXPECT_FALSE(game.chat().run_chatcommand("ann", "orvik", "status=true").first);
    EXPECT_FALSE(o->status);
}

}  // namespace
}  // namespace orvik::test
