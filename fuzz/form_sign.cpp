// Signs: any text submitted is stored as the sign's text, and the sign's form shows it back as it
// is stored.
#include <string>
#include <vector>

#include "engine/form_parser.hpp"
#include "fuzz/check.hpp"
#include "fuzz/game.hpp"

namespace {

// Sets one sign for each input, has the owner open it and lets the driver act on it. After each
// action the form is parsed anew and its text field compared with the sign's metadata, so a text
// that is escaped wrongly on its way into the form shows up as a difference.
engine::Game* game;
fuzz::FormDriver* driver;
const engine::Vec3 kSign{2, fuzz::kGround + 1, 2};

void check_sign(engine::Player&, fuzz::FormDriver::Action) {
    const engine::NodeMeta* meta = game->map().find_meta(kSign);
    FUZZ_CHECK(meta, "the sign keeps its metadata");
    // Asked for by position, so the check does not depend on which player acted or on whether a
    // form is open.
    const std::optional<std::string> form = game->forms().node_formspec(kSign);
    FUZZ_CHECK(form, "the sign has its form");
    const std::vector<engine::FormElement> els = engine::parse_formspec(*form);
    const engine::FormElement* f = engine::find_element(els, "text");
    FUZZ_CHECK(f && f->default_text == meta->get_string("text"),
               "the sign's form shows " + (f ? fuzz::shown(f->default_text) : "nothing") + ", its text is " +
                   fuzz::shown(meta->get_string("text")));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    game = fuzz::make_game({}).release();
    driver = new fuzz::FormDriver(*game);
    driver->open = [](engine::Player& p, FuzzedDataProvider&) { fuzz::rightclick(*game, p, kSign); };
    driver->after_each = check_sign;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fresh_start(*game);
    game->map().set_node(kSign, engine::Node{"default:sign_wall_wood", 0, 1});
    FuzzedDataProvider in(data, size);
    // The sign must already stand here for the click to open its form. No input bytes are used up
    // before the driver plays.
    fuzz::rightclick(*game, *game->players().get(fuzz::kOwner), kSign);
    driver->play(in);
    return 0;
}
