/*
 * Turns a form text into numbered terminal choices and named fields, and a typed answer into a
 * form submission. The FormView constructor parses the text once and fixes the order of the
 * choices; choice_name, render and press all number from that list. Text stored by set is keyed by
 * field name and is what later render, press and quit calls use. parse_form_answer only classifies
 * a typed line without knowing the form, so whether a choice or field exists is checked in press
 * and set.
 */
#include "app/voxelgame/front.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/value.hpp"

namespace voxelgame {

using engine::FormElement;
using engine::FormFields;

// The result is a view into the caller's characters, so it must not outlive them. A carriage
// return counts as a blank, a line feed does not.
std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') ++i;
        // Blanks at the end of the text leave start equal to i, so no empty word is added.
        if (i > start) out.emplace_back(text.substr(start, i - start));
    }
    return out;
}

// Cuts the text itself instead of joining split words, so blanks inside the rest survive: "set
// name a  b" with n = 2 gives "a  b". With n words or fewer the result is empty.
std::string_view after_words(std::string_view text, size_t n) {
    text = trim_blanks(text);
    for (size_t k = 0; k < n && !text.empty(); ++k) {
        size_t end = text.find_first_of(" \t");
        text = end == std::string_view::npos ? std::string_view{} : trim_blanks(text.substr(end));
    }
    return text;
}

std::string label_from_name(std::string_view name) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start <= name.size()) {
        // Without a further underscore find gives npos, which min turns into the end of the name;
        // start then passes name.size() and the loop ends. Doubled underscores give empty pieces,
        // which are skipped.
        size_t end = std::min(name.find('_', start), name.size());
        if (end > start) words.emplace_back(name.substr(start, end - start));
        start = end + 1;
    }
    // "btn" only says that it is a button.
    if (words.size() > 1 && words.front() == "btn") words.erase(words.begin());
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    // Reached by an empty name or one made of underscores alone; returning here also keeps out[0]
    // below valid.
    if (out.empty()) return "(unnamed)";
    out[0] = char(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

std::string plain_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\x1b') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '(') {
            size_t end = text.find(')', i + 2);
            // i lands on the closing bracket and the loop's ++i steps past it. When the bracket is
            // missing, the rest of the text is dropped.
            i = end == std::string_view::npos ? text.size() : end;
        } else {
            ++i;  // a one-character escape
        }
    }
    return out;
}

FormView::FormView(std::string_view formspec) : formspec_(formspec), elements_(engine::parse_formspec(formspec)) {
    for (size_t i = 0; i < elements_.size(); ++i) {
        const FormElement& e = elements_[i];
        // Choices hold indexes into elements_, not pointers, so they stay right when a FormView is
        // copied.
        if (e.is_button()) choices_.push_back({i, 0});
        if (e.type == "tabheader" && !e.name.empty())
            for (size_t t = 1; t <= e.items.size(); ++t) choices_.push_back({i, int(t)});
        // Tooltips are collected by element name, so one may stand before or after its button in
        // the form. A later tooltip for the same name replaces the earlier one.
        if (e.type == "tooltip" && !e.name.empty() && !trim_blanks(e.default_text).empty())
            tooltips_[e.name] = std::string(trim_blanks(e.default_text));
    }
}

// n is 1-based; with 0 or a number past the last choice, the at() inside choice throws
// std::out_of_range.
std::string FormView::choice_name(size_t n) const {
    const FormElement& e = choice(n);
    if (int tab = choices_.at(n - 1).tab) return "Tab \"" + e.items[size_t(tab) - 1] + "\"";
    std::string label(trim_blanks(e.label));
    auto tip = e.name.empty() ? tooltips_.end() : tooltips_.find(e.name);
    // A tooltip equal to the label is not repeated. Label "Go" with tooltip "Start the game" gives
    // "Go - Start the game"; with tooltip "Go" it gives "Go".
    if (tip != tooltips_.end() && tip->second != label)
        return label.empty() ? tip->second : label + " - " + tip->second;
    if (!label.empty()) return label;
    if (e.type == "item_image_button" && !e.item.empty()) return e.item;
    return label_from_name(e.name);
}

// What the field holds now: text stored by set comes first, and only without it the form's own
// default.
std::string FormView::text_of(const FormElement& e) const {
    auto it = texts_.find(e.name);
    if (it != texts_.end()) return it->second;
    if (e.type == "dropdown") {
        // selected is 1-based; a value outside the list falls through to the first entry.
        if (e.selected >= 1 && size_t(e.selected) <= e.items.size()) return e.items[size_t(e.selected) - 1];
        return e.items.empty() ? "" : e.items.front();
    }
    if (e.type == "checkbox") return e.selected ? "true" : "false";
    return e.default_text;
}

