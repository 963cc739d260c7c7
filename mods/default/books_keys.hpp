#pragma once
// What books and keys do: books that their author writes and others read page by page, their
// copying in the craft grid, the skeleton key that makes keys for locks and the key that opens
// them.
#include <optional>
#include <string>
#include <string_view>

#include "engine/actor.hpp"
#include "engine/game.hpp"
#include "engine/item.hpp"

namespace default_ {

inline constexpr int kLinesPerPage = 14;

// Pages of a text: its lines (newlines + 1) over kLinesPerPage, rounded up.
int book_page_count(std::string_view text);

// The use action of both book items: the author gets the edit form, anyone else the read form at
// the page the book is at. Returns the stack, with older book data turned into fields.
engine::ItemStack book_on_use(engine::Game& game, engine::ItemStack stack, engine::Actor& user);

// A new lock secret: 16 lower-case hexadecimal digits from the system's secure source.
std::string make_key_secret();

}  // namespace default_
