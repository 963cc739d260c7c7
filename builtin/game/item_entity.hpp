#pragma once
// The dropped item: a stack lying loose in the world as an entity of the kind "__builtin:item".
// It falls until it rests on walkable ground, merges into resting stacks of the same item as it
// comes to rest, goes into the inventory of whoever punches it (a hitter without an inventory
// destroys it), is saved with the world and vanishes after the lifetime set by "item_entity_ttl".
//
// Other packages read and write its script fields through ObjectRef::field / set_field:
// "itemstring" (the stack's item text, "" once it is going away), "age" (seconds since it was
// made, time unloaded included), "dropped_by" (who dropped it, nil for nobody), "physical_state"
// (true while it falls) and "always_collect" (kept and saved, not used here).
#include <string>

#include "engine/entity.hpp"
#include "engine/game.hpp"
#include "engine/item.hpp"
#include "engine/object.hpp"
#include "engine/value.hpp"
#include "engine/vec.hpp"

namespace builtin {

inline constexpr const char* kItemEntity = "__builtin:item";
// Lifetime in seconds when "item_entity_ttl" is absent or not a number; 0 or less: no expiry.
inline constexpr double kDefaultItemTtl = 900;

// Adds a dropped item at pos holding the stack; an invalid handle when the entity cannot be added
// (an area not loaded, an empty stack).
engine::ObjectRef spawn_item(engine::Game& game, engine::Vec3 pos, const engine::ItemStack& item);
// The item as an item text or a table {name = ..., count = ..., wear = ..., metadata = ...}.
engine::ObjectRef spawn_item(engine::Game& game, engine::Vec3 pos, const engine::Value& item);

// Visual size and collision half-width of a stack of `count` of at most `max`: 0.2 for one item
// up to 0.3 for a full stack.
double item_size(int count, int max);

class ItemEntity : public engine::Entity {
public:
    ItemEntity(engine::Game& game, double ttl) : game_(game), ttl_(ttl) {}

    std::string itemstring;
    bool physical_state = true;
    double age = 0;
    std::string dropped_by;  // "" for nobody
    engine::Value always_collect;

    // Sets the stack and shows it; a count above the stack's maximum is cut to the maximum.
    void set_item(const std::string& item);
    // Merges own_stack (this entity's, changed to what is left) into the resting `other` of
    // `object`. True when all of it went in: this entity is then removed.
    bool try_merge_with(engine::ItemStack& own_stack, engine::ObjectRef object, ItemEntity& other);

    void on_activate(const std::string& staticdata, double dtime_s) override;
    void on_step(double dtime, const engine::MoveResult& moveresult) override;
    bool on_punch(engine::ObjectRef puncher, double time_from_last_punch, const engine::ToolCapabilities& caps,
                  std::optional<engine::Vec3> dir, int damage) override;
    std::string get_staticdata() override;
    engine::Value field(std::string_view name) const override;
    bool set_field(std::string_view name, engine::Value value) override;

private:
    void set_physical(bool on);
    void show(double size, const std::string& texture);

    engine::Game& game_;
    double ttl_;
    // Marks other packages leave on the item (not saved: they last while it is loaded).
    engine::TablePtr marks_;
};

// Registers the entity kind, reading "item_entity_ttl" once; the package "builtin" does it at
// load.
void register_item_entity(engine::Game& game);

}  // namespace builtin
