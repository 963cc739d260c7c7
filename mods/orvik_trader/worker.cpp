// The worker kind: a bot that takes a standing order to fetch and deliver through its order form.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/chat.hpp"
#include "engine/form_parser.hpp"
#include "engine/forms.hpp"
#include "engine/inventory.hpp"
#include "engine/item.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "mods/orvik_trader/orvik_trader.hpp"

namespace orvik_trader {

using engine::ObjectRef;
using engine::Vec3;
using orvik::Bot;

namespace {

// Runs a bot that carries out one player's standing order over and over: dig listed nodes or empty
// a container, then place a node or fill another container. click opens the order form; its
// closing submission comes back through the shared handler to fields, which checks it and replaces
// the bot's Fields as a whole. on_step then alternates between work_step 1 and 2, planning a walk
// in one tick, following it in later ones and acting in arrive. Worker keeps no state of its own:
// the order lives in the bot's Fields, the open forms in the trader's table.
constexpr const char* kWorkerKind = "worker";
constexpr const char* kWorkerPrefix = "worker: ";
constexpr const char* kWorkWalk = "orvik_worker";
// What an order digs of each listed node before the worker checks its load.
constexpr int kDigNeed = 10;

constexpr const char* kNoDimensions = "not all dimensions (x,y,z) is added";

std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    // Empty pieces are dropped, so "1,,3" gives two pieces and an empty text gives none; spaces
    // are kept. After the last piece start lies beyond the end, which stops the loop.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : ",") + p;
    return out;
}

std::string place_text(const std::optional<Vec3>& p, const std::string& name) {
    if (!p) return "";
    // The same layout that split and position read, such as 10,5,-3,main, so an order shown in the
    // form can be sent back unchanged.
    return join({engine::format_number(p->x), engine::format_number(p->y), engine::format_number(p->z), name});
}

// A position from the first three pieces; nothing when one is missing or no finite number.
std::optional<Vec3> position(const std::vector<std::string>& parts) {
    if (parts.size() < 3) return std::nullopt;
    double c[3];
    for (int i = 0; i < 3; ++i) {
        const std::optional<double> n = engine::parse_number(parts[size_t(i)]);
        if (!n || !std::isfinite(*n)) return std::nullopt;
        c[i] = *n;
    }
    return engine::round(Vec3(c[0], c[1], c[2]));
}

// One instance serves all worker bots. Its references need the game and the table to outlive the
// callbacks that hold it.
struct Worker {
    engine::Game& game;
    OrvikTrader& t;
    orvik::Orvik& o;

    void tell(const std::string& player, const std::string& text) {
        game.chat().send_chat_message_to_player(player, text);
    }

    std::string form_text(Bot& bot) {
        const Fields& f = OrvikTrader::fields(bot);
        const std::string fetch = f.work_take ? place_text(f.work_take, f.work_take_name) : join(f.work_dig);
        const std::string deliver =
            f.work_add ? place_text(f.work_add, f.work_add_name) : place_text(f.work_place, f.work_place_name);
        std::string text = "size[10,4]";
        text += "dropdown[0,0;10;work1;dig,take from inventory;" + std::string(f.work_take ? "2" : "1") + "]";
        text += "field[0,1;10,1;work2;;" + engine::formspec_escape(fetch) + "]";
        text += "dropdown[0,2;10,4;work3;place,add to inventory;" + std::string(f.work_add ? "2" : "1") + "]";
        text += "field[0,3;10,1;work4;;" + engine::formspec_escape(deliver) + "]";
        text += "button_exit[0,3.2;2,2;order;order]";
        text += "tooltip[work2;" +
                engine::formspec_escape(
                    "dig: default:dirt,group:stone...\ntake: x,y,z,inventory_name (default inventory name is main)") +
                "]";
        text += "tooltip[work4;" +
                engine::formspec_escape(
                    "place: default:dirt,group:stone...\nadd: x,y,z,inventory_name (default inventory name is main)") +
                "]";
        return text;
    }

    void form2(Bot& bot, const std::string& player) { t.show(bot, player, kWorkerForm, form_text(bot)); }

    bool spawn(Bot& bot) {
        bot.botname = kWorkerPrefix + bot.botname;
        o.show_name(bot);
        return false;
    }

    bool click(Bot& bot, ObjectRef clicker) {
        if (!clicker.is_player()) return false;
        const std::string name = clicker.get_player_name();
        Fields& f = OrvikTrader::fields(bot);
        // A bot under someone else's order opens no form, so only the player who gave the order
        // can replace it.
        if (f.work_name && *f.work_name != name) return true;
        f.offering = true;
        if (std::optional<Vec3> at = clicker.get_pos()) o.lookat(bot, *at);
        form2(bot, name);
        return true;
    }

