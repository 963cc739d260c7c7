/*
 * Turns a formspec string into a flat list of FormElement records, and builds the fields that such
 * a form sends back. parse_formspec finds each element, splits its body at unescaped semicolons
 * and keeps the parts twice, escaped in raw_args and unescaped in args; fill then reads them by
 * position according to the type. Splitting has to happen on the escaped text, or a comma inside a
 * caption would pass for a separator. The lookup functions return pointers into the caller's
 * vector, so they are valid only while that vector lives and is not changed.
 */
#include "engine/form_parser.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/value.hpp"

namespace engine {

// Puts a backslash before each character the parser treats as syntax, so "a,b" becomes "a\,b" and
// survives splitting as one part. formspec_unescape gives the original back, one level per call.
std::string formspec_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '[' || c == ']' || c == ';' || c == ',') out += '\\';
        out += c;
    }
    return out;
}

namespace {

// Only a plain colour: anything else could end the escape early and restyle what follows.
bool plain_colour(std::string_view color) {
    bool ok = false;
    // The sizes count the "#": "#FFF" has 4 characters and "#FFFFFF" has 7. The casts are needed
    // because the ctype functions are undefined for negative char values.
    if (!color.empty() && color[0] == '#') {
        ok = color.size() == 4 || color.size() == 7;
        for (char c : color.substr(1)) ok = ok && std::isxdigit(static_cast<unsigned char>(c));
    } else {
        // A named colour is checked for letters and length only, not against a list, so an unknown
        // word also passes.
        ok = !color.empty() && color.size() <= 32;
        for (char c : color) ok = ok && std::isalpha(static_cast<unsigned char>(c));
    }
    return ok;
}

}  // namespace

// A refused colour gives an empty string, so a caller can append the result without testing it.
std::string background_escape(std::string_view color) {
    if (!plain_colour(color)) return {};
    return "\x1b(b@" + std::string(color) + ")";
}

// A refused colour returns the text unchanged. Otherwise the closing escape sets #FFFFFF, so
// whatever is appended after the result starts from that colour and not from one set earlier.
std::string colorize(std::string_view color, std::string_view text) {
    if (!plain_colour(color)) return std::string(text);
    std::string out = "\x1b(c@";
    out.append(color);
    out += ')';
    out.append(text);
    out += "\x1b(c@#FFFFFF)";
    return out;
}

std::string formspec_unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The character after a backslash is kept whatever it is, so two backslashes give one. A
        // lone backslash at the very end has nothing to escape and stays.
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

