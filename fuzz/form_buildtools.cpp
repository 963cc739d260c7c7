// The building tools' forms: any size submitted leaves the copy tool's box within what it can
// scan, and the plan form shows exactly the plan the copy made.
#include <cmath>
#include <set>
#include <string>

#include "engine/facedir.hpp"
#include "engine/form_parser.hpp"
#include "fuzz/check.hpp"
#include "fuzz/game.hpp"
#include "mods/orvik/orvik.hpp"

namespace {

engine::Game* game;
orvik::Orvik* framework;
fuzz::FormDriver* driver;
// The plans copied during this input: the plan form shows one of them.
std::set<std::string> plans;

void open(engine::Player& p, FuzzedDataProvider& in) {
    const engine::Vec3 under(in.ConsumeIntegralInRange(-3, 3), fuzz::kGround, in.ConsumeIntegralInRange(-3, 3));
    if (in.ConsumeBool()) {
        fuzz::use(*game, p, "orvik:copy", under);
        return;
    }
    p.set_look_horizontal(in.ConsumeIntegralInRange(0, 3) * 1.5707963267948966);
    if (auto plan = framework->copy_plan(under, engine::dir_to_facedir(p.get_look_dir()))) plans.insert(*plan);
    fuzz::place(*game, p, "orvik:copy", under);
}

void check(engine::Player&, fuzz::FormDriver::Action) {
    if (framework->buildingtool) {
        const engine::Vec3 s = *framework->buildingtool;
        for (double v : {s.x, s.y, s.z})
            FUZZ_CHECK(v >= 0 && v <= orvik::Orvik::kMaxCopySize && v == std::floor(v), "the box size is whole and bounded");
    }
    for (const char* name : {fuzz::kOwner, fuzz::kStranger}) {
        const std::optional<engine::OpenForm> form = game->forms().open_form(name);
        if (!form || form->formname != "orvik.buildxyX") continue;
        const engine::FormElement* text = engine::find_element(form->elements, "text");
        FUZZ_CHECK(text && plans.contains(text->default_text),
                   "the plan form shows a plan that was not copied: " + (text ? fuzz::shown(text->default_text) : ""));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    game = fuzz::make_game({}).release();
    framework = fuzz::table<orvik::Orvik>(*game, "orvik");
    driver = new fuzz::FormDriver(*game);
    driver->open = open;
    driver->after_each = check;
    // Something to copy: a few nodes near the origin.
    for (int i = 0; i < 6; ++i)
        game->map().set_node({double(i - 3), fuzz::kGround + 1, double(i % 3)}, engine::Node{i % 2 ? "default:wood" : "default:glass", 0, 0});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fresh_start(*game);
    framework->buildingtool.reset();
    framework->buildtool_users.clear();
    plans.clear();
    FuzzedDataProvider in(data, size);
    open(*game->players().get(fuzz::kOwner), in);
    driver->play(in);
    return 0;
}