    // The order form's submission; the trader's handler has checked the worker is there.
    void fields(engine::Actor& player, Bot& bot, const engine::FormFields& sent) {
        const std::string name = player.get_player_name();
        // The order button is a button_exit, so pressing it also sends quit; changing a dropdown
        // submits without it and must not end the dealing.
        if (!sent.count("quit")) return;  // only closing submissions count
        Fields& f = OrvikTrader::fields(bot);
        if (!sent.count("order")) {
            t.release(name);
            if (o.give_to_bot) o.give_to_bot(bot, player.object());
            return;
        }
        // Two players may have had the form of an unordered worker open: without this the second
        // would overwrite the order the first gave.
        if (f.work_name && *f.work_name != name) {
            t.release(name);
            return;
        }
        auto get = [&sent](const char* key) {
            auto it = sent.find(key);
            return it == sent.end() ? std::string() : it->second;
        };
        // Collected apart from the bot's Fields, so a refusal halfway through leaves the standing
        // order as it was. Members not set below keep their defaults, such as main for the list
        // names.
        Fields order;
        const std::vector<std::string> fetch = split(get("work2"));
        if (get("work1") == "take from inventory") {
            order.work_take = position(fetch);
            if (!order.work_take) return refuse(name, kNoDimensions);
            if (fetch.size() > 3) order.work_take_name = fetch[3];
        } else {
            for (const std::string& piece : fetch) {
                const bool group = piece.find("group:") != std::string::npos;
                if (!group && !game.registry().node(piece)) return refuse(name, piece + " is not a node or group");
                order.work_dig.push_back(piece);
            }
        }
        const std::vector<std::string> deliver = split(get("work4"));
        if (get("work3") == "add to inventory") {
            order.work_add = position(deliver);
            if (!order.work_add) return refuse(name, kNoDimensions);
            if (deliver.size() > 3) order.work_add_name = deliver[3];
        } else {
            order.work_place = position(deliver);
            if (!order.work_place) return refuse(name, kNoDimensions);
            // Unlike a list name, the node has no default: 10,5,-3 alone is refused, while
            // 10,5,-3,default:dirt passes if that node is registered.
            if (deliver.size() < 4) return refuse(name, "void position or node");
            if (!game.registry().node(deliver[3])) return refuse(name, deliver[3] + " is not a node");
            order.work_place_name = deliver[3];
        }
        order.work_name = name;
        order.work_step = 1;
        // Carried over because the move below replaces every field; release then clears it unless
        // another player's entry still names the bot. The move also drops work_path, so no arrival
        // at the old target follows.
        order.offering = f.offering;
        // The mining of an older order would go on digging its list instead of the new one.
        if (!bot.mine.is_nil() && o.exit_mine) o.exit_mine(bot);
        f = std::move(order);
        t.release(name);
    }

    // A refused order changes nothing; the form stays closed.
    void refuse(const std::string& player, const std::string& why) {
        tell(player, why);
        t.release(player);
    }

    // The container list at pos, when the order's giver may use it.
    engine::Inventory* container(const Fields& f, Vec3 pos, const std::string& list) {
        // work_name must be set here: on_step returns early for a bot without an order.
        engine::NodeMeta* meta = game.map().get_meta(pos);
        if (!meta) return nullptr;
        const std::string owner = meta->get_string("owner");
        if (!owner.empty() && owner != *f.work_name) return nullptr;
        // Else an order would let its giver empty or fill containers protected against them.
        if (game.protection().is_protected(pos, *f.work_name)) return nullptr;
        if (!meta->inventory().has_list(list)) return nullptr;
        return &meta->inventory();
    }

    void take(Bot& bot, Fields& f) {
        engine::Inventory* inv = container(f, *f.work_take, f.work_take_name);
        if (!inv || !o.invadd) return;
        // A copy, so each stack can still be read after its slot has been emptied.
        const std::vector<engine::ItemStack> stacks = inv->get_list(f.work_take_name);
        for (size_t i = 0; i < stacks.size(); ++i) {
            const engine::ItemStack& s = stacks[i];
            // The worker keeps counts only: wear and metadata would be lost, so such stacks stay.
            if (s.empty() || s.wear != 0 || !s.meta.empty() || !game.registry().is_registered(s.name)) continue;
            inv->set_stack(f.work_take_name, int(i) + 1, engine::ItemStack());  // slots count from 1
            o.invadd(bot, s.name, s.count, true);
        }
    }

    void add(Bot& bot, Fields& f) {
        engine::Inventory* inv = container(f, *f.work_add, f.work_add_name);
        if (!inv || !o.invadd) return;
        // invadd changes the bot's inventory, so the loop runs over a copy.
        const std::map<std::string, int> held = bot.inv;
        for (const auto& [item, count] : held) {
            if (count <= 0 || !game.registry().is_registered(item)) continue;
            const engine::ItemStack stack(item, count);
            // All or nothing for each item: with 30 held and room for 20, the worker keeps all 30
            // for a later visit.
            if (!inv->room_for_item(f.work_add_name, stack)) continue;
            inv->add_item(f.work_add_name, stack);
            o.invadd(bot, item, -count, true);
        }
    }

