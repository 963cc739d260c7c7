#pragma once
// The terminal front of forms: a form text shown as lines, its buttons as numbered choices, its
// fields typed by name. A choice is a submission, made as a client would make it.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/form_parser.hpp"
#include "engine/types.hpp"

namespace voxelgame {

// A name such as "btn_adventure" as a player reads it: "Adventure".
std::string label_from_name(std::string_view name);
// The text without the colour and style escapes of forms and chat ("\x1b(c@#FF0000)" and the
// like), which a terminal would print as noise.
std::string plain_text(std::string_view text);

class FormView {
public:
    FormView() = default;
    explicit FormView(std::string_view formspec);

    const std::string& formspec() const { return formspec_; }
    const std::vector<engine::FormElement>& elements() const { return elements_; }
    // The choices are the buttons and each tab of a tab header, in form order.
    size_t choice_count() const { return choices_.size(); }
    // 1-based.
    const engine::FormElement& choice(size_t n) const { return elements_[choices_.at(n - 1).element]; }
    // What the player calls choice n: a tab by its caption; a button by its label (with its
    // tooltip), else its tooltip, else the item an item button shows, else a label made from its
    // name. Image buttons mostly carry no text: their picture is what they mean, and a terminal
    // shows no picture.
    std::string choice_name(size_t n) const;

    // The form as text: labels and read-only texts, fields with what is typed into them, lists,
    // and the numbered choices. Every line ends with a line break.
    std::string render() const;
    // The submission of pressing choice n with what was typed; nothing (and *error) when there
    // is no such choice.
    std::optional<engine::FormFields> press(long n, std::string* error = nullptr) const;
    // Types into a field (or picks a drop-down entry, ticks a checkbox with "true"/"false").
    // False (and *error) when the form has no such input or the entry is not offered.
    bool set(const std::string& field, const std::string& text, std::string* error = nullptr);
    // The submission of closing the form.
    engine::FormFields quit() const;

private:
    std::string text_of(const engine::FormElement& e) const;

    std::string formspec_;
    std::vector<engine::FormElement> elements_;
    struct Choice {
        size_t element;
        int tab;  // 1-based tab of a tab header; 0 for a button
    };
    std::vector<Choice> choices_;
    std::map<std::string, std::string> tooltips_;  // by element name
    std::map<std::string, std::string> texts_;
};

// An answer to a form, as typed: "N" presses choice N, "set FIELD TEXT" types, "quit" closes,
// "" shows the form again.
struct FormAnswer {
    enum class Kind { show, press, set, quit, invalid };
    Kind kind = Kind::show;
    long number = 0;
    std::string field, text;
    std::string error;  // for invalid
};
FormAnswer parse_form_answer(std::string_view text);

// Words split at blanks and tabs.
std::vector<std::string> split_words(std::string_view text);
std::string_view trim_blanks(std::string_view text);
// The text after the first n words, blanks around it removed.
std::string_view after_words(std::string_view text, size_t n);

}  // namespace voxelgame
