/*
 * Keeps a settings file as a list of its lines, each with its exact text, plus an index from key
 * to line position, so that comments and layout survive an edit. parse() fills both, set() and
 * remove() change both, and to_text() joins the stored texts again. Lookups go through find(),
 * which prefers a line of the file to a default; defaults live apart and are not written out.
 * Changes to the lines mark the object dirty, and changes to lines or defaults raise the revision.
 * write() needs the path that load() leaves behind.
 */
#include "engine/settings.hpp"

#include <algorithm>
#include <cctype>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/storage.hpp"
#include "engine/value.hpp"

namespace engine {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // A plain char above 0x7f may be negative, and tolower() is undefined for such values, hence
    // the cast.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

Settings::Settings(Game& game) : game_(game) {}

// A key has to come back unchanged from a written line: "=" would split the line too early, a
// leading "#" would turn it into a comment, and outer blanks would be trimmed off.
bool Settings::valid_key(std::string_view key) {
    if (key.empty()) return false;
    for (char c : key) {
        auto u = static_cast<unsigned char>(c);
        if (std::isspace(u) || std::iscntrl(u) || c == '=' || c == '#') return false;
    }
    return true;
}

// The pointer leads into lines_ or defaults_, so it holds only until either changes. The callers
// here copy the text or use it at once.
const std::string* Settings::find(const std::string& key) const {
    if (auto it = index_.find(key); it != index_.end()) return &lines_[it->second].value;
    if (auto it = defaults_.find(key); it != defaults_.end()) return &it->second;
    return nullptr;
}

std::optional<std::string> Settings::get(const std::string& key) const {
    if (const std::string* v = find(key)) return *v;
    return std::nullopt;
}

std::string Settings::get_or(const std::string& key, const std::string& fallback) const {
    const std::string* v = find(key);
    return v ? *v : fallback;
}

// Text that is neither a yes nor a no counts as unset. A default for the key is not tried then,
// because find() has already settled on the file's line.
std::optional<bool> Settings::get_bool(const std::string& key) const {
    const std::string* v = find(key);
    if (!v) return std::nullopt;
    std::string t = lower(trim(*v));
    if (t == "true" || t == "1" || t == "yes") return true;
    if (t == "false" || t == "0" || t == "no") return false;
    game_.log().warning("", "Setting \"" + key + "\" is not a boolean: \"" + *v + "\"; ignored");
    return std::nullopt;
}

std::optional<double> Settings::get_number(const std::string& key) const {
    const std::string* v = find(key);
    if (!v) return std::nullopt;
    if (auto n = parse_number(*v)) return n;
    game_.log().warning("", "Setting \"" + key + "\" is not a number: \"" + *v + "\"; ignored");
    return std::nullopt;
}

bool Settings::set(const std::string& key, const std::string& value) {
    if (!valid_key(key)) {
        game_.log().warning("", "Setting name \"" + key + "\" refused: empty, or holds blanks, \"=\" or \"#\"");
        return false;
    }
    // A value set here is stored as a single line, so a break inside it would be read back as the
    // start of another line.
    if (value.find_first_of("\r\n") != std::string::npos) {
        game_.log().warning("", "Setting \"" + key + "\" refused: the value holds a line break");
        return false;
    }
    std::string raw = key + " = " + value;
    if (auto it = index_.find(key); it != index_.end()) {
        Line& line = lines_[it->second];
        // An equal value keeps the line's own text and spacing, and leaves dirty_ and revision_
        // alone.
        if (line.value == value) return true;
        line.value = value;
        line.raw = std::move(raw);
    } else {
        index_[key] = lines_.size();
        lines_.push_back({key, value, std::move(raw)});
    }
    dirty_ = true;
    ++revision_;
    return true;
}

bool Settings::set_number(const std::string& key, double value) { return set(key, format_number(value)); }

void Settings::set_default(const std::string& key, const std::string& value) {
    defaults_[key] = value;
    ++revision_;
}

// Erasing moves the later lines down by one, so the whole index is built anew. A default under the
// same key shows through again afterwards.
bool Settings::remove(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    lines_.erase(lines_.begin() + std::ptrdiff_t(it->second));
    index_.clear();
    for (size_t i = 0; i < lines_.size(); ++i)
        if (!lines_[i].key.empty()) index_[lines_[i].key] = i;
    dirty_ = true;
    ++revision_;
    return true;
}

std::vector<std::string> Settings::keys() const {
    std::vector<std::string> out;
    for (const auto& line : lines_)
        if (!line.key.empty()) out.push_back(line.key);
    return out;
}

void Settings::parse(std::string_view text) {
    lines_.clear();
    index_.clear();
    std::vector<std::string_view> raw_lines;
    std::vector<size_t> dropped;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        // Kept as they are, a carriage return included, so that writing back changes nothing.
        raw_lines.push_back(text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    for (size_t i = 0; i < raw_lines.size(); ++i) {
        std::string_view l = raw_lines[i];
        // On a one-line setting a carriage return before the line break is the break's.
        std::string_view t = trim(l);
        size_t eq = t.find('=');
        // The first "=" splits the line: "a = b=c" gives key "a" and value "b=c". Without one the
        // key is empty, which valid_key() refuses.
        std::string_view key = eq == std::string_view::npos ? std::string_view{} : trim(t.substr(0, eq));
        if (t.empty() || t.front() == '#' || !valid_key(key)) {
            // An empty key marks a line that is no setting. The index and keys() pass over it,
            // while to_text() still writes it.
            lines_.push_back({"", "", std::string(l)});
            continue;
        }
        std::string value(trim(t.substr(eq + 1)));
        std::string raw(l);
        if (value == "\"\"\"") {
            // A value over several lines, closed by a line of three quotes; the lines between are
            // the value as they are.
            size_t end = i + 1;
            while (end < raw_lines.size() && trim(raw_lines[end]) != "\"\"\"") ++end;
            // With no closing line the three quotes themselves stay as the value, and the lines
            // below are read as settings of their own.
            if (end < raw_lines.size()) {
                value.clear();
                for (size_t j = i + 1; j < end; ++j) {
                    if (j > i + 1) value += '\n';
                    value += raw_lines[j];
                }
                for (size_t j = i + 1; j <= end; ++j) raw.append("\n").append(raw_lines[j]);
                i = end;
            }
        }
        std::string k(key);
        // The later line wins; the earlier one is dropped so that a remove cannot revive it.
        if (auto it = index_.find(k); it != index_.end()) dropped.push_back(it->second);
        index_[k] = lines_.size();
        lines_.push_back({k, std::move(value), std::move(raw)});
    }
    // Positions can arrive out of order: for the keys a, b, b, a they are 1 and then 0. Erasing
    // from the highest down keeps the lower positions right.
    std::sort(dropped.begin(), dropped.end());
    for (auto it = dropped.rbegin(); it != dropped.rend(); ++it) lines_.erase(lines_.begin() + std::ptrdiff_t(*it));
    index_.clear();
    for (size_t i = 0; i < lines_.size(); ++i)
        if (!lines_[i].key.empty()) index_[lines_[i].key] = i;
    dirty_ = false;
    ++revision_;
}

// Returns false both for a missing file and for one that cannot be read, and holds no lines in
// either case. After a missing file path_ stays set, so write() can create it.
bool Settings::load(const std::filesystem::path& path) {
    path_ = path;
    auto text = read_file(path);
    std::error_code ec;
    if (!text) {
        if (std::filesystem::exists(path, ec)) {
            // Writing over it later would lose what it holds.
            game_.log().error("", "Settings file \"" + path.string() + "\" cannot be read; it will not be written");
            path_.clear();
        }
        parse("");
        return false;
    }
    parse(*text);
    return true;
}

std::string Settings::to_text() const {
    std::string out;
    for (const auto& line : lines_) out.append(line.raw).append("\n");
    return out;
}

// When writing fails dirty_ is not cleared, so the changes still count as unsaved.
bool Settings::write() {
    if (path_.empty()) return false;
    if (!write_file_atomic(path_, to_text())) {
        game_.log().error("", "Settings file \"" + path_.string() + "\" could not be written");
        return false;
    }
    dirty_ = false;
    return true;
}

}  // namespace engine