std::string FormView::render() const {
    std::string out;
    // Every line passes through plain_text here, so the branches below can use labels and items
    // with their escapes still in them.
    auto line = [&](const std::string& s) { out += "  " + plain_text(s) + "\n"; };
    auto join = [](const std::vector<std::string>& items) {
        std::string s;
        for (const auto& it : items) s += (s.empty() ? "" : " | ") + it;
        return s;
    };
    // Counts choices in step with the constructor: buttons and tabs must be recognised by the same
    // conditions and in the same order in both places, or the printed numbers would press
    // something else.
    size_t n = 0;
    for (const auto& e : elements_) {
        if (e.is_button()) {
            ++n;
            std::string shown = choice_name(n);
            // The element's name follows in brackets unless it is already what is shown, so
            // buttons with equal labels can be told apart.
            std::string extra = e.name.empty() || shown == e.name ? "" : " (" + e.name + ")";
            if (e.type == "item_image_button" && !e.item.empty() && shown != e.item)
                extra += " [" + e.item + "]";
            line(std::to_string(n) + ") " + shown + extra);
        } else if (e.type == "tabheader" && !e.name.empty()) {
            for (size_t t = 1; t <= e.items.size(); ++t) {
                ++n;
                line(std::to_string(n) + ") " + choice_name(n) + (e.selected == int(t) ? " (shown)" : ""));
            }
        } else if (e.type == "label" || e.type == "vertlabel") {
            if (!trim_blanks(e.label).empty()) line(e.label);
        } else if (e.is_text_input()) {
            std::string label = trim_blanks(e.label).empty() ? "" : " \"" + e.label + "\"";
            // Text typed into a password field is never printed, only "(hidden)".
            line("field " + e.name + label + ": " + (e.type == "pwdfield" ? "(hidden)" : "\"" + text_of(e) + "\""));
        } else if (e.type == "textarea") {
            if (!trim_blanks(e.label).empty()) line(e.label);
            if (!e.default_text.empty()) line(e.default_text);
        } else if (e.type == "dropdown" && !e.name.empty()) {
            line("choose " + e.name + ": " + join(e.items) + " (now \"" + text_of(e) + "\")");
        } else if (e.type == "checkbox" && !e.name.empty()) {
            line("checkbox " + e.name + " \"" + e.label + "\": " + text_of(e));
        } else if ((e.type == "textlist" || e.type == "table") && !e.items.empty()) {
            line((e.name.empty() ? std::string("list") : e.name) + ": " + join(e.items));
        } else if (e.type == "list") {
            line("inventory " + e.location + " " + e.list + " (" + engine::format_number(e.w) + " x " +
                 engine::format_number(e.h) + ")");
        } else if (e.type == "item_image" && !e.item.empty()) {
            line("item " + e.item);
        }
    }
    if (n == 0) line("(no choices)");
    return out;
}

std::optional<FormFields> FormView::press(long n, std::string* error) const {
    // The test for n < 1 comes before the cast, since a negative number would turn into a huge
    // size_t.
    if (n < 1 || size_t(n) > choices_.size()) {
        if (error)
            *error = choices_.empty() ? "This form has no choices"
                                      : "No choice " + std::to_string(n) + "; the choices are 1 to " +
                                            std::to_string(choices_.size());
        return std::nullopt;
    }
    const Choice& c = choices_[size_t(n) - 1];
    if (!c.tab) return engine::form_submission(elements_, elements_[c.element].name, texts_);
    // A click on a tab sends the tab header's name with the tab's number.
    FormFields fields = engine::form_submission(elements_, "", texts_);
    fields[elements_[c.element].name] = std::to_string(c.tab);
    return fields;
}

// Nothing is stored until all checks have passed, so a refused call leaves the earlier text of the
// field in place.
bool FormView::set(const std::string& field, const std::string& text, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const FormElement* e = engine::find_element(elements_, field);
    if (!e || !(e->is_text_input() || e->type == "dropdown" || e->type == "checkbox"))
        return fail("This form has no field \"" + field + "\"");
    // The text must equal an entry exactly, escapes and case included; this test applies only to
    // drop-downs without index_event.
    if (e->type == "dropdown" && !e->index_event &&
        std::find(e->items.begin(), e->items.end(), text) == e->items.end())
        return fail("\"" + text + "\" is not one of the entries of " + field);
    if (e->type == "checkbox" && text != "true" && text != "false") return fail("A checkbox is \"true\" or \"false\"");
    texts_[field] = text;
    return true;
}

FormFields FormView::quit() const { return engine::form_submission(elements_, "", texts_, true); }

FormAnswer parse_form_answer(std::string_view text) {
    FormAnswer a;
    text = trim_blanks(text);
    auto words = split_words(text);
    if (words.empty()) return a;
    if (words[0] == "set") {
        // Only the field is required: "set name" alone is valid and stores an empty text.
        if (words.size() < 2) {
            a.kind = FormAnswer::Kind::invalid;
            a.error = "Type: set FIELD TEXT";
            return a;
        }
        a.kind = FormAnswer::Kind::set;
        a.field = words[1];
        a.text = std::string(after_words(text, 2));
        return a;
    }
    if (words[0] == "quit" && words.size() == 1) {
        a.kind = FormAnswer::Kind::quit;
        return a;
    }
    auto n = engine::parse_number(words[0]);
    // Accepts whole numbers only, so "2.5" is invalid. The bound of 1e9 keeps the cast to long in
    // range and also rejects infinity.
    if (words.size() == 1 && n && std::floor(*n) == *n && std::abs(*n) < 1e9) {
        a.kind = FormAnswer::Kind::press;
        a.number = long(*n);
        return a;
    }
    a.kind = FormAnswer::Kind::invalid;
    a.error = "\"" + std::string(text) + "\" is not an answer: type a choice's number, set FIELD TEXT, or quit";
    return a;
}

}  // namespace voxelgame