namespace {

// Splits at `sep` where it is not escaped; the parts keep their escapes.
std::vector<std::string> split_escaped(std::string_view text, char sep) {
    // The result has at least one part: an empty text gives one empty part, and "a,,b" gives
    // three. Callers rely on this when they read the first part unchecked.
    std::vector<std::string> parts;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            cur += c;
            // The escaped character is copied without being compared to the separator, so "a\,b,c"
            // gives "a\,b" and "c".
            cur += text[++i];
        } else if (c == sep) {
            parts.push_back(std::move(cur));
            // A moved-from string has an unspecified value, so it is cleared before the next part
            // is collected.
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(std::move(cur));
    return parts;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

double number_or_zero(std::string_view s) {
    auto v = parse_number(trim(s));
    // Text that is no number, and infinities or NaN, become 0, which keeps coordinates finite.
    return v && std::isfinite(*v) ? *v : 0.0;
}

// "x,y" into two numbers; false when it is not two parts.
bool read_pair(const std::string& raw, double& a, double& b) {
    // Parts past the second are ignored. On failure a and b keep the values they had.
    auto parts = split_escaped(raw, ',');
    if (parts.size() < 2) return false;
    a = number_or_zero(parts[0]);
    b = number_or_zero(parts[1]);
    return true;
}

std::vector<std::string> read_items(const std::string& raw) {
    std::vector<std::string> items;
    // Without this check an empty argument would yield one empty item instead of none.
    if (raw.empty()) return items;
    for (auto& p : split_escaped(raw, ',')) items.push_back(formspec_unescape(p));
    return items;
}

int read_index(std::string_view s) {
    auto v = parse_number(trim(s));
    // The range is tested before the conversion, because converting a double that does not fit an
    // int is undefined. Fractions are cut, so "2.9" gives 2; 0 stands for no usable index.
    if (!v || !std::isfinite(*v) || *v < 0 || *v > 1e9) return 0;
    return int(*v);
}

// Reads an element's arguments by position and tolerates missing ones, so fill needs no length
// checks. It holds a reference to the element, which must outlive it.
class Filler {
public:
    explicit Filler(FormElement& e) : e_(e) {}
    const std::string& raw(size_t i) const { return i < e_.raw_args.size() ? e_.raw_args[i] : empty_; }
    const std::string& arg(size_t i) const { return i < e_.args.size() ? e_.args[i] : empty_; }
    size_t n() const { return e_.args.size(); }
    void pos(size_t i) {
        // A missing argument leaves the element as it was; one that is present but not a pair sets
        // has_pos to false.
        if (i < n()) e_.has_pos = read_pair(raw(i), e_.x, e_.y);
    }
    void size(size_t i) {
        if (i < n()) e_.has_size = read_pair(raw(i), e_.w, e_.h);
    }

private:
    FormElement& e_;
    // Lets raw and arg return a reference even for an absent argument; such a reference lasts only
    // as long as the Filler.
    const std::string empty_;
};

// Gives the arguments their meaning by type. An unknown type is no error: the element keeps its
// type and arguments, and the other members stay at their defaults.
void fill(FormElement& e) {
    Filler f(e);
    const std::string& t = e.type;
    if (t == "size") {
        f.size(0);
    } else if (t == "label" || t == "vertlabel") {
        f.pos(0);
        e.label = f.arg(1);
    } else if (t == "button" || t == "button_exit") {
        f.pos(0);
        f.size(1);
        e.name = f.arg(2);
        e.label = f.arg(3);
        e.exit = t == "button_exit";
    } else if (t == "image_button" || t == "image_button_exit") {
        f.pos(0);
        f.size(1);
        e.texture = f.arg(2);
        e.name = f.arg(3);
        e.label = f.arg(4);
        e.pressed_texture = f.arg(7);
        e.exit = t == "image_button_exit";
    } else if (t == "item_image_button") {
        f.pos(0);
        f.size(1);
        e.item = f.arg(2);
        e.name = f.arg(3);
        e.label = f.arg(4);
    } else if (t == "field" || t == "pwdfield" || t == "textarea") {
        if (t == "field" && f.n() <= 3) {  // the form's single centred field
            e.name = f.arg(0);
            e.label = f.arg(1);
            e.default_text = f.arg(2);
        } else {
            f.pos(0);
            f.size(1);
            e.name = f.arg(2);
            e.label = f.arg(3);
            // A fifth argument of a pwdfield is not taken as its default text.
            if (t != "pwdfield") e.default_text = f.arg(4);
        }
    } else if (t == "dropdown") {
        f.pos(0);
        // Width alone, or a size.
        auto dims = split_escaped(f.raw(1), ',');
        // Reading dims[0] needs no check, since splitting even a missing argument gives one part.
        // With a width alone, has_size is not set.
        e.w = number_or_zero(dims[0]);
        if (dims.size() >= 2) {
            e.h = number_or_zero(dims[1]);
            e.has_size = true;
        }
        e.name = f.arg(2);
        e.items = read_items(f.raw(3));
        e.selected = read_index(f.arg(4));
        e.index_event = trim(f.arg(5)) == "true";
    } else if (t == "checkbox") {
        f.pos(0);
        e.name = f.arg(1);
        e.label = f.arg(2);
        // For a checkbox, selected serves as the checked flag, not as an index.
        e.selected = trim(f.arg(3)) == "true" ? 1 : 0;
    } else if (t == "list") {
        e.location = f.arg(0);
        e.list = f.arg(1);
        f.pos(2);
        f.size(3);
        e.start_index = read_index(f.arg(4));
    } else if (t == "listring") {
        e.location = f.arg(0);
        e.list = f.arg(1);
    } else if (t == "image") {
        f.pos(0);
        f.size(1);
        e.texture = f.arg(2);
    } else if (t == "item_image") {
        f.pos(0);
        f.size(1);
        e.item = f.arg(2);
    } else if (t == "background" || t == "background9") {
        f.pos(0);
        f.size(1);
        e.texture = f.arg(2);
    } else if (t == "tooltip") {
        // By element name, or over an area: "x,y;w,h;text;...".
        if (f.n() >= 3 && f.raw(0).find(',') != std::string::npos && f.raw(1).find(',') != std::string::npos) {
            f.pos(0);
            f.size(1);
            e.default_text = f.arg(2);
        } else {
            e.name = f.arg(0);
            e.default_text = f.arg(1);
        }
    } else if (t == "table" || t == "textlist") {
        f.pos(0);
        f.size(1);
        e.name = f.arg(2);
        e.items = read_items(f.raw(3));
        e.selected = read_index(f.arg(4));
    } else if (t == "tabheader") {
        f.pos(0);
        // An optional size comes before the name: "x,y;w,h;name;captions;..."
        size_t i = 1;
        // "0,0;tabs;A,B;1" has no comma in its second part, so the name is argument 1. In
        // "0,0;8,1;tabs;A,B;1" the second part is a size and everything after it moves up by one.
        if (f.raw(1).find(',') != std::string::npos && f.n() >= 5) {
            f.size(1);
            i = 2;
        }
        e.name = f.arg(i);
        e.items = read_items(f.raw(i + 1));
        e.selected = read_index(f.arg(i + 2));
    } else if (t == "field_close_on_enter") {
        e.name = f.arg(0);
    } else if (t == "scrollbar") {
        f.pos(0);
        f.size(1);
        e.name = f.arg(3);
    }
}

}  // namespace

bool FormElement::is_button() const {
    return type == "button" || type == "button_exit" || type == "image_button" || type == "image_button_exit" ||
           type == "item_image_button";
}

bool FormElement::is_text_input() const {
    return (type == "field" || type == "pwdfield" || type == "textarea") && !name.empty();
}

// Decides which elements find_element can return, and so which names a submission may carry.
// Labels, images and nameless elements are left out.
bool FormElement::submits() const {
    if (name.empty()) return false;
    return is_button() || is_text_input() || type == "dropdown" || type == "checkbox" || type == "table" ||
           type == "textlist" || type == "tabheader" || type == "scrollbar";
}

// Malformed text does not make parsing fail: an element without its closing bracket runs to the
// end of the text, and one without a type word is skipped.
std::vector<FormElement> parse_formspec(std::string_view text) {
    std::vector<FormElement> out;
    size_t i = 0;
    while (i < text.size()) {
        // In "size[8,9]label[0,0;Hi]" the first bracket is at 4, the type is found by walking back
        // to 0, the body ends at 8, and the search goes on from 9.
        size_t open = text.find('[', i);
        if (open == std::string_view::npos) break;
        // The element runs to the first "]" that is not escaped.
        size_t close = open + 1;
        while (close < text.size() && text[close] != ']') close += text[close] == '\\' ? 2 : 1;
        // A backslash as the last character makes the scan jump one past the end; the clamp keeps
        // the body length right.
        close = std::min(close, text.size());
        // The type is the word right before "["; stray text between elements is skipped.
        size_t t = open;
        while (t > i && (std::isalnum(static_cast<unsigned char>(text[t - 1])) || text[t - 1] == '_')) --t;
        std::string_view type = text.substr(t, open - t);
        std::string_view body = text.substr(open + 1, close - open - 1);
        // Must be set before the skip below, or a bracket without a type would be found again
        // forever.
        i = close + 1;
        if (type.empty()) continue;
        FormElement e;
        e.type = std::string(type);
        e.raw_args = split_escaped(body, ';');
        // An empty body splits into one empty part; clearing it makes the argument count 0.
        if (e.raw_args.size() == 1 && e.raw_args[0].empty()) e.raw_args.clear();
        for (auto& r : e.raw_args) e.args.push_back(formspec_unescape(r));
        fill(e);
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<const FormElement*> buttons(const std::vector<FormElement>& elements) {
    std::vector<const FormElement*> out;
    for (auto& e : elements)
        if (e.is_button() && !e.name.empty()) out.push_back(&e);
    return out;
}

std::vector<const FormElement*> text_fields(const std::vector<FormElement>& elements) {
    std::vector<const FormElement*> out;
    for (auto& e : elements)
        if (e.is_text_input()) out.push_back(&e);
    return out;
}

std::vector<const FormElement*> elements_of(const std::vector<FormElement>& elements, std::string_view type) {
    std::vector<const FormElement*> out;
    for (auto& e : elements)
        if (e.type == type) out.push_back(&e);
    return out;
}

// With duplicate names the first element that submits wins; nullptr means that none matches.
const FormElement* find_element(const std::vector<FormElement>& elements, std::string_view name) {
    for (auto& e : elements)
        if (e.submits() && e.name == name) return &e;
    return nullptr;
}

// Starts from the form's own defaults, then lays the typed texts over them, then the pressed
// element, then quit, so a later source replaces an earlier one. The names in texts are not
// checked here; Forms::filter does that on submission.
FormFields form_submission(const std::vector<FormElement>& elements, const std::string& pressed,
                           const std::map<std::string, std::string>& texts, bool quit) {
    FormFields out;
    for (auto& e : elements) {
        if (e.is_text_input()) {
            out[e.name] = e.default_text;
        } else if (e.type == "dropdown" && !e.name.empty()) {
            // With index_event the position is sent, and 0 becomes "1". Otherwise the item's text
            // is sent: for items A, B, C a selection of 2 gives "B", while 0 or 7 falls back to
            // "A". An empty list then sends nothing.
            if (e.index_event)
                out[e.name] = std::to_string(e.selected > 0 ? e.selected : 1);
            else if (e.selected >= 1 && size_t(e.selected) <= e.items.size())
                out[e.name] = e.items[e.selected - 1];
            else if (!e.items.empty())
                out[e.name] = e.items.front();
        } else if (e.type == "checkbox" && !e.name.empty()) {
            out[e.name] = e.selected ? "true" : "false";
        }
    }
    for (auto& [k, v] : texts) out[k] = v;
    if (!pressed.empty()) {
        const FormElement* b = find_element(elements, pressed);
        // A button sends its label as value. A name the form does not have is still sent, with an
        // empty value.
        out[pressed] = b ? b->label : "";
        if (b && b->exit) quit = true;
    }
    if (quit) out["quit"] = "true";
    return out;
}

}  // namespace engine