    void arrive(Bot& bot, Fields& f) {
        // Cleared so that the end of this walk is not taken for the end of the next one.
        bot.done.clear();
        bot.arrived.clear();
        // Copied, since work_path is reset before the order's step is carried out.
        const Vec3 target = *f.work_path;
        o.lookat(bot, target);
        f.work_path.reset();
        if (f.work_step == 1 && f.work_take) {
            take(bot, f);
            // The step moves on even if nothing was taken, so a missing, barred or empty container
            // sends the worker on to deliver and does not hold it here.
            f.work_step = 2;
        } else if (f.work_step == 2 && f.work_place) {
            // The framework's placing asks no protection: an order would build where its giver may not.
            if (o.place && !game.protection().is_protected(*f.work_place, *f.work_name))
                o.place(bot, *f.work_place, f.work_place_name);
            f.work_step = 1;
        } else if (f.work_step == 2 && f.work_add) {
            add(bot, f);
            f.work_step = 1;
        }
    }

    bool on_step(Bot& bot, double) {
        Fields* fp = OrvikTrader::find_fields(bot);
        // The flag alone is not enough: watched drops the entries of players who left and may
        // clear it, and the order then resumes in the same tick.
        if (fp && fp->offering && t.watched(bot)) {
            if (o.rndwalk) o.rndwalk(bot, false);
            if (o.stand) o.stand(bot);
            return true;
        }
        if (!fp || !fp->work_name) return false;
        Fields& f = *fp;

        if (f.work_path && !bot.path.empty()) {
            o.path(bot);
            if (!bot.object.valid()) return true;
            const std::optional<Vec3> at = bot.object.get_pos();
            bool there = bot.done == "path";
            // Being near counts as arrival too, if the target is within arm and in sight. The
            // sight test runs only on ticks picked by chance, and an unknown answer counts as no.
            if (!there && at && engine::distance(*at, *f.work_path) <= bot.arm && o.chance(10))
                there = o.visiable(*at, *f.work_path).value_or(false);
            if (there) arrive(bot, f);
            return true;
        }
        if (f.work_path && bot.path.empty()) f.work_path.reset();  // the walk was taken over or ended

        if (f.work_step == 1 && !f.work_dig.empty()) {
            // With no mining under way it is started here, and false leaves the digging to the
            // framework; later ticks only look at what was collected.
            if (!!bot.mine.is_nil()) {
                if (o.add_mine) o.add_mine(bot, f.work_dig, kDigNeed, orvik::Orvik::MineWant{});
                bot.crafting = 0;
                return false;
            }
            // From time to time the load is checked: ten of one item, the same number as kDigNeed,
            // end the mining and begin the delivery. The break follows exit_mine at once, so the
            // loop does not go on over an inventory that call may have changed.
            if (o.chance(20))
                for (const auto& [item, count] : bot.inv)
                    if (count > 9) {
                        if (o.exit_mine) o.exit_mine(bot);
                        f.work_step = 2;
                        break;
                    }
            return false;
        }

        std::optional<Vec3> target;
        if (f.work_step == 1 && f.work_take) target = f.work_take;
        else if (f.work_step == 2) target = f.work_place ? f.work_place : f.work_add;
        if (!target) return false;
        const std::optional<Vec3> here = bot.object.get_pos();
        if (!here) return false;
        const Vec3 own = engine::round(*here);
        // The walk goes to a cell near the target, not into it, because the target is a container
        // or the spot to be built on.
        const std::optional<Vec3> cell = o.neartarget(bot, *target, int(bot.arm), 0, -1);
        if (!cell || !bot.object.valid()) return false;
        Vec3 from = own - Vec3(0, 1, 0);
        Vec3 to = *cell;
        std::optional<orvik::Path> way = o.creatpath(bot, from, to);
        // Nothing has been stored yet, so a failed search leaves the order as it was and a later
        // tick tries again.
        if (!bot.object.valid() || !way || way->empty()) return false;
        bot.path = std::move(*way);
        bot.pathn = 1;
        bot.done.clear();
        bot.path_owner = kWorkWalk;
        bot.arrived.clear();
        // The order's own target, not the cell walked to: arrive turns towards it and the reach
        // test above measures to it. Setting it switches the following ticks to the walking
        // branch.
        f.work_path = *target;
        return false;
    }
};

}  // namespace

void load_worker(engine::Game& game, OrvikTrader& table) {
    // The callbacks share ownership of w, so it lives as long as the last of them. It holds only
    // plain references to the table, so the callbacks stored in that table form no ownership
    // cycle.
    auto w = std::make_shared<Worker>(Worker{game, table, table.orvik});
    table.form2 = [w](Bot& bot, const std::string& player) { w->form2(bot, player); };
    table.worker_fields = [w](engine::Actor& player, Bot& bot, const engine::FormFields& sent) {
        w->fields(player, bot, sent);
    };
    orvik::BotDef def;
    def.name = kWorkerKind;
    def.texture = std::vector<std::string>{"orvik_worker.png"};
    def.hp = 40;
    def.name_color = "ffff00";
    def.building = 0;
    def.crafting = 0;
    def.annoyed_by_staring = 0;
    def.spawn = [w](Bot& b) { return w->spawn(b); };
    def.click = [w](Bot& b, ObjectRef clicker) { return w->click(b, clicker); };
    def.on_step = [w](Bot& b, double dtime) { return w->on_step(b, dtime); };
    table.orvik.create_bot(def);
}

}  // namespace orvik_trader
