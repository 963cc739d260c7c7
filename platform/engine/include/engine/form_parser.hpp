#pragma once
// Form texts: escaping and a tolerant parser into elements, so the console and tests can find
// what a form offers (buttons, fields, drop-downs, lists) without a renderer.
//
// A form text is a sequence of elements "type[arg;arg;...]". Arguments are separated by ";",
// parts of an argument (positions, sizes, item lists) by ",". A backslash makes the next
// character plain text: formspec_escape() is the way to put any text into a form.
//
// The parser never fails: an unknown element is kept with its type and arguments, an element
// with too few arguments keeps what it has (missing ones read as empty), text outside elements is
// skipped and an unterminated last element is read up to the end of the text.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types.hpp"

namespace engine {

// Escapes \ [ ] ; and , with a backslash.
std::string formspec_escape(std::string_view text);
// Undoes formspec_escape: a backslash and the character after it become that character
// (a lone backslash at the end is kept).
std::string formspec_unescape(std::string_view text);
// The text in a colour ("#RGB", "#RRGGBB" or a colour name such as "yellow") for forms and
// chat, white again after it: "\x1b(c@" color ")" text "\x1b(c@#FFFFFF)". A colour that is not
// one of those forms leaves the text plain.
std::string colorize(std::string_view color, std::string_view text);
// The escape that sets the background colour of the text after it: "\x1b(b@" color ")"; the same
// colours as colorize, the empty text for any other.
std::string background_escape(std::string_view color);

struct FormElement {
    std::string type;                   // "size", "button", "field", ... as written (trimmed)
    std::vector<std::string> args;      // ";"-separated arguments, unescaped
    std::vector<std::string> raw_args;  // the same, as written (still escaped)

    // Filled for the element types that have them (see parse_formspec).
    std::string name;          // the field name a submission carries
    std::string label;         // button text, field label, checkbox label, label text
    std::string default_text;  // field and text area default, tooltip text
    std::vector<std::string> items;  // drop-down, table and text list entries, tab captions
    int selected = 0;                // 1-based selected entry; 0 none
    double x = 0, y = 0, w = 0, h = 0;
    bool has_pos = false, has_size = false;
    std::string texture;        // image, background, image button (normal picture)
    std::string pressed_texture;  // image button
    std::string item;           // item image, item image button
    std::string location;       // list and list ring: "current_player", "context", "nodemeta:x,y,z", ...
    std::string list;           // list and list ring
    int start_index = 0;        // list: 0-based first slot shown
    bool exit = false;          // pressing it closes the form (exit buttons)
    bool index_event = false;   // drop-down sending its index instead of its text

    // Whether a submission of the form may carry this element's name.
    bool submits() const;
    bool is_button() const;
    bool is_text_input() const;  // field, password field, editable text area
};

// Known element types and what they fill:
//   size[w,h(;fixed)]                                 w, h
//   label[x,y;text]  vertlabel[x,y;text]              pos, label
//   button / button_exit[x,y;w,h;name;label]          pos, size, name, label (exit)
//   image_button / image_button_exit[x,y;w,h;texture;name;label(;noclip;drawborder;pressed)]
//   item_image_button[x,y;w,h;item;name;label]
//   field[x,y;w,h;name;label;default]  field[name;label;default]  pwdfield[x,y;w,h;name;label]
//   textarea[x,y;w,h;name;label;default]              (an empty name makes it read-only)
//   dropdown[x,y;w(,h);name;item,item,...;selected(;index_event)]
//   checkbox[x,y;name;label;selected]                 selected 1 when "true"
//   list[location;list;x,y;w,h;start]  listring[location;list]  listring[]
//   image[x,y;w,h;texture]  item_image[x,y;w,h;item]  background / background9[x,y;w,h;texture;...]
//   tooltip[name;text;...]  tooltip[x,y;w,h;text;...] name, default_text
//   table / textlist[x,y;w,h;name;cell,cell,...;selected]
//   tabheader[x,y;name;caption,caption,...;selected;...]
//   field_close_on_enter[name;bool], listcolors, bgcolor, tablecolumns, tableoptions, ... raw args
std::vector<FormElement> parse_formspec(std::string_view formspec);

// Elements a player can press: buttons, exit buttons, image and item-image buttons.
std::vector<const FormElement*> buttons(const std::vector<FormElement>& elements);
// Fields, password fields and editable text areas.
std::vector<const FormElement*> text_fields(const std::vector<FormElement>& elements);
std::vector<const FormElement*> elements_of(const std::vector<FormElement>& elements, std::string_view type);
// The first element that submits under this name; null if none.
const FormElement* find_element(const std::vector<FormElement>& elements, std::string_view name);

// What a client sends for this form: every text input with its default text (or the one given in
// `texts`), every drop-down with its selected entry's text (or the given one), checkboxes as
// "true"/"false"; the pressed button's name with its label ("" presses nothing). Pressing an exit
// button, or `quit`, adds "quit" = "true". Names in `texts` that the form lacks are sent too (a
// forged submission is what the server must cope with).
FormFields form_submission(const std::vector<FormElement>& elements, const std::string& pressed,
                           const std::map<std::string, std::string>& texts = {}, bool quit = false);

}  // namespace engine
