// Signs that players write on, ladders and the wooden fences.
#include "mods/default/furniture.hpp"

#include <algorithm>
#include <vector>

#include "engine/actor.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "mods/default/default.hpp"
#include "platform/packages/default_base/default_base.hpp"
#include "platform/packages/furnace/furnace.hpp"
#include "platform/packages/torch/torch.hpp"

namespace default_ {

namespace {

// Builds one wall sign whose names all derive from `material`: "steel" gives the node
// default:sign_wall_steel, the tile default_sign_wall_steel.png and the item image
// default_sign_steel.png. `word` only enters the description. What a player writes is kept in the
// metadata of the placed node, not in the definition.
void register_sign(engine::Game& game, const std::string& material, const std::string& word,
                   const engine::Groups& groups, const engine::NodeSounds& sounds) {
    // Both callbacks below are stored with the node and run long after this call, so they keep a
    // pointer to the game, which has to outlive the registered definition.
    engine::Game* g = &game;
    engine::NodeDef d;
    d.name = "default:sign_wall_" + material;
    d.description = word + " Sign";
    d.drawtype = "nodebox";
    d.tiles = {"default_sign_wall_" + material + ".png"};
    d.inventory_image = "default_sign_" + material + ".png";
    d.wield_image = d.inventory_image;
    d.paramtype = "light";
    d.paramtype2 = "wallmounted";
    d.sunlight_propagates = true;
    d.walkable = false;
    d.is_ground_content = false;
    d.legacy_wallmounted = true;
    d.node_box.type = "wallmounted";
    // The board is 14/16 by 10/16 and 1/16 thick, flush with its support: y from 0.4375 to 0.5
    // under a ceiling, -0.5 to -0.4375 on a floor. For a side wall the same thin slice lies along
    // x.
    d.node_box.wall_top = {engine::Box{-0.4375, 0.4375, -0.3125, 0.4375, 0.5, 0.3125}};
    d.node_box.wall_bottom = {engine::Box{-0.4375, -0.5, -0.3125, 0.4375, -0.4375, 0.3125}};
    d.node_box.wall_side = {engine::Box{-0.5, -0.3125, -0.4375, -0.4375, 0.3125, 0.4375}};
    d.groups = groups;
    d.sounds = sounds;
    // The form's field is called "text", the same key that on_receive_fields looks up. Renaming
    // one without the other would make each submission return early with nothing stored.
    d.on_construct = [g](engine::Vec3 pos) {
        if (engine::NodeMeta* meta = g->map().get_meta(pos)) meta->set_string("formspec", "field[text;;${text}]");
    };
    d.on_receive_fields = [g](engine::Vec3 pos, const std::string&, const engine::FormFields& fields,
                              engine::Actor* sender) {
        if (!sender) return;
        const std::string name = sender->get_player_name();
        // Protection is tested before the fields are looked at, so a reply from a player without
        // rights is recorded as a violation even when it carries no text. The test has to stay
        // ahead of the metadata writes.
        if (g->protection().is_protected(pos, name)) {
            g->protection().record_protection_violation(pos, name);
            return;
        }
        auto it = fields.find("text");
        if (it == fields.end()) return;
        engine::NodeMeta* meta = g->map().get_meta(pos);
        if (!meta) return;
        const std::string& text = it->second;
        // Logged after all the early returns, so an entry stands for text that is about to be
        // stored. Only the log gets the flattened copy; line breaks survive in both metadata
        // strings.
        g->log().action("default", name + " wrote \"" + one_line(text) + "\" to sign at " + engine::to_string(pos));
        meta->set_string("text", text);
        meta->set_string("infotext", "\"" + text + "\"");
    };
    game.registry().register_node(std::move(d));
}

void register_ladder(engine::Game& game, const std::string& name, const std::string& description,
                     const std::string& texture, const engine::Groups& groups, const engine::NodeSounds& sounds,
                     bool legacy_wallmounted) {
    engine::NodeDef d;
    d.name = name;
    d.description = description;
    d.drawtype = "signlike";
    d.tiles = {texture};
    d.inventory_image = texture;
    d.wield_image = texture;
    d.paramtype = "light";
    d.paramtype2 = "wallmounted";
    d.sunlight_propagates = true;
    d.walkable = false;
    d.climbable = true;
    d.is_ground_content = false;
    d.legacy_wallmounted = legacy_wallmounted;
    // The box names a type but no extents, so the selectable shape comes from the defaults of
    // NodeBox.
    engine::NodeBox sel;
    sel.type = "wallmounted";
    d.selection_box = sel;
    d.groups = groups;
    d.sounds = sounds;
    game.registry().register_node(std::move(d));
}

// A fence has two pictures: `texture` belongs to the fence node, while `planks_texture` is only
// used to compose the item image in register_furniture.
struct FenceRow {
    const char* name;
    const char* description;
    const char* texture;
    const char* material;
    const char* planks_texture;
    int choppy;
    int flammable;
};

const FenceRow kFences[] = {
    {"default:fence_wood", "Wooden Fence", "default_fence_wood.png", "default:wood", "default_wood.png", 2, 2},
    {"default:fence_acacia_wood", "Acacia Fence", "default_fence_acacia_wood.png", "default:acacia_wood",
     "default_acacia_wood.png", 2, 2},
    {"default:fence_junglewood", "Jungle Wood Fence", "default_fence_junglewood.png", "default:junglewood",
     "default_junglewood.png", 2, 2},
    {"default:fence_pine_wood", "Pine Fence", "default_fence_pine_wood.png", "default:pine_wood",
     "default_pine_wood.png", 3, 3},
    {"default:fence_aspen_wood", "Aspen Fence", "default_fence_aspen_wood.png", "default:aspen_wood",
     "default_aspen_wood.png", 3, 3},
};

}  // namespace

std::string one_line(std::string_view text) {
    std::string out(text);
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 letters, would be
    // negative, pass the test for less than 0x20 and be blanked. Each replacement is one byte for
    // one, so the length stays the same and "a\nb" becomes "a b".
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return out;
}

void register_furniture(engine::Game& game, Default&) {
    register_sign(game, "wood", "Wooden",
                  {{"choppy", 2}, {"attached_node", 1}, {"flammable", 2}, {"oddly_breakable_by_hand", 3}},
                  default_base::node_sound_wood_defaults());
    register_sign(game, "steel", "Steel", {{"cracky", 2}, {"attached_node", 1}},
                  default_base::node_sound_metal_defaults());

    register_ladder(game, "default:ladder_wood", "Wooden Ladder", "default_ladder_wood.png",
                    {{"choppy", 2}, {"oddly_breakable_by_hand", 3}, {"flammable", 2}},
                    default_base::node_sound_wood_defaults(), true);
    register_ladder(game, "default:ladder_steel", "Steel Ladder", "default_ladder_steel.png", {{"cracky", 2}},
                    default_base::node_sound_metal_defaults(), false);

    for (const FenceRow& f : kFences) {
        // The item image is layered from left to right: overlay, planks, overlay again. The
        // closing modifier makes the colour 255,126,126 transparent, so it has to come after the
        // last overlay to cut the fence's outline out of the planks.
        const std::string image = std::string("default_fence_overlay.png^") + f.planks_texture +
                                  "^default_fence_overlay.png^[makealpha:255,126,126";
        default_base::register_fence(
            game, f.name,
            default_base::FenceDef{.description = f.description,
                                   .texture = f.texture,
                                   .inventory_image = image,
                                   .wield_image = image,
                                   .material = f.material,
                                   .groups = {{"choppy", f.choppy}, {"oddly_breakable_by_hand", 2},
                                              {"flammable", f.flammable}},
                                   .sounds = default_base::node_sound_wood_defaults()});
    }

    // The furnishing nodes the base package relies on but defines elsewhere.
    torch::register_torch(game);
    furnace::register_furnace(game);
}

}  // namespace default_
