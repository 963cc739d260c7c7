// Books: whatever is submitted, a written book's form shows its stored title and text back as they
// are stored, and a stranger holding the owner's book cannot rewrite it.
#include <string>

#include "engine/form_parser.hpp"
#include "fuzz/check.hpp"
#include "fuzz/game.hpp"

namespace {

// Drives book forms through two players: the owner starts with two plain books, the stranger with
// a finished one that bears the owner's name. One game and one driver are built at start and serve
// every input, so each input first resets and restocks both players and opens their books, then
// hands its bytes to the driver. After each action a hook compares the stranger's held book with a
// newly built copy, and the owner's form with the metadata of the book in hand.
engine::Game* game;
fuzz::FormDriver* driver;

// Serves both as the book given to the stranger and as the reference it is compared with, so it
// must return the same metadata on each call. The comparison takes in page and page_max too.
engine::ItemStack owners_book() {
    engine::ItemStack book("default:book_written");
    book.meta.set_string("owner", fuzz::kOwner);
    book.meta.set_string("title", "Notes");
    book.meta.set_string("text", "first line\nsecond line");
    book.meta.set_string("page", "1");
    book.meta.set_string("page_max", "1");
    return book;
}

void open_book(engine::Player& p) { game->interact().use_item(p, engine::PointedThing::nothing()); }

// The owner's view of the book in the hand shows what it holds.
void check_shown(engine::Player& p) {
    const engine::ItemStack book = p.get_wielded_item();
    if (book.name != "default:book_written" || book.meta.get_string("owner") != p.name()) return;
    // Reopened here so that the form is built from the metadata as the last action left it; the
    // next action then starts with this form open.
    open_book(p);
    const std::optional<engine::OpenForm> form = game->forms().open_form(p.name());
    FUZZ_CHECK(form && form->formname == "default:book", "the book's form opens");
    const engine::FormElement* title = engine::find_element(form->elements, "title");
    const engine::FormElement* text = engine::find_element(form->elements, "text");
    FUZZ_CHECK(title && title->default_text == book.meta.get_string("title"),
               "the form shows the title " + fuzz::shown(book.meta.get_string("title")));
    FUZZ_CHECK(text && text->default_text == book.meta.get_string("text"),
               "the form shows the text " + fuzz::shown(book.meta.get_string("text")));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    game = fuzz::make_game({}).release();
    driver = new fuzz::FormDriver(*game);
    driver->open = [](engine::Player& p, FuzzedDataProvider&) { open_book(p); };
    driver->after_each = [](engine::Player& p, fuzz::FormDriver::Action) {
        engine::Player& bob = *game->players().get(fuzz::kStranger);
        const engine::ItemStack held = bob.get_wielded_item();
        // The stranger may hold something else by now; only a written book in the hand is
        // compared.
        if (held.name == "default:book_written")
            FUZZ_CHECK(held.meta == owners_book().meta, "a stranger rewrote the owner's book");
        if (p.name() == fuzz::kOwner) check_shown(p);
    };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fresh_start(*game);
    engine::Player& ann = *game->players().get(fuzz::kOwner);
    engine::Player& bob = *game->players().get(fuzz::kStranger);
    fuzz::FormDriver::stock(ann, {"default:book 2"});
    fuzz::FormDriver::stock(bob, {});
    bob.set_wielded_item(owners_book());
    open_book(ann);
    open_book(bob);
    FuzzedDataProvider in(data, size);
    driver->play(in);
    return 0;
}
